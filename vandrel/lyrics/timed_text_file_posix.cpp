// Reading a timed text file with POSIX calls (the build for this machine).
#include "vandrel/lyrics/timed_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vandrel/lyrics/scan.h"

namespace vandrel {

struct TimedTextFileReader::Handle {
    explicit Handle(int fd) : fd(fd) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() {
        if (fd >= 0) close(fd);
    }
    int fd;
};

TimedTextFileReader::TimedTextFileReader() = default;
TimedTextFileReader::~TimedTextFileReader() = default;

LoadStatus TimedTextFileReader::Open(TimedTextPath path) {
    // Opened without waiting (a named pipe would keep a plain open() waiting for a
    // writer) and without making a terminal this process's own. The descriptor is
    // then checked itself, so the file checked is the file read: anything but a
    // regular file is refused before a byte is read.
    std::unique_ptr<Handle> file(new Handle(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)));
    if (file->fd < 0) return LoadStatus::cannotOpen;
    struct stat info {};
    if (fstat(file->fd, &info) != 0) return LoadStatus::cannotRead;
    if (!S_ISREG(info.st_mode)) return LoadStatus::cannotOpen;
    // From here on, reads wait for their bytes as usual.
    const int flags = fcntl(file->fd, F_GETFL);
    if (flags < 0 || fcntl(file->fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return LoadStatus::cannotRead;
    }
    if (info.st_size == 0) return LoadStatus::empty;
    if (info.st_size > kMaxTimedTextBytes) return LoadStatus::tooLarge;
    size_ = static_cast<size_t>(info.st_size);
    handle_ = std::move(file);
    return LoadStatus::ok;
}

bool TimedTextFileReader::Read(uint8_t *out, size_t count) {
    return handle_ && read(handle_->fd, out, count) == static_cast<ssize_t>(count);
}

bool TimedTextFileReader::Rewind() { return handle_ && lseek(handle_->fd, 0, SEEK_SET) == 0; }

}  // namespace vandrel
