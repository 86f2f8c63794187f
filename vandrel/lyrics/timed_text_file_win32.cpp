// Reading a timed text file with Win32 calls.
#include "vandrel/lyrics/timed_text.h"

#include <windows.h>

#include "vandrel/lyrics/scan.h"
#include "win32/handle_owner.h"

namespace vandrel {

struct TimedTextFileReader::Handle {
    HandleOwner file;
};

TimedTextFileReader::TimedTextFileReader() = default;
TimedTextFileReader::~TimedTextFileReader() = default;

LoadStatus TimedTextFileReader::Open(TimedTextPath path) {
    // Others may read the file meanwhile, but not write it; a file that some
    // program holds open for writing does not open.
    HandleOwner file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return LoadStatus::cannotOpen;
    // A path may also name a pipe or a device (NUL, CON, \\.\pipe\...), whose
    // reads may wait for ever: only a file on a disk is read.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return LoadStatus::cannotOpen;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return LoadStatus::cannotRead;
    if (size.QuadPart == 0) return LoadStatus::empty;
    if (size.QuadPart > kMaxTimedTextBytes) return LoadStatus::tooLarge;
    size_ = static_cast<size_t>(size.QuadPart);
    handle_.reset(new Handle{std::move(file)});
    return LoadStatus::ok;
}

bool TimedTextFileReader::Read(uint8_t *out, size_t count) {
    DWORD got = 0;
    return handle_ && ReadFile(handle_->file.get(), out, static_cast<DWORD>(count), &got, nullptr) && got == count;
}

bool TimedTextFileReader::Rewind() {
    return handle_ && SetFilePointer(handle_->file.get(), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

}  // namespace vandrel
