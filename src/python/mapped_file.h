// Read-only access to a whole file: open, length and a shared read-only memory mapping.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "util/expected.h"

namespace vesk::python {

// An I/O failure: the operating system's error number (0 for one raised here) and its text.
struct IoError {
  int os_error = 0;
  std::string text;
};

// An open read-only file descriptor, closed on destruction.
class FileDescriptor {
 public:
  static vesk::util::Expected<FileDescriptor, IoError> open_read_only(const std::string& path);

  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();

  int get() const { return fd_; }
  // The file's length in bytes.
  vesk::util::Expected<uint64_t, IoError> length() const;

 private:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The whole file mapped read-only and shared; unmapped on destruction. The mapping outlives the
// descriptor it was made from.
class MappedFile {
 public:
  // Maps `length` bytes (more than 0) of the open file.
  static vesk::util::Expected<MappedFile, IoError> map(const FileDescriptor& file, uint64_t length);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  ~MappedFile();

  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vesk::python
