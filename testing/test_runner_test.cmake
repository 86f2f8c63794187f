# Runs run_test_program.cmake (RUNNER) on the probe programs and checks its verdict
# and its reason for each way a run can end.
set(failures "")
function(expect label program filter expected_status expected_output)
  set(args "")
  if(filter)
    set(args "--gtest_filter=RunnerProbe.${filter}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${EMULATOR}" "-DPROGRAM=${program}"
                          "-DARGS=${args}" -P ${RUNNER}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(log "${out}${err}")
  if(NOT status STREQUAL expected_status)
    string(APPEND failures "${label}: the runner gave status ${status}, expected ${expected_status}\n${log}\n")
  elseif(NOT log MATCHES "${expected_output}")
    string(APPEND failures "${label}: the runner's output lacks \"${expected_output}\"\n${log}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

#      case                  program  filter          status  output that must appear
expect("passing cases"       ${PROBE} Passes          0       "test program completed, status 0")
expect("a failing case"      ${PROBE} Fails           1       "test cases failed \\(exit 1\\)")
expect("ended in a test"     ${PROBE} EndsTheProcess  1       "ended without its test summary \\(exit 0\\)")
if(NEEDS_ABSENT_LIBRARY)
  # The loader's own error names the missing library (Wine's error channel is on).
  expect("a missing library" ${NEEDS_ABSENT_LIBRARY} "" 1     "absent_library\\.dll.*ended without its test summary")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
