// Entry point of every test program. Beyond GoogleTest's own main it makes a failing
// run readable when the program dies: standard output is not held back in a buffer
// (through a pipe, as the test runner reads it, a crash would lose everything
// printed so far), and on Windows a crash is reported with its exception code and
// address before the platform ends the process.
//
// Its last line says that GoogleTest ran to the end ("test program completed, status
// N"). The test runner (cmake/run_test_program.cmake) counts a run as passed only
// with that line and exit status 0: a program that dies on the way (killed with its
// Wine server, ended from inside a test, stopped by the loader) often ends with
// status 0 and no summary, and is a failure all the same.
#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

LONG WINAPI ReportCrash(EXCEPTION_POINTERS *info) {
    const EXCEPTION_RECORD *record = info ? info->ExceptionRecord : nullptr;
    std::fprintf(stderr, "test program crashed: exception 0x%08lx at %p\n",
                 record ? static_cast<unsigned long>(record->ExceptionCode) : 0ul,
                 record ? record->ExceptionAddress : nullptr);
    std::fflush(stderr);
    return previousFilter ? previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace
#endif

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#ifdef _WIN32
    previousFilter = SetUnhandledExceptionFilter(ReportCrash);
#endif
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::printf("test program completed, status %d\n", status);
    std::fflush(stdout);
    return status;
}
