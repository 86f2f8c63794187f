// Reading a timed text file with POSIX calls (the build for this machine).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

LoadStatus ReadTimedTextFile(TimedTextFile &file, TimedTextPath path) {
    // Opened without waiting (a named pipe would keep a plain open() waiting for a
    // writer) and without making a terminal this process's own. The descriptor is
    // then checked itself, so the file checked is the file read: anything but a
    // regular file is refused before a byte is read.
    const FileDescriptor fd(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return LoadStatus::cannotOpen;
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) return LoadStatus::cannotRead;
    if (!S_ISREG(info.st_mode)) return LoadStatus::cannotOpen;
    // From here on, reads wait for their bytes as usual.
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return LoadStatus::cannotRead;
    if (info.st_size == 0) return LoadStatus::empty;
    if (info.st_size > kMaxTimedTextBytes) return LoadStatus::tooLarge;
    const size_t size = static_cast<size_t>(info.st_size);
    file.MakeRoom(size);
    if (read(fd.get(), file.Bytes(), size) != static_cast<ssize_t>(size)) return LoadStatus::cannotRead;
    return LoadStatus::ok;
}

}  // namespace vandrel
