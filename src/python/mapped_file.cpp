/*
 * Implements whole-file reading. open_read_only opens the path, length uses fstat to accept only
 * regular files and give their size, and FileBytes::read copies that many bytes into an owned
 * buffer with positional reads. Calls go in that order on one descriptor. Each failure is an
 * IoError holding errno and its text, or errno 0 with a message raised here.
 */
#include "python/mapped_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "python/to_py_err.h"

namespace vesk::python {

namespace {

// errno is saved first, because os_error_text could change it before it is read.
IoError last_os_error() {
  int os_error = errno;
  return {os_error, os_error_text(os_error)};
}

IoError os_error(int os_error) { return {os_error, os_error_text(os_error)}; }

}  // namespace

vesk::util::Expected<FileDescriptor, IoError> FileDescriptor::open_read_only(
    const std::string& path) {
  // c_str() would cut the path at an embedded NUL and open a different file, so such a path is
  // refused before open.
  if (path.find('\0') != std::string::npos) {
    return vesk::util::unexpected(IoError{0, "file name contained an unexpected NUL byte"});
  }
  int fd = -1;
  // An open interrupted by a signal is retried, so EINTR never reaches the caller.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return vesk::util::unexpected(last_os_error());
  return FileDescriptor(fd);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // This swaps rather than closes: the descriptor this object held moves to `other` and is closed
  // when `other` is destroyed.
  std::swap(fd_, other.fd_);
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

vesk::util::Expected<uint64_t, IoError> FileDescriptor::length() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return vesk::util::unexpected(last_os_error());
  if (!S_ISREG(info.st_mode)) return vesk::util::unexpected(os_error(ENODEV));
  if (info.st_size < 0) {
    return vesk::util::unexpected(IoError{0, "file length is out of range for a mapping"});
  }
  return static_cast<uint64_t>(info.st_size);
}

vesk::util::Expected<FileBytes, IoError> FileBytes::read(const FileDescriptor& file,
                                                         uint64_t length) {
  // The length has to fit in off_t for pread's offset and in size_t for the buffer. Where size_t
  // is 32 bits, a 5 GiB file is refused here.
  if (length > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      length > std::numeric_limits<size_t>::max()) {
    return vesk::util::unexpected(IoError{0, "file length is out of range for a mapping"});
  }
  const auto size = static_cast<size_t>(length);
  // Left uninitialised: every byte kept is written by read().
  auto data = std::make_unique_for_overwrite<uint8_t[]>(size);
  size_t done = 0;
  while (done < size) {
    // pread reads at offset `done` without moving the shared file position. Short reads loop until
    // `size` bytes are in, or until end of file.
    ssize_t got = ::pread(file.get(), data.get() + done, size - done, static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return vesk::util::unexpected(last_os_error());
    }
    if (got == 0) break;  // the file was cut short since its length was read
    done += static_cast<size_t>(got);
  }
  // `done` can be less than `length` if the file shrank, and bytes() then covers only the bytes
  // that were read.
  return FileBytes(std::move(data), done);
}

}  // namespace vesk::python
