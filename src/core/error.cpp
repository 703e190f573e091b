#include "core/error.h"

namespace vesk::error {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string Error::to_string() const {
  return std::visit(
      Overloaded{
          [](const Demo& e) { return e.inner.to_string(); },
          [](const Io& e) { return "IO error: " + e.text; },
          [](const InvalidMagic& e) {
            return "invalid demo file: magic bytes mismatch (expected ZODOVI2\\0, got " +
                   zentrel::error::debug_bytes(e.bytes.data(), e.bytes.size()) + ")";
          },
          [](const UnexpectedEof& e) {
            return "unexpected end of data: needed " + std::to_string(e.needed_bits) +
                   " bits, have " + std::to_string(e.available_bits);
          },
          [](const Protobuf& e) { return "protobuf decode error: " + e.inner.to_string(); },
          [](const Decompression& e) { return "decompression error: " + e.text; },
          [](const UnknownCommand& e) {
            return "unknown command type: " + std::to_string(e.command);
          },
          [](const Parse& e) { return "parse error: " + e.text; },
      },
      v_);
}

}  // namespace vesk::error
