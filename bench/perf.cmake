# Scrolling and restyling benchmarks, and the two helpers bench/sidebyside.sh
# runs: a bare Qt list as the yardstick, and the X damage watcher.
set(_perf_dir ${CMAKE_CURRENT_LIST_DIR})

find_package(benchmark QUIET)
if(benchmark_FOUND)
  foreach(_b bench_scroll bench_restyle bench_faceload)
    add_executable(${_b} ${_perf_dir}/${_b}.cpp ${_perf_dir}/perfsupport.h)
    target_link_libraries(${_b} PRIVATE glyphora_core benchmark::benchmark glyphora_warnings)
  endforeach()
  # Reads the machine's own families beside a generated set.
  target_link_libraries(bench_faceload PRIVATE Fontconfig::Fontconfig)
else()
  message(STATUS "Google Benchmark not found: bench_scroll and bench_restyle are not built")
endif()

add_executable(barelist ${_perf_dir}/barelist.cpp)
target_link_libraries(barelist PRIVATE Qt6::Widgets glyphora_warnings glyphora_sanitize)

# FindX11 ran at the top (for the xcb header).
# XTEST presses the keys and clicks of the paging and restyling phases.
if(TARGET X11::Xdamage AND TARGET X11::Xtst)
  add_executable(xsettle ${_perf_dir}/xsettle.cpp ${_perf_dir}/xsettlesupport.cpp ${_perf_dir}/xsettlesupport.h
                 ${_perf_dir}/xsettlewatch.h)
  target_link_libraries(xsettle PRIVATE X11::X11 X11::Xdamage X11::Xtst glyphora_warnings glyphora_sanitize)
else()
  message(STATUS "libXdamage or libXtst not found: bench/sidebyside.sh cannot watch the screen")
endif()
