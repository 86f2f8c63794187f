// Reading a timed text file with Win32 calls.
#include <windows.h>

#include "vandrel/lyrics/timed_text.h"
#include "win32/handle_owner.h"

namespace vandrel {

LoadStatus ReadTimedTextFile(TimedTextFile &file, TimedTextPath path) {
    // Others may read the file meanwhile, but not write it; a file that some
    // program holds open for writing does not open.
    const HandleOwner handle(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return LoadStatus::cannotOpen;
    // A path may also name a pipe or a device (NUL, CON, \\.\pipe\...), whose
    // reads may wait for ever: only a file on a disk is read.
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) return LoadStatus::cannotOpen;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle.get(), &size)) return LoadStatus::cannotRead;
    if (size.QuadPart == 0) return LoadStatus::empty;
    if (size.QuadPart > kMaxTimedTextBytes) return LoadStatus::tooLarge;
    const DWORD count = static_cast<DWORD>(size.QuadPart);
    file.MakeRoom(count);
    DWORD got = 0;
    if (!ReadFile(handle.get(), file.Bytes(), count, &got, nullptr) || got != count) {
        return LoadStatus::cannotRead;
    }
    return LoadStatus::ok;
}

}  // namespace vandrel
