#include "zentrel/io/reader.h"

namespace zentrel::io::reader {

vesk::util::Unexpected<error::Error> ByteReader::truncated() {
  // A varint only fails when it meets the end, so one more byte was needed and none was there.
  return vesk::util::unexpected(error::Error::eof_bytes(1, 0));
}

Result<std::span<const uint8_t>> ByteReader::take(uint64_t count) {
  const uint64_t left = remaining();
  if (left < count) return vesk::util::unexpected(error::Error::eof_bytes(count, left));
  const auto out = data_.subspan(static_cast<size_t>(position_), static_cast<size_t>(count));
  position_ += count;
  return out;
}

}  // namespace zentrel::io::reader
