// A module's folder: the cut at the last separator of either kind, and the folder of
// this program and of a system library as the system names their files.
#include "win32/module_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ModuleFolder, CutsAfterTheLastSeparatorOfEitherKind) {
    const struct Case {
        const wchar_t *path;
        size_t folder;
    } cases[] = {
        {L"C:\\host\\plugins\\Ostrim.dll", 16},
        {L"C:\\host/plugins/Ostrim.dll", 16},
        {L"C:\\host\\", 8},
        {L"Ostrim.dll", 0},
        {L"", 0},
        {L"\\", 1},
    };
    for (const Case &c : cases) EXPECT_EQ(FolderPartLength(c.path, wcslen(c.path)), c.folder) << c.path;
    // Only the given characters count.
    EXPECT_EQ(FolderPartLength(L"C:\\host\\plugins\\Ostrim.dll", 7), 3u);
}

TEST(ModuleFolder, IsTheFolderOfTheModulesFileWithItsSeparator) {
    const std::wstring program = ModuleFileName();
    const std::wstring folder = ModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
    EXPECT_EQ(program.substr(0, folder.size()), folder);
    EXPECT_EQ(program.find(L'\\', folder.size()), std::wstring::npos);
    EXPECT_EQ(ModuleFolder(nullptr), ModuleFolder(GetModuleHandleW(nullptr)));

    // A module by an address inside it: this program by one of its functions, a
    // library by its base.
    EXPECT_EQ(ModuleAt(reinterpret_cast<const void *>(&ModuleFileName)), GetModuleHandleW(nullptr));
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(ModuleAt(kernel), kernel);
    EXPECT_EQ(ModuleAt(&program), nullptr);  // the stack is no module's
    EXPECT_NE(ModuleFolder(kernel), L"");
    EXPECT_EQ(ModuleFolder(reinterpret_cast<HMODULE>(1)), L"");  // no module
}

}  // namespace
