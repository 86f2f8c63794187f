# Runs one GoogleTest program for CTest and decides whether it passed: exit status 0
# and, on standard output, the line its main prints once GoogleTest has run to the
# end. A program that dies without that line fails even with status 0 (a Wine
# process whose server was stopped ends like that), and the failure says why.
#   cmake [-DEMULATOR=RUNNER] -DPROGRAM=EXE [-DARGS=A;B] -P run_test_program.cmake
# Output is passed on as it comes, so a test that hangs still shows how far it got.
if(NOT PROGRAM)
  message(FATAL_ERROR "run_test_program: PROGRAM is not set")
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err
                ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE)
get_filename_component(name ${PROGRAM} NAME)
# The program may print its line with a carriage return (Windows text mode).
if(out MATCHES "(^|\n)test program completed, status (-?[0-9]+)\r?\n")
  set(summary ${CMAKE_MATCH_2})
endif()
if(NOT DEFINED summary)
  message(FATAL_ERROR "${name} ended without its test summary (exit ${status})")
elseif(NOT summary EQUAL 0)
  message(FATAL_ERROR "${name}: test cases failed (exit ${status})")
elseif(NOT status STREQUAL "0")
  message(FATAL_ERROR "${name} ended with exit ${status} after all its test cases passed")
endif()
