// The record behind the Python class `Demo`: one opened demo file and what is known about it.
#pragma once

#include <memory>
#include <string>

#include "python/demo_header.h"
#include "python/exceptions.h"
#include "python/mapped_file.h"
#include "util/expected.h"

namespace vesk::python {

class Demo {
 public:
  // Opens and checks the file at `path` and reads its header facts; every cache starts empty.
  static vesk::util::Expected<std::unique_ptr<Demo>, PyErrSpec> open(std::string path,
                                                                      bool preload);

  // True when the mapped file still has a demo's length and magic; otherwise the error that
  // construction would have raised.
  vesk::util::Expected<void, PyErrSpec> verify() const;

  // "Demo(path="...", ticks=N)" with the canonical path when it can be resolved.
  std::string display_text() const;

  const std::string& path() const { return path_; }
  const HeaderFacts& facts() const { return facts_; }
  std::span<const uint8_t> bytes() const { return file_.bytes(); }

 private:
  Demo(std::string path, MappedFile file, HeaderFacts facts)
      : path_(std::move(path)), file_(std::move(file)), facts_(std::move(facts)) {}

  std::string path_;  // as passed to the constructor
  MappedFile file_;   // read-only for the record's life
  HeaderFacts facts_;
};

// The clock text "m:ss" of a number of seconds, truncated toward zero into the unsigned 32-bit
// range (negative and NaN give 0).
std::string clock_text(double seconds);

}  // namespace vesk::python
