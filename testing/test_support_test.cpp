// The shared test support against this program started again as a child: its output in
// one file or two and its exit status, a child that runs too long ended, and a scratch
// folder removed whole right after a child that wrote into it ended.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "testing/child_process.h"
#include "testing/temp_files.h"
#include "win32/module_folder.h"

namespace {

const wchar_t kChildMode[] = L"VANDREL_TEST_SUPPORT_CHILD";

void Write(DWORD which, const char *text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(which), text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

// Started with kChildMode set, this program is the child: "write" writes a line to each
// output and ends with status 3, "wait" waits a minute. It does so before GoogleTest
// starts.
struct ChildMode {
    ChildMode() {
        wchar_t mode[16] = L"";
        if (!GetEnvironmentVariableW(kChildMode, mode, 16)) return;
        if (std::wstring(mode) == L"write") {
            Write(STD_OUTPUT_HANDLE, "out\n");
            Write(STD_ERROR_HANDLE, "error\n");
            ExitProcess(3);
        }
        Sleep(60000);
        ExitProcess(0);
    }
} childMode;

std::wstring ThisProgram() { return L"\"" + ModuleFileName() + L"\""; }

// Runs this program as the child in `mode` with `output`; its exit status.
int RunChild(const wchar_t *mode, const ChildOutput &output, DWORD timeoutMs = 30000) {
    SetEnvironmentVariableW(kChildMode, mode);
    ChildProcess child(ThisProgram(), output);
    SetEnvironmentVariableW(kChildMode, nullptr);
    EXPECT_TRUE(child.Started());
    EXPECT_NE(child.Pid(), 0u);
    return child.Finish(timeoutMs);
}

TEST(ChildProcess, KeepsTheOutputInOneFileOrTwoAndGivesTheExitStatus) {
    ScratchFolder scratch(L"vandrel-test-support-");
    const std::wstring both = scratch.Path(L"both.txt"), out = scratch.Path(L"out.txt"),
                       error = scratch.Path(L"error.txt");
    EXPECT_EQ(RunChild(L"write", ChildOutput{both, both}), 3);
    EXPECT_EQ(ReadWholeFile(both), "out\nerror\n");
    EXPECT_EQ(RunChild(L"write", ChildOutput{out, error}), 3);
    EXPECT_EQ(ReadWholeFile(out), "out\n");
    EXPECT_EQ(ReadWholeFile(error), "error\n");
}

TEST(ChildProcess, EndsAChildThatRunsTooLong) {
    SetEnvironmentVariableW(kChildMode, L"wait");
    ChildProcess child(ThisProgram());
    SetEnvironmentVariableW(kChildMode, nullptr);
    ASSERT_TRUE(child.Started());
    EXPECT_FALSE(child.Ended());
    EXPECT_EQ(child.Finish(100), -1);
    EXPECT_TRUE(child.Ended());
    EXPECT_EQ(child.Finish(0), -1);  // finished before

    ChildProcess missing(L"\"" + ModuleFolder() + L"no-such-program.exe\"");
    EXPECT_FALSE(missing.Started());
    EXPECT_TRUE(missing.Ended());
    EXPECT_EQ(missing.Finish(0), -1);
}

TEST(ScratchFolder, GoesWholeRightAfterChildrenThatWroteIntoItEnded) {
    std::wstring folder;
    {
        ScratchFolder scratch(L"vandrel-test-support-");
        folder = scratch.Path(L"");
        scratch.Write(L"given.txt", "given");
        EXPECT_EQ(ReadWholeFile(scratch.Path(L"given.txt")), "given");
        const std::wstring log = scratch.Path(L"log.txt"), ended = scratch.Path(L"ended.txt");
        EXPECT_EQ(RunChild(L"write", ChildOutput{log, log}), 3);
        EXPECT_EQ(RunChild(L"wait", ChildOutput{ended, ended}, 100), -1);
    }
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(TempFile, HoldsItsBytesUntilItGoes) {
    std::wstring path;
    {
        const TempFile file(L"vandrel-test-support.txt", std::string("a\0b", 3));
        path = file.path;
        EXPECT_EQ(path, TempFolder() + L"vandrel-test-support.txt");
        EXPECT_EQ(ReadWholeFile(path), std::string("a\0b", 3));
    }
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    const std::wstring fresh = NewTempFile(L"vts");
    EXPECT_EQ(ReadWholeFile(fresh), "");  // made, empty
    EXPECT_NE(GetFileAttributesW(fresh.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileOfEndedProgram(fresh);
    DeleteFileOfEndedProgram(fresh);  // gone already: at once
    EXPECT_EQ(GetFileAttributesW(fresh.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
