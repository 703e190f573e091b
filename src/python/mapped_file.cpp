#include "python/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "python/to_py_err.h"

namespace vesk::python {

namespace {

IoError last_os_error() {
  int os_error = errno;
  return {os_error, os_error_text(os_error)};
}

}  // namespace

vesk::util::Expected<FileDescriptor, IoError> FileDescriptor::open_read_only(
    const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return vesk::util::unexpected(IoError{0, "file name contained an unexpected NUL byte"});
  }
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return vesk::util::unexpected(last_os_error());
  return FileDescriptor(fd);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

vesk::util::Expected<uint64_t, IoError> FileDescriptor::length() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return vesk::util::unexpected(last_os_error());
  if (info.st_size < 0) {
    return vesk::util::unexpected(IoError{0, "file length is out of range for a mapping"});
  }
  return static_cast<uint64_t>(info.st_size);
}

vesk::util::Expected<MappedFile, IoError> MappedFile::map(const FileDescriptor& file,
                                                          uint64_t length) {
  if (length > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return vesk::util::unexpected(IoError{0, "file length is out of range for a mapping"});
  }
  void* data = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, file.get(), 0);
  if (data == MAP_FAILED) return vesk::util::unexpected(last_os_error());
  return MappedFile(static_cast<const uint8_t*>(data), static_cast<size_t>(length));
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
}

}  // namespace vesk::python
