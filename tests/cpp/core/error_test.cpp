/*
 * Checks the text each Error alternative renders, and that a decoder error passed through
 * VESK_TRY_ASSIGN arrives in a core Result as the Demo alternative with its text intact. The first
 * test builds one value per alternative, in the variant's own order, and compares both to_string()
 * and index(). The second wraps a failing and a succeeding zentrel result and converts a protobuf
 * DecodeError directly.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::error {
namespace {

TEST(CoreErrorText, EveryVariant) {
  vesk_proto::wire::DecodeError decode_error("buffer underflow");
  // push adds a message and field name that print before the reason, giving "ItemsT.data: buffer
  // underflow".
  decode_error.push("ItemsT", "data");
  const struct {
    const char* name;
    Error error;
    const char* text;
  } cases[] = {
      {"demo keeps the decoder text",
       zentrel::error::Error::command(16, zentrel::error::Error::limit(67108864, 67108865, "encoded command body"), 7, 3),
       "command at byte 16 (command Some(7), tick Some(3)): encoded command body exceeds decode limit: 67108865 > 67108864"},
      {"io", Io{2, "No such file or directory"}, "IO error: No such file or directory"},
      {"magic", InvalidMagic{{80, 75, 3, 4, 0, 0, 0, 0}},
       "invalid demo file: magic bytes mismatch (expected ZODOVI2\\0, got [80, 75, 3, 4, 0, 0, 0, 0])"},
      {"eof", UnexpectedEof{16, 8}, "unexpected end of data: needed 16 bits, have 8"},
      {"protobuf", decode_error, "protobuf decode error: failed to decode Protobuf message: ItemsT.data: buffer underflow"},
      {"decompression", Error::decompression("corrupt input"), "decompression error: corrupt input"},
      {"unknown command", UnknownCommand{99}, "unknown command type: 99"},
      {"parse", Error::parse("prepared-playback cache lock poisoned"), "parse error: prepared-playback cache lock poisoned"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].error.to_string(), cases[i].text) << cases[i].name;
    // The index check ties each case's position to the variant's alternative order, so reordering
    // either one fails here.
    EXPECT_EQ(cases[i].error.index(), i) << cases[i].name;
  }
}

// A decoder result propagates through VESK_TRY into a core result as Demo, unchanged.
Result<int> through(zentrel::Result<int> inner) {
  VESK_TRY_ASSIGN(const int value, inner);
  return value + 1;
}

TEST(CoreErrorConversion, FromDecoderAndProtobuf) {
  // eof_bytes counts bytes but the text counts bits: 1 byte needed and 0 held prints as 8 and 0.
  auto failed = through(vesk::util::unexpected(zentrel::error::Error::eof_bytes(1, 0)));
  ASSERT_FALSE(failed);
  ASSERT_TRUE(failed.error().is<Demo>());
  EXPECT_TRUE(failed.error().get<Demo>()->inner.is<zentrel::error::UnexpectedEof>());
  EXPECT_EQ(failed.error().to_string(), "unexpected end of data: needed 8 bits, have 0");
  EXPECT_EQ(*through(41), 42);
  const Error protobuf = vesk_proto::wire::DecodeError("invalid varint");
  EXPECT_TRUE(protobuf.is<Protobuf>());
}

}  // namespace
}  // namespace vesk::error
