#include "python/demo.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "python/to_py_err.h"
#include "zentrel/error.h"

namespace vesk::python {

namespace {

// A demo starts with a 16-byte header: the magic and the offsets of two commands.
constexpr uint64_t kMinimumLength = 16;

PyErrSpec io_error(IoError error) {
  return to_py_err(CoreErrorParts::io(error.os_error, std::move(error.text)));
}

vesk::util::Expected<void, PyErrSpec> check_length(uint64_t length) {
  if (length < kMinimumLength) {
    return vesk::util::unexpected(to_py_err(CoreErrorParts::parse("file too small for demo header")));
  }
  return {};
}

vesk::util::Expected<void, PyErrSpec> check_magic(std::span<const uint8_t> bytes) {
  if (!zentrel::error::is_demo_magic(bytes.data())) {
    std::array<uint8_t, 8> magic{};
    std::copy_n(bytes.begin(), magic.size(), magic.begin());
    return vesk::util::unexpected(to_py_err(CoreErrorParts::invalid_magic(magic)));
  }
  return {};
}

}  // namespace

vesk::util::Expected<std::unique_ptr<Demo>, PyErrSpec> Demo::open(std::string path, bool preload) {
  // Any failure to read the path's metadata counts as a missing file, whatever the reason.
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) {
    return vesk::util::unexpected(
        PyErrSpec{[] { return PyExc_FileNotFoundError; }, "Demo file not found: " + path});
  }

  auto descriptor = FileDescriptor::open_read_only(path);
  if (!descriptor) return vesk::util::unexpected(io_error(std::move(descriptor).error()));
  auto length = descriptor->length();
  if (!length) return vesk::util::unexpected(io_error(std::move(length).error()));
  VESK_TRY(check_length(*length));
  // Read once into memory the record owns: a file changed on disk later cannot reach it.
  auto file = FileBytes::read(*descriptor, *length);
  if (!file) return vesk::util::unexpected(io_error(std::move(file).error()));
  // Checked again: the file may have been cut short since its length was read.
  VESK_TRY(check_length(file->bytes().size()));
  VESK_TRY(check_magic(file->bytes()));

  // The record owns the bytes from here on; a failure below drops them.
  std::unique_ptr<Demo> demo(new Demo(std::move(path), std::move(*file)));
  VESK_TRY_ASSIGN(demo->facts_, read_header_facts(demo->parser_));
  // The dataset loader is not part of the module yet: `preload` will load kills, damage and
  // abilities here once it is.
  (void)preload;
  return demo;
}

vesk::util::Expected<void, PyErrSpec> Demo::verify() const {
  VESK_TRY(check_length(file_.bytes().size()));
  return check_magic(file_.bytes());
}

std::string Demo::display_text() const {
  std::string shown = path_;
  if (char* resolved = ::realpath(path_.c_str(), nullptr)) {
    shown = resolved;
    std::free(resolved);
  }
  return "Demo(path=\"" + shown + "\", ticks=" + std::to_string(facts_.total_ticks) + ")";
}

std::string clock_text(double seconds) {
  uint32_t whole = 0;
  if (seconds >= 4294967295.0) {
    whole = UINT32_MAX;
  } else if (seconds > 0.0) {
    whole = static_cast<uint32_t>(seconds);
  }
  std::string text = std::to_string(whole / 60) + ":";
  uint32_t rest = whole % 60;
  if (rest < 10) text += '0';
  return text + std::to_string(rest);
}

}  // namespace vesk::python
