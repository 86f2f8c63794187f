// A test program that imports a function of a library the loader cannot find: the
// platform stops it before main, and the test runner must say so.
#include <gtest/gtest.h>

extern "C" __declspec(dllimport) int AbsentLibraryValue();

TEST(NeedsAbsentLibrary, CallsIt) { EXPECT_EQ(AbsentLibraryValue(), 1); }
