# Run by ctest as it starts (a TEST_INCLUDE_FILES script, see
# tests/CMakeLists.txt): one test for each function and row the QtTest program
# GLYPHORA_ROWS_PROGRAM lists with -datatags, named NAME/function:row and run
# as GLYPHORA_ROWS_COMMAND function:row. Where the program is missing or cannot
# list them, the whole program is one test, which then fails as the program
# does.

function(glyphora_rows_test name)
  add_test("${name}" ${GLYPHORA_ROWS_COMMAND} ${ARGN})
  # As tests/CMakeLists.txt's tests: the program claims its name on the
  # session bus, and tests side by side on the user's bus would hand over.
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${GLYPHORA_ROWS_ENV}" SKIP_RETURN_CODE 77
                       TIMEOUT "${GLYPHORA_ROWS_TIMEOUT}" COST "${GLYPHORA_ROWS_COST}"
                       ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=unset:")
  if(GLYPHORA_ROWS_LABELS)
    set_tests_properties("${name}" PROPERTIES LABELS "${GLYPHORA_ROWS_LABELS}")
  endif()
endfunction()

set(_out "")
set(_rc "not built")
if(EXISTS "${GLYPHORA_ROWS_PROGRAM}")
  # Listing needs no display; the data functions run, initTestCase does not.
  execute_process(COMMAND env ${GLYPHORA_ROWS_ENV} QT_QPA_PLATFORM=offscreen
                          "${GLYPHORA_ROWS_PROGRAM}" -datatags
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc TIMEOUT 60)
endif()
set(_rows 0)
if(_rc STREQUAL "0")
  # "Class function" or "Class function row"; a row may hold blanks.
  string(REPLACE "\n" ";" _lines "${_out}")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[^ ]+ ([^ ]+)( (.*))?$")
      set(_what "${CMAKE_MATCH_1}")
      if(CMAKE_MATCH_2)
        string(APPEND _what ":${CMAKE_MATCH_3}")
      endif()
      glyphora_rows_test("${GLYPHORA_ROWS_NAME}/${_what}" "${_what}")
      math(EXPR _rows "${_rows} + 1")
    endif()
  endforeach()
endif()
if(_rows EQUAL 0)
  glyphora_rows_test("${GLYPHORA_ROWS_NAME}")
endif()
