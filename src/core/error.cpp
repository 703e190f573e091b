#include "core/error.h"

#include "util/overloaded.h"

namespace vesk::error {

std::string Error::to_string() const {
  return std::visit(
      util::Overloaded{
          [](const Demo& e) { return e.inner.to_string(); },
          // The texts shared with the decoder are the decoder's own, so that a failure reads
          // the same whichever layer raised it.
          [](const Io& e) { return zentrel::error::Error(zentrel::error::Io{e.os_error, e.text}).to_string(); },
          [](const InvalidMagic& e) {
            return zentrel::error::Error(zentrel::error::InvalidMagic{e.bytes}).to_string();
          },
          [](const UnexpectedEof& e) {
            return zentrel::error::Error::eof(e.needed_bits, e.available_bits).to_string();
          },
          [](const Protobuf& e) { return "protobuf decode error: " + e.inner.to_string(); },
          [](const Decompression& e) { return zentrel::error::Error::decompression(e.text).to_string(); },
          [](const UnknownCommand& e) {
            return "unknown command type: " + std::to_string(e.command);
          },
          [](const Parse& e) { return zentrel::error::Error::parse(e.text).to_string(); },
      },
      v_);
}

}  // namespace vesk::error
