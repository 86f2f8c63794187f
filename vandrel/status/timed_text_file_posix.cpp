// Reading a timed text file with POSIX calls (the build for this machine).
#include "vandrel/status/timed_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandrel {

namespace {

// Closes its descriptor on scope exit, so each return in ReadTimedTextFile releases it. Copying is
// deleted because two owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

LoadStatus ReadTimedTextFile(TimedTextFile& file, TimedTextPath path) {
  FileDescriptor fd(open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return LoadStatus::cannotOpen;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return LoadStatus::cannotRead;
  // Only a regular file's st_size is sure to be its content length, so a directory that opened
  // without error still ends here as cannotOpen.
  if (!S_ISREG(info.st_mode)) return LoadStatus::cannotOpen;
  if (info.st_size == 0) return LoadStatus::empty;
  if (info.st_size > kMaxTimedTextBytes) return LoadStatus::tooLarge;

  // The checks above leave a size from 1 to kMaxTimedTextBytes.
  const size_t size = static_cast<size_t>(info.st_size);
  file.rawBytes.assign(size, 0);
  // One request for the whole file.
  if (read(fd.get(), file.rawBytes.data(), size) != static_cast<ssize_t>(size)) {
    return LoadStatus::cannotRead;
  }
  // Set only after a full read; the failure returns leave the caller's earlier count, even once
  // rawBytes has been resized.
  file.rawByteCount = static_cast<int32_t>(size);
  return LoadStatus::ok;
}

}  // namespace vandrel
