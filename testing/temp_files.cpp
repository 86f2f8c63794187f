#include "testing/temp_files.h"

#include <vector>

#include "win32/handle_owner.h"

std::wstring TempFolder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return length && length <= MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

std::wstring NewTempFile(const wchar_t *prefix) {
    wchar_t path[MAX_PATH];
    if (!GetTempFileNameW(TempFolder().c_str(), prefix, 0, path)) return {};
    return path;
}

std::string ReadWholeFile(const std::wstring &path) {
    std::string text;
    HandleOwner file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

bool WriteWholeFile(const std::wstring &path, const std::string &bytes) {
    HandleOwner file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

void DeleteFileOfEndedProgram(const std::wstring &path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return;
        Sleep(20);
    }
}

TempFile::TempFile(const std::wstring &name, const std::string &bytes) : path(TempFolder() + name) {
    WriteWholeFile(path, bytes);
}

TempFile::~TempFile() { DeleteFileW(path.c_str()); }

ScratchFolder::ScratchFolder(const std::wstring &prefix) {
    static int made = 0;
    folder_ = TempFolder() + prefix + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made) + L"\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() {
    // The names first: a search need not see every file when some go meanwhile.
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder_ + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(folder_ + found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    for (const std::wstring &file : files) DeleteFileOfEndedProgram(file);
    RemoveDirectoryW(folder_.c_str());
}

std::wstring ScratchFolder::Write(const std::wstring &name, const std::string &bytes) const {
    const std::wstring path = Path(name);
    WriteWholeFile(path, bytes);
    return path;
}
