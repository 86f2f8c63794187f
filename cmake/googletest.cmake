# GoogleTest from Debian's sources, built with whichever compiler this tree uses.
set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# One test process per test binary: its cases run together, so a Wine process
# starts once per binary, not once per case.
function(vandrel_add_test name)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
endfunction()

# The test programs' main: GoogleTest's, with unbuffered output and a crash report.
add_library(test_main STATIC ${CMAKE_SOURCE_DIR}/devhost/testing/test_main.cpp)
target_link_libraries(test_main PUBLIC GTest::gtest)
