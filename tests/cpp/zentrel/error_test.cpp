/*
 * Checks the error type's to_string() text for every variant, the index order of its alternatives,
 * the default decode limits and their boundary check, the conversion of a failed reservation into
 * an allocation error, and the accepted magic stamps. Each case builds an error through a factory
 * and compares it with an exact string, so any change in wording, number formatting or nesting
 * shows up here.
 */
#include "zentrel/error.h"

#include <gtest/gtest.h>

namespace zentrel::error {
namespace {

// The name only labels a failing case in the test output.
struct TextCase {
  const char* name;
  Error error;
  const char* text;
};

TEST(ErrorText, EveryVariant) {
  // Nested errors print their own location and optional fields as Some(n) or None, then the inner
  // error's full text after a colon. eof_bytes(1, 0) prints as 8 bits needed and 0 held, so byte
  // counts come out multiplied by 8.
  const TextCase cases[] = {
      {"io", Error::io(2, "No such file or directory"), "IO error: No such file or directory"},
      {"magic zeros", InvalidMagic{},
       "invalid demo file: magic bytes mismatch (expected ZODOVI2\\0, got [0, 0, 0, 0, 0, 0, 0, 0])"},
      {"magic PK", InvalidMagic{{80, 75, 3, 4, 20, 0, 0, 0}},
       "invalid demo file: magic bytes mismatch (expected ZODOVI2\\0, got [80, 75, 3, 4, 20, 0, 0, 0])"},
      {"eof", Error::eof_bytes(1, 0), "unexpected end of data: needed 8 bits, have 0"},
      {"decompression", Error::decompression("corrupt input"), "decompression error: corrupt input"},
      {"limit", Error::limit(67108864, 67108865, "encoded command body"),
       "encoded command body exceeds decode limit: 67108865 > 67108864"},
      {"allocation", Error::allocation(1024, "command body"),
       "could not reserve 1024 bytes for command body"},
      {"command around limit",
       Error::command(16, Error::limit(65535, 65536, "network class ID"), 5, 0),
       "command at byte 16 (command Some(5), tick Some(0)): network class ID exceeds decode limit: "
       "65536 > 65535"},
      {"command truncated header", Error::command(20, Error::eof_bytes(1, 0), std::nullopt, std::nullopt),
       "command at byte 20 (command None, tick None): unexpected end of data: needed 8 bits, have 0"},
      {"negative tick", Error::command(20, Error::parse("x"), 7, -1),
       "command at byte 20 (command Some(7), tick Some(-1)): parse error: x"},
      {"packet message", Error::packet_message(96, Error::eof(64, 8), 55),
       "packet message at bit 96 (type Some(55)): unexpected end of data: needed 64 bits, have 8"},
      {"packet message without type", Error::packet_message(0, Error::eof(8, 0), std::nullopt),
       "packet message at bit 0 (type None): unexpected end of data: needed 8 bits, have 0"},
      {"parse", Error::parse("DEM_FileHeader not found"), "parse error: DEM_FileHeader not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text) << c.name;
}

TEST(ErrorVariant, OrderMatchesDeclaration) {
  // Io is the first alternative and Parse sits at index 8.
  EXPECT_EQ(Error(Io{}).index(), 0u);
  EXPECT_EQ(Error(Parse{}).index(), 8u);
  // The command factory yields the Command alternative, whatever the inner error is.
  EXPECT_TRUE(Error::command(0, Error::parse("x"), {}, {}).is<Command>());
}

TEST(DecodeLimits, EqualPassesOneMoreFails) {
  const DecodeLimits limits;
  // A value equal to the limit passes; one more fails with the limit's own text.
  EXPECT_TRUE(DecodeLimits::check(limits.network_class_id, 65535, "network class ID"));
  auto over = DecodeLimits::check(limits.network_class_id, 65536, "network class ID");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().to_string(), "network class ID exceeds decode limit: 65536 > 65535");
  // Each field holds its own limit: 65536 fails network_class_id but passes network_classes.
  EXPECT_TRUE(DecodeLimits::check(limits.network_classes, 65536, "network classes"));
}

TEST(DecodeLimits, Defaults) {
  const DecodeLimits d;
  // The expected values line up by index with the fields listed in actual below.
  const uint64_t expected[16] = {67108864, 268435456, 67108864, 67108864, 268435456, 1048576,
                                 8388608,  1048576,   65536,    65535,    65536,     1048576,
                                 1048576,  65536,     16384,    65536};
  const uint64_t actual[16] = {d.encoded_command_body, d.decompressed_command_body, d.packet_message,
                               d.string_table_data, d.decompressed_string_table_data,
                               d.string_table_entries, d.string_table_user_data,
                               d.decoded_field_bytes, d.network_classes, d.network_class_id,
                               d.flattened_serializers, d.serializer_fields, d.serializer_symbols,
                               d.fixed_array_elements, d.packet_entity_updates, d.entity_field_paths};
  // The index in the message names the field that differs.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(actual[i], expected[i]) << "limit " << i;
}

TEST(TryReserve, FailureBecomesAllocationError) {
  std::vector<uint8_t> buffer;
  // Reserving ~0ull bytes fails, and the count prints as the full unsigned 64-bit value.
  auto r = try_reserve(buffer, ~0ull, "decompressed command body");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            "could not reserve 18446744073709551615 bytes for decompressed command body");
}

TEST(Magic, BothStampsAccepted) {
  // Eight bytes are compared, the trailing zero included, so "ZODOVI2X" differs only in its eighth
  // byte and fails.
  EXPECT_TRUE(is_demo_magic(reinterpret_cast<const uint8_t*>("ZODOVI2\0")));
  EXPECT_TRUE(is_demo_magic(reinterpret_cast<const uint8_t*>("PBDEMS2\0")));
  EXPECT_FALSE(is_demo_magic(reinterpret_cast<const uint8_t*>("PBDEMS1\0")));
  EXPECT_FALSE(is_demo_magic(reinterpret_cast<const uint8_t*>("ZODOVI2X")));
}

}  // namespace
}  // namespace zentrel::error
