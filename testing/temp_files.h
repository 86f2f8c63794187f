// Files and folders a test makes in the temporary folder and removes again when it is
// done, and reading back a file that a program of the test wrote.
#pragma once

#include <windows.h>

#include <string>

// The temporary folder, with its closing separator.
std::wstring TempFolder();

// A new file of its own in the temporary folder, named by the system after `prefix`
// (its first three characters) and made empty, so that the name stays taken.
std::wstring NewTempFile(const wchar_t *prefix);

// The whole of the file at `path` (empty when it cannot be opened), read while another
// program may still write or delete it.
std::string ReadWholeFile(const std::wstring &path);

// Writes `bytes` to `path` (replacing a file there); false when it cannot.
bool WriteWholeFile(const std::wstring &path, const std::string &bytes);

// Deletes `path`, which a program seen to end may still hold open for a moment (Wine
// closes its handles just after its end is signalled): tried again for up to 2 s. A
// file that is not there counts as deleted.
void DeleteFileOfEndedProgram(const std::wstring &path);

// A file of `name` in the temporary folder holding `bytes`, removed when this goes.
// Test programs run side by side: each names its files after itself.
struct TempFile {
    TempFile(const std::wstring &name, const std::string &bytes);
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile();
    std::wstring path;
};

// A folder of its own in the temporary folder (named after `prefix`, the process and a
// count), removed with its files when this goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring &prefix);
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    ~ScratchFolder();
    std::wstring Path(const std::wstring &name) const { return folder_ + name; }
    // Writes `bytes` to the file `name` in it; its path.
    std::wstring Write(const std::wstring &name, const std::string &bytes) const;

private:
    std::wstring folder_;
};
