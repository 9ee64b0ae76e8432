# Flags for our own targets, carried as usage requirements instead of set for
# the whole directory tree, so imported targets and anything else built here
# are left alone.
#
# glyphora_warnings: link PRIVATE to every target built from our sources.
# glyphora_sanitize: glyphora_core links it PUBLIC, so every program that
#   links the core (the app, the tests, the benchmarks) is compiled and linked
#   with the sanitizers; a program that does not link the core links it itself.

add_library(glyphora_warnings INTERFACE)
target_compile_options(glyphora_warnings INTERFACE
  "$<$<CXX_COMPILER_ID:GNU,Clang>:-Wall;-Wextra;-Wpedantic>")

add_library(glyphora_sanitize INTERFACE)
if(GLYPHORA_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    message(FATAL_ERROR "GLYPHORA_SANITIZE needs GCC or Clang, not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  target_compile_options(glyphora_sanitize INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(glyphora_sanitize INTERFACE -fsanitize=address,undefined)
  # Every test runs with these. The suppressions cover leaks inside system
  # libraries only (fontconfig, Qt's plugins), never our own code.
  set(GLYPHORA_SANITIZER_ENV
      "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      # Qt's Wayland EGL integration opens Mesa's software driver and unloads
      # it at exit, leaving allocations LeakSanitizer can no longer tie to a
      # library (so no suppression can name them). The program draws through
      # shared memory either way; the normal build keeps the integration.
      "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none")
endif()
