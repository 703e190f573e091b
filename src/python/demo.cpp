#include "python/demo.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "python/to_py_err.h"
#include "zentrel/demo/stream.h"

namespace vesk::python {

namespace {

PyErrSpec io_error(IoError error) {
  return to_py_err(CoreErrorParts::io(error.os_error, std::move(error.text)));
}

// The core's size and magic checks; a file shorter than the header fails them before its bytes
// are looked at.
vesk::util::Expected<void, PyErrSpec> check_demo(std::span<const uint8_t> bytes) {
  if (auto checked = vesk::demo::parser::Parser::check_header(bytes); !checked)
    return vesk::util::unexpected(to_py_err(checked.error()));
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
  // Checked before reading: an empty file is simply too small.
  if (*length < zentrel::demo::stream::kHeaderSize) VESK_TRY(check_demo({}));
  // Read once into memory the record owns: a file changed on disk later cannot reach it.
  auto file = FileBytes::read(*descriptor, *length);
  if (!file) return vesk::util::unexpected(io_error(std::move(file).error()));
  // Checked on the bytes read: the file may have been cut short since its length was read.
  VESK_TRY(check_demo(file->bytes()));

  // The record owns the bytes from here on; a failure below drops them.
  std::unique_ptr<Demo> demo(new Demo(std::move(path), std::move(*file)));
  VESK_TRY_ASSIGN(demo->facts_, read_header_facts(demo->parser_));
  if (preload) {
    using vesk::datasets::Dataset;
    constexpr Dataset kPreloaded[] = {Dataset::kills, Dataset::damage, Dataset::abilities};
    VESK_TRY(demo->load_datasets(kPreloaded));
  }
  return demo;
}

vesk::util::Expected<void, PyErrSpec> Demo::verify() const {
  return check_demo(file_.bytes());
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
  return vesk::snapshots::clock_text(vesk::snapshots::whole_seconds(seconds));
}

}  // namespace vesk::python
