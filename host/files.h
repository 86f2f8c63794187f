// The host's file reading and file-change watches.
#pragma once

#include "host/host_export.h"
#include "host/text.h"

// Access and creation codes of XFile::Open.
enum : DWORD {
    XFILE_READ = 1,
    XFILE_WRITE = 2,
    XFILE_SHARED = 4,
};
enum : DWORD {
    XFILE_CREATENEW = 1,
    XFILE_CREATEALWAYS = 2,
    XFILE_OPENEXISTING = 3,
};

class OBSAPI XFile {
public:
    XFile();
    ~XFile();
    XFile(const XFile &) = delete;
    XFile &operator=(const XFile &) = delete;

    bool Open(CTSTR path, DWORD access, DWORD creation);
    // The whole file as text: UTF-8 with or without its byte order mark, or UTF-16LE
    // with its mark.
    bool ReadFileToString(String &text);
    void Close();

private:
    HANDLE handle;
};

struct OSFileChangeData;

// Starts watching `path`; null when no watch can be made.
OBSAPI OSFileChangeData *OSMonitorFileStart(String path, bool suppressLogging = false);
// Non-zero when the file changed since the previous poll.
OBSAPI BOOL OSFileHasChanged(OSFileChangeData *data);
OBSAPI void OSMonitorFileDestroy(OSFileChangeData *data);
