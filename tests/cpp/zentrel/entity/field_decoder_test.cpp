/*
 * Tests for the entity field decoder, where each Decoder kind turns bits from a BitReader into a
 * FieldValue, and where skip must step over exactly the bits decode reads. Table-driven tests
 * build each input with BitWriter and check three things: the decoded value, the reader's bit
 * position afterwards, and the exact error text when input is cut short or over a limit. The last
 * test compares decode and skip for every kind on random streams. Each decode gets a
 * FieldDecodeContext built from DecodeLimits and a tick interval.
 */
#include "zentrel/entity/field_decoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zentrel/bit_writer.h"

namespace zentrel::entity::field_decoder {
namespace {

using field_value::Bytes;
using field_value::F32Vec;
using field_value::QAngle;
using field_value::Vector2;
using field_value::Vector3;
using field_value::Vector4;
using vesk_test::BitWriter;
using K = Decoder::Kind;

// Wraps the characters as a Bytes value with no terminator, the form String and BinaryBlock
// results are compared against.
FieldValue bytes_of(std::string_view s) {
  return FieldValue(Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size())));
}
FieldValue floats_of(std::initializer_list<float> values) {
  return FieldValue(F32Vec(std::span<const float>(values.begin(), values.size())));
}

// An 8-bit quantizer over 0 to 1 with no flags; the cases below show raw 0 reading as 0.0 and raw
// 255 as 1.0.
const QuantizedFloat kUnit = QuantizedFloat::make(8, 0.0f, 1.0f, 0);

// Zigzag signed varints: 3 gives -2, 4 gives 2, and all 64 bits set (ten 8-bit groups, 80 bits)
// give INT64_MIN. Simulation time is the varint times the tick interval 1/64, so 128 (two groups,
// 16 bits) gives 2.0. Ammo is the varint minus one, with 0 also giving 0; it wraps at 32 bits, so
// 0xFFFFFFFF becomes -1 - 1 = -2.
TEST(Decoder, DecodesValues) {
  struct Case {
    const char* name;
    Decoder decoder;
    BitWriter bits;
    FieldValue value;
    uint64_t consumed;
  };
  // F32Normal reads a sign bit, then an 11-bit magnitude scaled by 1/2047, so a magnitude of 2047
  // gives about 1.0 after 12 bits.
  const float normal_step = 1.0f / 2047.0f;
  // Coord traces: flag code 0 1 1 with a 5-bit fraction of 16 gives -16/32 = -0.5. With the
  // integer flag set, the 14-bit value 1 gives 2.0, so the stored integer is one below the value.
  // Precise angles scale 20 bits by 360/2^20 and subtract 180, so 0 gives -180 and 2^18 gives -90;
  // the raw form drops the offset. Pitch-yaw and bit-count angles scale by 360/2^bits, so 64 of 8
  // bits gives 90. Vector3Normal derives z from x and y, and its last flag picks z's sign.
  const Case cases[] = {
      {"bool", Decoder(K::Bool), BitWriter().bit(1), FieldValue(true), 1},
      {"i64 of 3", Decoder(K::I64), BitWriter().varint(3), FieldValue(int64_t{-2}), 8},
      {"i64 of 4", Decoder(K::I64), BitWriter().varint(4), FieldValue(int64_t{2}), 8},
      {"i64 extremes", Decoder(K::I64), BitWriter().varint(~uint64_t{0}), FieldValue(INT64_MIN), 80},
      {"u64", Decoder(K::U64), BitWriter().varint(300), FieldValue(uint64_t{300}), 16},
      {"default", Decoder(K::Default), BitWriter().varint(7), FieldValue(uint64_t{7}), 8},
      {"i64 fixed8", Decoder(K::I64Fixed8), BitWriter().byte(0xFF), FieldValue(int64_t{-1}), 8},
      {"u64 fixed8", Decoder(K::U64Fixed8), BitWriter().byte(0xFF), FieldValue(uint64_t{255}), 8},
      {"u64 fixed64", Decoder(K::U64Fixed64), BitWriter().bits(0x0123456789ABCDEFull, 64),
       FieldValue(uint64_t{0x0123456789ABCDEFull}), 64},
      {"no scale", Decoder(K::F32NoScale), BitWriter().bits(std::bit_cast<uint32_t>(1.5f), 32), FieldValue(1.5f), 32},
      {"simulation time", Decoder(K::F32SimulationTime), BitWriter().varint(128), FieldValue(2.0f), 16},
      {"coord", Decoder(K::F32Coord), BitWriter().code("0 1 1").bits(16, 5), FieldValue(-0.5f), 8},
      {"normal", Decoder(K::F32Normal), BitWriter().bit(0).bits(2047, 11), FieldValue(2047.0f * normal_step), 12},
      {"quantized", Decoder::quantized(kUnit), BitWriter().bits(255, 8), FieldValue(1.0f), 8},
      {"ammo of 0", Decoder(K::Ammo), BitWriter().varint(0), FieldValue(int32_t{0}), 8},
      {"ammo of 1", Decoder(K::Ammo), BitWriter().varint(1), FieldValue(int32_t{0}), 8},
      {"ammo of 5", Decoder(K::Ammo), BitWriter().varint(5), FieldValue(int32_t{4}), 8},
      {"ammo wraps", Decoder(K::Ammo), BitWriter().varint(0xFFFFFFFF), FieldValue(int32_t{-2}), 40},
      {"string", Decoder(K::String), BitWriter().bytes("abc").byte(0), bytes_of("abc"), 32},
      {"empty string", Decoder(K::String), BitWriter().byte(0), bytes_of(""), 8},
      {"vector2", Decoder::vector(K::Vector2, Decoder::quantized(kUnit)), BitWriter().bits(0, 8).bits(255, 8),
       FieldValue(Vector2{0.0f, 1.0f}), 16},
      {"vector3 of coords", Decoder::vector(K::Vector3, Decoder(K::F32Coord)),
       BitWriter().code("0 0").code("1 0 0").bits(1, 14).code("0 1 1").bits(8, 5),
       FieldValue(Vector3{0.0f, 2.0f, -0.25f}), 2 + 17 + 8},
      {"vector4", Decoder::vector(K::Vector4, Decoder(K::F32NoScale)),
       BitWriter().bits(std::bit_cast<uint32_t>(1.0f), 32).bits(std::bit_cast<uint32_t>(2.0f), 32)
           .bits(std::bit_cast<uint32_t>(3.0f), 32).bits(std::bit_cast<uint32_t>(4.0f), 32),
       FieldValue(Vector4{1, 2, 3, 4}), 128},
      {"vector3 normal, no flags", Decoder(K::Vector3Normal), BitWriter().code("0 0 0"),
       FieldValue(Vector3{0, 0, 1}), 3},
      {"vector3 normal, negative z", Decoder(K::Vector3Normal), BitWriter().code("0 0 1"),
       FieldValue(Vector3{0, 0, -1}), 3},
      {"vector3 normal, x only", Decoder(K::Vector3Normal), BitWriter().code("1 0").bit(0).bits(2047, 11).bit(0),
       FieldValue(Vector3{2047.0f * normal_step, 0, 0}), 15},
      {"float vec", Decoder::float_vec(2, Decoder::quantized(kUnit)), BitWriter().bits(255, 8).bits(0, 8),
       floats_of({1.0f, 0.0f}), 16},
      {"binary block", Decoder(K::BinaryBlock), BitWriter().varint(3).bytes("xyz"), bytes_of("xyz"), 32},
      {"empty binary block", Decoder(K::BinaryBlock), BitWriter().varint(0), bytes_of(""), 8},
      {"poly reads a whole ubitvar", Decoder(K::Poly), BitWriter().bit(1).ubitvar(1000), FieldValue(true), 15},
      {"precise angle, no flags", Decoder(K::QAnglePrecise), BitWriter().code("0 0 0"), FieldValue(QAngle{}), 3},
      {"precise angle, yaw 0", Decoder(K::QAnglePrecise), BitWriter().code("0 1 0").bits(0, 20),
       FieldValue(QAngle{0, -180, 0}), 23},
      {"precise angle, all", Decoder(K::QAnglePrecise),
       BitWriter().code("1 1 1").bits(1 << 19, 20).bits(1 << 18, 20).bits(0, 20),
       FieldValue(QAngle{0, -90, -180}), 63},
      {"precise raw angle", Decoder(K::QAnglePreciseRaw), BitWriter().code("0 1 0").bits(1 << 19, 20),
       FieldValue(QAngle{0, 180, 0}), 23},
      {"pitch yaw", Decoder::qangle_pitch_yaw(8), BitWriter().bits(64, 8).bits(128, 8),
       FieldValue(QAngle{90, 180, 0}), 16},
      {"bit count angle", Decoder::qangle_bit_count(8), BitWriter().bits(64, 8).bits(128, 8).bits(192, 8),
       FieldValue(QAngle{90, 180, 270}), 24},
      {"coord angle", Decoder(K::QAngleCoord), BitWriter().code("1 0 1").code("1 0 0").bits(9, 14).code("0 0"),
       FieldValue(QAngle{10, 0, 0}), 3 + 17 + 2},
  };
  // A fresh context for each case, then a second reader over the same bits checks that skip stops
  // at the same position decode reached.
  for (const auto& c : cases) {
    FieldDecodeContext ctx = FieldDecodeContext::with_limits(DecodeLimits{}, 1.0f / 64.0f);
    io::bitreader::BitReader reader(c.bits.data());
    auto value = c.decoder.decode(ctx, reader);
    ASSERT_TRUE(value) << c.name << ": " << value.error().to_string();
    EXPECT_TRUE(*value == c.value) << c.name;
    EXPECT_EQ(reader.position(), c.consumed) << c.name;
    io::bitreader::BitReader skipper(c.bits.data());
    ASSERT_TRUE(c.decoder.skip(skipper)) << c.name;
    EXPECT_EQ(skipper.position(), c.consumed) << c.name;
  }
}

// Asking a non-float kind for an f32 returns 0 but still consumes its varint, here one 8-bit
// group.
TEST(Decoder, DecodeF32OfOtherKindsIsZero) {
  FieldDecodeContext ctx = FieldDecodeContext::with_limits(DecodeLimits{}, 1.0f / 30.0f);
  BitWriter w;
  w.varint(5);
  io::bitreader::BitReader reader(w.data());
  EXPECT_EQ(*Decoder(K::U64).decode_f32(ctx, reader), 0.0f);
  EXPECT_EQ(reader.position(), 8u);
}

// Each case first advances both readers by start bits, then compares decode's and skip's error
// text separately, because the two can fail at different widths or not at all.
TEST(Decoder, Failures) {
  struct Case {
    const char* name;
    Decoder decoder;
    BitWriter bits;
    uint64_t start;
    uint64_t field_byte_limit;
    const char* decode_error;  // nullptr: decoding succeeds
    const char* skip_error;    // nullptr: skipping succeeds
  };
  // Error text when a single flag or bool bit is wanted and nothing is left.
  const char* eof1 = "unexpected end of data: needed 1 bits, have 0";
  // The table shows where decode and skip differ. Skip reads an F32Normal or a pitch-yaw pair as
  // one wide read, so it reports 12 or 16 bits needed where decode reports 11 or 8. Skip ignores
  // the decoded-byte limit. Ammo decode stops after five varint groups, but skip runs on. A 4 GiB
  // block length is reported as 0xFFFFFFFF * 8 = 34359738360 missing bits, with no buffer that
  // size needed. A 70-bit angle width fails even with 256 bits available.
  const Case cases[] = {
      {"bool at end", Decoder(K::Bool), BitWriter().byte(0), 8, 1 << 20, eof1, eof1},
      {"varint cut", Decoder(K::U64), BitWriter().byte(0x80), 0, 1 << 20,
       "unexpected end of data: needed 8 bits, have 0", "unexpected end of data: needed 8 bits, have 0"},
      {"no scale cut", Decoder(K::F32NoScale), BitWriter().bits(0, 24), 4, 1 << 20,
       "unexpected end of data: needed 32 bits, have 20", "unexpected end of data: needed 32 bits, have 20"},
      {"normal magnitude cut: one width when skipping", Decoder(K::F32Normal), BitWriter().bits(0, 8), 0, 1 << 20,
       "unexpected end of data: needed 11 bits, have 7", "unexpected end of data: needed 12 bits, have 8"},
      {"string of exactly the limit", Decoder(K::String), BitWriter().bytes("abc").byte(0), 0, 3, nullptr, nullptr},
      {"string over the limit", Decoder(K::String), BitWriter().bytes("abcd").byte(0), 0, 3,
       "decoded field string exceeds decode limit: 4 > 3", nullptr},
      {"string without end", Decoder(K::String), BitWriter().bytes("ab"), 0, 1 << 20,
       "unexpected end of data: needed 8 bits, have 0", "unexpected end of data: needed 8 bits, have 0"},
      {"binary block over the limit", Decoder(K::BinaryBlock), BitWriter().varint(5).bytes("abcde"), 0, 4,
       "decoded field binary block exceeds decode limit: 5 > 4", nullptr},
      {"binary block cut", Decoder(K::BinaryBlock), BitWriter().varint(3).bytes("x"), 0, 1 << 20,
       "unexpected end of data: needed 24 bits, have 8", "unexpected end of data: needed 24 bits, have 8"},
      {"binary block claiming 4 GiB", Decoder(K::BinaryBlock), BitWriter().varint(0xFFFFFFFF), 0, ~uint64_t{0},
       "unexpected end of data: needed 34359738360 bits, have 0",
       "unexpected end of data: needed 34359738360 bits, have 0"},
      {"pitch yaw second angle cut: one width when skipping", Decoder::qangle_pitch_yaw(8), BitWriter().bits(0, 16),
       4, 1 << 20, "unexpected end of data: needed 8 bits, have 4", "unexpected end of data: needed 16 bits, have 12"},
      {"bit count angle wider than 64", Decoder::qangle_bit_count(70), BitWriter().bits(0, 64).bits(0, 64)
           .bits(0, 64).bits(0, 64), 0, 1 << 20,
       "unexpected end of data: needed 70 bits, have 256", "unexpected end of data: needed 70 bits, have 256"},
      {"precise angle flag", Decoder(K::QAnglePrecise), BitWriter().byte(0), 6, 1 << 20, eof1, eof1},
      {"vector component", Decoder::vector(K::Vector3, Decoder::quantized(kUnit)), BitWriter().bits(0, 16), 0,
       1 << 20, "unexpected end of data: needed 8 bits, have 0", "unexpected end of data: needed 8 bits, have 0"},
      {"poly index", Decoder(K::Poly), BitWriter().bit(1).bits(53, 6).bits(0, 9), 0, 1 << 20,
       "unexpected end of data: needed 28 bits, have 9", "unexpected end of data: needed 28 bits, have 9"},
      {"ammo: reading stops after 5 groups, skipping does not", Decoder(K::Ammo),
       BitWriter().bytes("\xFF\xFF\xFF\xFF\xFF\xFF"), 0, 1 << 20, nullptr,
       "unexpected end of data: needed 8 bits, have 0"},
      {"quantized flag", Decoder::quantized(QuantizedFloat::make(10, -100.0f, 100.0f, 4)), BitWriter().byte(0), 8,
       1 << 20, eof1, eof1},
  };
  // decoded_field_bytes is the only limit changed here; the string and binary-block cases rely on
  // it.
  for (const auto& c : cases) {
    DecodeLimits limits;
    limits.decoded_field_bytes = c.field_byte_limit;
    FieldDecodeContext ctx = FieldDecodeContext::with_limits(limits, 1.0f / 30.0f);
    io::bitreader::BitReader reader(c.bits.data()), skipper(c.bits.data());
    ASSERT_TRUE(reader.skip_bits(c.start) && skipper.skip_bits(c.start));
    auto value = c.decoder.decode(ctx, reader);
    EXPECT_EQ(value ? "ok" : value.error().to_string(), c.decode_error ? c.decode_error : "ok") << c.name;
    auto skipped = c.decoder.skip(skipper);
    EXPECT_EQ(skipped ? "ok" : skipped.error().to_string(), c.skip_error ? c.skip_error : "ok") << c.name;
  }
}

// String decoding goes through the context's scratch buffer; capacity stays 512 across two strings
// of 5 and 6 bytes.
TEST(Decoder, StringReusesScratch) {
  FieldDecodeContext ctx = FieldDecodeContext::with_limits(DecodeLimits{}, 1.0f / 30.0f);
  EXPECT_EQ(ctx.scratch.capacity(), 512u);
  BitWriter w;
  w.bytes("first").byte(0).bytes("second").byte(0);
  io::bitreader::BitReader reader(w.data());
  EXPECT_TRUE(*Decoder(K::String).decode(ctx, reader) == bytes_of("first"));
  EXPECT_TRUE(*Decoder(K::String).decode(ctx, reader) == bytes_of("second"));
  EXPECT_EQ(ctx.scratch.capacity(), 512u);
}

// A copy compares equal to the original yet owns a distinct inner decoder, so nested decoders are
// copied rather than shared. A default-constructed decoder is the Default kind, and Vector3
// without an inner decoder prints as F32NoScale components.
TEST(Decoder, DebugTextAndClone) {
  const Decoder d = Decoder::float_vec(4, Decoder::vector(K::Vector2, Decoder(K::F32Coord)));
  EXPECT_EQ(d.debug_string(), "FloatVecN { count: 4, inner: Vector2(F32Coord) }");
  const Decoder copy = d;
  EXPECT_EQ(copy, d);
  EXPECT_NE(copy.inner(), d.inner());
  EXPECT_EQ(Decoder(K::Vector3).debug_string(), "Vector3(F32NoScale)");
  EXPECT_EQ(Decoder::qangle_pitch_yaw(12).debug_string(), "QAnglePitchYaw { bit_count: 12 }");
  EXPECT_EQ(Decoder().debug_string(), "Default");
  // Every kind index below kKindCount must have a non-empty name.
  for (size_t k = 0; k < Decoder::kKindCount; ++k) EXPECT_STRNE(kind_name(static_cast<K>(k)), "");
  EXPECT_STREQ(kind_name(K::QAngleCoord), "QAngleCoord");
}

// For every kind: over many random streams, skipping consumes exactly what decoding consumes,
// and fails exactly when decoding fails for want of bits.
TEST(Decoder, SkipConsumesWhatDecodeConsumes) {
  // One decoder for each kind, with nested and parameterised forms among them. The second
  // quantizer is built from its fields directly instead of through make.
  const std::vector<Decoder> decoders = {
      Decoder(K::Bool), Decoder(K::I64), Decoder(K::U64), Decoder(K::I64Fixed8), Decoder(K::U64Fixed8),
      Decoder(K::U64Fixed64), Decoder(K::F32NoScale), Decoder(K::F32SimulationTime), Decoder(K::F32Coord),
      Decoder(K::F32Normal), Decoder::quantized(QuantizedFloat::make(10, -100.0f, 100.0f, 4)),
      Decoder::quantized(QuantizedFloat{6, 7, -1.0f, 2.0f, 21.0f, 1.0f / 63.0f}), Decoder(K::Ammo),
      Decoder(K::String), Decoder::vector(K::Vector2, Decoder(K::F32Coord)),
      Decoder::vector(K::Vector3, Decoder::quantized(kUnit)), Decoder(K::Vector3Normal),
      Decoder::vector(K::Vector4, Decoder(K::F32Normal)), Decoder::float_vec(6, Decoder(K::F32Coord)),
      Decoder(K::BinaryBlock), Decoder(K::Poly), Decoder(K::QAnglePrecise), Decoder(K::QAnglePreciseRaw),
      Decoder::qangle_pitch_yaw(11), Decoder::qangle_bit_count(7), Decoder(K::QAngleCoord), Decoder(K::Default),
  };
  std::set<K> kinds;
  for (const auto& d : decoders) kinds.insert(d.kind());
  // If a kind were added without a decoder in this list, the comparison below would silently skip
  // it; this count catches that.
  ASSERT_EQ(kinds.size(), Decoder::kKindCount);

  // A fixed seed keeps every run on the same streams, so a failing trial number can be reproduced.
  std::mt19937_64 rng(12345);
  FieldDecodeContext ctx = FieldDecodeContext::with_limits(DecodeLimits{}, 1.0f / 30.0f);
  for (const auto& d : decoders) {
    size_t successes = 0;
    for (int trial = 0; trial < 400; ++trial) {
      // Small bytes half the time, so that strings end, lengths stay short and flags vary.
      std::vector<uint8_t> data(rng() % 24);
      // Half the bytes are 0 to 3, so zero terminators, short lengths and clear flag bits turn up
      // often.
      for (auto& b : data) b = static_cast<uint8_t>(rng() % 2 ? rng() : rng() % 4);
      // A start of up to seven bits tests reads that do not begin on a byte boundary; an empty
      // stream starts at 0.
      const uint64_t start = data.empty() ? 0 : rng() % 8;
      io::bitreader::BitReader reader(data), skipper(data);
      // Trials whose start lies past the data are dropped rather than counted.
      if (!reader.skip_bits(start) || !skipper.skip_bits(start)) continue;
      auto value = d.decode(ctx, reader);
      auto skipped = d.skip(skipper);
      // The one stated difference: these two read a 32-bit varint (at most 5 groups) but skip
      // a varint of up to 10 groups.
      if ((d.kind() == K::Ammo || d.kind() == K::F32SimulationTime) && value &&
          reader.position() - start == 40) {
        // Here skip may have read further than decode, but never less.
        if (skipped) {
          EXPECT_GE(skipper.position(), reader.position());
        }
        continue;
      }
      // Outside that exception, decode and skip must succeed or fail together and, on success, end
      // at the same bit.
      ASSERT_EQ(bool(value), bool(skipped)) << d.debug_string() << " trial " << trial;
      if (value) {
        ++successes;
        ASSERT_EQ(reader.position(), skipper.position()) << d.debug_string() << " trial " << trial;
      } else {
        // Out of bits, or (binary blocks) a claimed length over the limit of a cut stream.
        ASSERT_TRUE(value.error().is<error::UnexpectedEof>() || value.error().is<error::LimitExceeded>())
            << d.debug_string();
      }
    }
    // At least 20 of the 400 trials must succeed for each decoder, so equal positions were really
    // compared and not only equal failures.
    EXPECT_GT(successes, 20u) << d.debug_string();
  }
}

}  // namespace
}  // namespace zentrel::entity::field_decoder
