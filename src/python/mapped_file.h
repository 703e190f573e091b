// Read-only access to a whole file: open without waiting, length, and the bytes read once into
// memory the process owns. Owning the bytes, rather than mapping the file, means a file truncated
// or rewritten on disk while a demo is open can never fault a later read: the demo keeps
// answering from what it read.
#pragma once

#include <cstdint>
#include <memory>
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
  // Opens without blocking (a FIFO without a writer would otherwise wait in open forever).
  static vesk::util::Expected<FileDescriptor, IoError> open_read_only(const std::string& path);

  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();

  int get() const { return fd_; }
  // The file's length in bytes. Only regular files have one that can be read whole: anything
  // else (a directory, a FIFO, a device, a socket) fails with ENODEV, as mapping it would.
  vesk::util::Expected<uint64_t, IoError> length() const;

 private:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The whole file, read once. A file that shrinks while it is read keeps the bytes that were
// there; one that grows keeps its first `length` bytes.
class FileBytes {
 public:
  // Reads `length` bytes (more than 0) of the open file from its start.
  static vesk::util::Expected<FileBytes, IoError> read(const FileDescriptor& file, uint64_t length);

  FileBytes(FileBytes&& other) noexcept = default;
  FileBytes& operator=(FileBytes&& other) noexcept = default;

  std::span<const uint8_t> bytes() const { return {data_.get(), size_}; }

 private:
  FileBytes(std::unique_ptr<uint8_t[]> data, size_t size) : data_(std::move(data)), size_(size) {}
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

}  // namespace vesk::python
