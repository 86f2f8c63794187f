# GoogleTest from Debian's sources, built with whichever compiler this tree uses.
set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# One test process per test binary: its cases run together, so a Wine process
# starts once per binary, not once per case. The program runs through
# run_test_program.cmake (under Wine in the Windows tree), which passes it only when
# it exits with status 0 after GoogleTest's summary.
#   vandrel_add_test(TARGET [WORKING_DIRECTORY DIR])
set(VANDREL_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_test_program.cmake)
function(vandrel_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" WORKING_DIRECTORY "")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   "-DPROGRAM=$<TARGET_FILE:${name}>" -DARGS=--gtest_color=no -P ${VANDREL_TEST_RUNNER}
           WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
endfunction()

# The test programs' main: GoogleTest's, with unbuffered output and a crash report.
# In the Windows tree it brings what the tests share as well (testing/): programs
# started with their output in files, temporary files and folders.
add_library(test_main STATIC ${CMAKE_SOURCE_DIR}/testing/test_main.cpp)
target_link_libraries(test_main PUBLIC GTest::gtest)
if(WIN32)
  target_sources(test_main PRIVATE ${CMAKE_SOURCE_DIR}/testing/child_process.cpp
                                   ${CMAKE_SOURCE_DIR}/testing/temp_files.cpp)
  target_include_directories(test_main PUBLIC ${CMAKE_SOURCE_DIR})
endif()
