// The test runner's own test runs this program once per case, chosen with
// --gtest_filter: each case ends the run in one of the ways the runner must tell apart.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(RunnerProbe, Passes) { SUCCEED(); }

TEST(RunnerProbe, Fails) { ADD_FAILURE() << "the probe's failing case"; }

// Ends the process with status 0 before GoogleTest's summary, as a Wine process
// does when its server is stopped under it.
TEST(RunnerProbe, EndsTheProcess) { std::exit(0); }
