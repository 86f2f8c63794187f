// Entry point of every test program. Beyond GoogleTest's own main it makes a failing
// run readable when the program dies: standard output is not held back in a buffer
// (through a pipe, as the test runner reads it, a crash would lose everything
// printed so far), and on Windows a crash is reported with its exception code and
// address before the platform ends the process.
#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info ? info->ExceptionRecord : nullptr;
  std::fprintf(stderr, "test program crashed: exception 0x%08lx at %p\n",
               record ? static_cast<unsigned long>(record->ExceptionCode) : 0ul,
               record ? record->ExceptionAddress : nullptr);
  std::fflush(stderr);
  return previousFilter ? previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace
#endif

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
#ifdef _WIN32
  previousFilter = SetUnhandledExceptionFilter(ReportCrash);
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
