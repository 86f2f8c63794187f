// File reading and file-change watches of the development host.
#include <string>
#include <vector>

#include "devhost/obsapi/devhost_api.h"
#include "win32/utf.h"

// Reads whole text files through a Win32 handle and detects file changes by polling. An XFile
// holds at most one handle, with INVALID_HANDLE_VALUE meaning closed; Open and the destructor both
// go through Close, so reusing an object does not leak the old handle. A watch keeps existence,
// write time and size as a stamp, and OSFileHasChanged compares it with a fresh one. The caller
// owns the watch and ends it with OSMonitorFileDestroy.
XFile::XFile() : handle(INVALID_HANDLE_VALUE) {}
XFile::~XFile() { Close(); }

bool XFile::Open(CTSTR path, DWORD access, DWORD creation) {
    Close();
    if (!path) return false;
    DWORD desired = 0;
    if (access & XFILE_READ) desired |= GENERIC_READ;
    if (access & XFILE_WRITE) desired |= GENERIC_WRITE;
    // Without XFILE_SHARED the share mode is 0, so other attempts to open the file for reading or
    // writing fail while this handle is open.
    DWORD share = (access & XFILE_SHARED) ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    DWORD disposition = creation == XFILE_CREATENEW      ? CREATE_NEW
                        : creation == XFILE_CREATEALWAYS ? CREATE_ALWAYS
                                                         : OPEN_EXISTING;
    handle = CreateFileW(path, desired, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
}

void XFile::Close() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

bool XFile::ReadFileToString(String &text) {
    if (handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size) || size.QuadPart > 64 * 1024 * 1024) return false;
    std::vector<unsigned char> bytes(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // Back to the start, so that a second call on the same handle reads the whole file again.
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    if (!bytes.empty() &&
        (!ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()))
        return false;

    std::wstring wide;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // UTF-16 little endian, matching the 2-byte wchar_t of Windows. An odd last byte is
        // dropped: 7 bytes give (7 - 2) / 2 = 2 units.
        wide.assign(reinterpret_cast<const wchar_t *>(bytes.data() + 2), (bytes.size() - 2) / 2);
    } else {
        size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        wide = Utf8ToWide(reinterpret_cast<const char *>(bytes.data() + skip), bytes.size() - skip);
    }
    text = wide.c_str();
    return true;
}

struct OSFileChangeData {
    std::wstring path;
    bool exists;
    FILETIME writeTime;
    ULARGE_INTEGER size;
};

namespace {

void ReadStamp(OSFileChangeData &data) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    data.exists = GetFileAttributesExW(data.path.c_str(), GetFileExInfoStandard, &attributes) != 0;
    // A missing file gets an all-zero stamp, so two looks at it compare equal and report no
    // change.
    if (!data.exists) attributes = WIN32_FILE_ATTRIBUTE_DATA{};
    data.writeTime = attributes.ftLastWriteTime;
    data.size.LowPart = attributes.nFileSizeLow;
    data.size.HighPart = attributes.nFileSizeHigh;
}

}  // namespace

OSFileChangeData *OSMonitorFileStart(String path, bool) {
    if (!path.Array()) return nullptr;
    auto *data = new OSFileChangeData{path.Array(), false, {}, {}};
    ReadStamp(*data);
    return data;
}

BOOL OSFileHasChanged(OSFileChangeData *data) {
    if (!data) return FALSE;
    OSFileChangeData now{data->path, false, {}, {}};
    ReadStamp(now);
    bool changed = now.exists != data->exists || CompareFileTime(&now.writeTime, &data->writeTime) != 0 ||
                   now.size.QuadPart != data->size.QuadPart;
    *data = now;
    // The new stamp has already replaced the old one, so a change is reported once and the next
    // call compares against the state seen now.
    return changed;
}

void OSMonitorFileDestroy(OSFileChangeData *data) { delete data; }
