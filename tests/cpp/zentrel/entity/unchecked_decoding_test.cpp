// The unchecked fast paths of entity decoding against the checked decoders they stand in for:
// single values, whole update records cut at every byte, and every entity of every real
// recording tick by tick. Results, errors, texts and reader positions must all be identical.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "support/demos.h"
#include "zentrel/entity/entity.h"
#include "zentrel/entity/field_decoder_unchecked.h"
#include "zentrel/entity/update_writer.h"
#include "zentrel/field_op_codes.h"
#include "zentrel/support_replay.h"

namespace {

using namespace zentrel::entity::entities;
using vesk_test::BitWriter;
using zentrel::DecodeLimits;
using zentrel::entity::field_decoder::Decoder;
using zentrel::entity::field_decoder::force_checked_decoding;
using zentrel::entity::quantized_float::QuantizedFloat;
using zentrel::entity::serializers::SerializerField;
using Kind = Decoder::Kind;

// Turns the test hook on for one scope.
struct CheckedOnly {
  // The constructor sets the hook and the destructor clears it, so fast decoding comes back when
  // the scope ends, including when a failed ASSERT returns from the test early.
  CheckedOnly() { force_checked_decoding(true); }
  ~CheckedOnly() { force_checked_decoding(false); }
};

// Byte-exact equality of two values (NaN payloads included).
bool same(const FieldValue& a, const FieldValue& b) {
  // Kinds are compared first, so the get_if on b below always finds the same alternative and can
  // be dereferenced.
  if (a.kind() != b.kind()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = *b.get_if<T>();
        // Sequence alternatives (those with view()) compare by length and then by raw element
        // bytes; the size-zero test keeps memcmp from being called on the data pointers of empty
        // sequences.
        if constexpr (requires { x.view(); }) {
          return x.size() == y.size() &&
                 (x.size() == 0 || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
        } else {
          // Scalars compare by object bytes, so 0.0f and -0.0f count as different and two NaNs
          // with the same payload count as equal, unlike with operator==.
          return std::memcmp(&x, &y, sizeof(T)) == 0;
        }
      },
      a.variant());
}

// Keys and values in entry order.
bool same(const FieldMap& a, const FieldMap& b) {
  // Equal sizes let both iterators advance in lockstep; the same keys stored in a different entry
  // order count as a mismatch.
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || !same(i->second, j->second)) return false;
  return true;
}

// make always receives a count clamped to 1..31, and then the raw fields are overwritten. The
// decoder can therefore see counts such as 0, 64 or -1 while the rest of its setup comes from a
// valid count. For bits 64, make gets 31 and bit_count ends up as 64.
QuantizedFloat raw_quantized(int32_t bits, int32_t flags) {
  QuantizedFloat q = QuantizedFloat::make(bits < 1 ? 1 : bits > 31 ? 31 : bits, -100.0f, 100.0f, 0);
  q.bit_count = bits;
  q.encode_flags = flags;
  return q;
}

// Every shape the unchecked path takes, with the edges of its bounds, and some it never takes.
std::vector<Decoder> decoders() {
  std::vector<Decoder> out;
  // One decoder for each plain kind, built from every enum value 0 .. kKindCount-1.
  for (size_t k = 0; k < Decoder::kKindCount; ++k) out.emplace_back(static_cast<Kind>(k));
  // All 16 flag values 0..15, on a wide range and on a narrow one.
  for (int32_t flags = 0; flags < 16; ++flags) {
    out.push_back(Decoder::quantized(QuantizedFloat::make(10, -4096.0f, 4096.0f, flags)));
    out.push_back(Decoder::quantized(QuantizedFloat::make(7, 0.0f, 1.0f, flags)));
  }
  // Counts at and beyond both ends of the 1..31 range, negative included, each with flags 7.
  for (int32_t bits : {0, 1, 31, 32, 63, 64, 65, -1}) out.push_back(Decoder::quantized(raw_quantized(bits, 7)));
  // Angle decoders take size_t counts, here from 0 up to one past 64.
  for (size_t bits : {0, 1, 8, 20, 32, 63, 64, 65}) {
    out.push_back(Decoder::qangle_pitch_yaw(bits));
    out.push_back(Decoder::qangle_bit_count(bits));
  }
  const Decoder inners[] = {Decoder(Kind::F32NoScale), Decoder(Kind::F32Coord), Decoder(Kind::F32Normal),
                            Decoder(Kind::F32SimulationTime), Decoder(Kind::Bool),
                            Decoder::quantized(QuantizedFloat::make(12, -1.0f, 1.0f, 1))};
  // Each vector kind over each inner decoder: 3 × 6 = 18 compound decoders.
  for (const Kind k : {Kind::Vector2, Kind::Vector3, Kind::Vector4})
    for (const Decoder& inner : inners) out.push_back(Decoder::vector(k, inner));
  out.push_back(Decoder::float_vec(3, Decoder(Kind::F32Coord)));
  return out;
}

// Random bytes with runs of set and clear bits, so that long varints and every flag occur.
std::vector<uint8_t> random_bytes(std::mt19937_64& rng, size_t n) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) {
    const uint64_t r = rng();
    // The low two bits of each draw choose the case: 0xFF with chance 1/4, 0x00 with chance 1/4,
    // otherwise bits 8..15 of the draw. The value never reuses the selector bits.
    b = (r & 3) == 0 ? 0xFF : (r & 3) == 1 ? 0x00 : static_cast<uint8_t>(r >> 8);
  }
  return out;
}

TEST(UncheckedDecoding, ValuesMatchTheCheckedDecoder) {
  // A fixed seed makes every failing round reproducible.
  std::mt19937_64 rng(25);
  zentrel::entity::field_decoder::FieldDecodeContext ctx;
  // The context carries the tick interval used by the simulation-time decoder.
  ctx.tick_interval = 1.0f / 64.0f;
  size_t compared = 0;
  for (const Decoder& d : decoders()) {
    SCOPED_TRACE(d.debug_string());
    for (int round = 0; round < 200; ++round) {
      const std::vector<uint8_t> bytes = random_bytes(rng, 40);
      // Starting 0..63 bits into the 320-bit buffer puts values at every byte and word alignment.
      const uint64_t start = rng() % 64;
      BitReader checked(bytes), fast(bytes);
      ASSERT_TRUE(checked.skip_bits(start).has_value());
      ASSERT_TRUE(fast.skip_bits(start).has_value());
      // The unchecked path does no bounds checks, so it is compared only when at least
      // unchecked_bits() remain. For example, start 63 leaves 257 bits.
      if (fast.remaining() < d.unchecked_bits()) continue;
      auto expected = d.decode(ctx, checked);
      // Once the unchecked bound is met, the test requires the checked decoder to succeed;
      // otherwise it prints the error text.
      ASSERT_TRUE(expected.has_value()) << expected.error().to_string();
      FieldValue slot(int32_t{7});  // another kind first, then the same kind again
      d.decode_unchecked(ctx, fast, slot);
      ASSERT_TRUE(same(slot, *expected));
      ASSERT_EQ(fast.position(), checked.position());
      // A second decode from a fresh reader at the same start writes into a slot that already
      // holds the expected kind, so reuse of a filled slot is checked too.
      BitReader again(bytes);
      ASSERT_TRUE(again.skip_bits(start).has_value());
      d.decode_unchecked(ctx, again, slot);
      ASSERT_TRUE(same(slot, *expected));
      ++compared;
    }
  }
  // Rounds skipped by the bound don't count, so this guards against a bound that skips nearly
  // everything.
  EXPECT_GT(compared, 10000u);
}

// Result of one path read: the error text (empty on success), the reader position, and the paths.
struct PathOutcome {
  std::string error;
  uint64_t position = 0;
  std::vector<FieldPath> paths;
};

template <class Read>
PathOutcome read_paths(Read read, std::span<const uint8_t> bytes, const DecodeLimits& limits) {
  PathOutcome out;
  BitReader reader(bytes);
  // Both readers share this signature: reader, output vector, limits.
  const auto r = read(reader, out.paths, limits);
  if (!r) {
    out.error = r.error().to_string();
    out.paths.clear();  // not to be used after a failure
  }
  // The position is taken after failures as well, so where each reader stops on error is compared
  // too.
  out.position = reader.position();
  return out;
}

// Operation codes drawn evenly over all 40 (rare ones included), each followed by a few random
// bits that the operation reads as its arguments, or by the next code; some finished, some cut.
TEST(UncheckedDecoding, FieldPathsMatchTheCheckedReader) {
  namespace fp = zentrel::entity::field_path;
  const auto codes = vesk_test::field_op_codes();
  std::mt19937_64 rng(1313);
  size_t errors = 0, successes = 0;
  for (int round = 0; round < 400; ++round) {
    DecodeLimits limits;
    // Every seventh round caps the path count at 0..5, so the limit error is reached.
    if (round % 7 == 0) limits.entity_field_paths = rng() % 6;
    BitWriter w;
    // Rounds with round % 5 == 4 are random bytes from the first bit.
    if (round % 5 == 4) {
      for (uint8_t b : random_bytes(rng, 48)) w.byte(b);
    } else {
      const size_t ops = 1 + rng() % 40;
      for (size_t i = 0; i < ops; ++i) {
        // Mostly the common operations, so paths grow deep enough to hit the depth limit.
        const size_t op = rng() % 3 == 0 ? rng() % fp::kFieldOpCount : std::vector<size_t>{0, 4, 8, 11, 29, 32, 37, 38}[rng() % 8];
        w.code(codes.at(op));
        // 0..23 random bits follow each code.
        const uint32_t extra = static_cast<uint32_t>(rng() % 24);
        w.bits(rng(), extra);
      }
      // Three rounds in four append the code of leaf 39; the others let the stream run into the
      // random tail.
      if (rng() % 4) w.code(codes.at(39));
      // A 128-bit random tail lets the last operations read arguments before the cuts begin.
      w.bits(rng(), 64).bits(rng(), 64);
    }
    const std::vector<uint8_t>& bytes = w.data();
    // Every prefix length from 0 to the full buffer, so each operation is seen whole and also cut
    // mid-code or mid-argument.
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
      const std::span<const uint8_t> part(bytes.data(), cut);
      const auto fast = read_paths(fp::read_field_paths_with_limits, part, limits);
      const auto checked = read_paths(fp::read_field_paths_checked, part, limits);
      ASSERT_EQ(fast.error, checked.error) << "round " << round << " cut " << cut;
      ASSERT_EQ(fast.position, checked.position) << "round " << round << " cut " << cut;
      ASSERT_EQ(fast.paths, checked.paths) << "round " << round << " cut " << cut;
      (fast.error.empty() ? successes : errors)++;
    }
  }
  // Both outcomes must occur often, or the comparison would say little about one of the two paths.
  EXPECT_GT(errors, 1000u);
  EXPECT_GT(successes, 1000u);
}

// One float32 field per entry of decoders(), named m_f0, m_f1, … in order, so field n decodes with
// the nth decoder.
Serializer mixed_serializer() {
  std::vector<zentrel::entity::serializers::SharedField> fields;
  size_t n = 0;
  for (const Decoder& d : decoders())
    fields.push_back(SerializerField::make("m_f" + std::to_string(n++), "float32", {d, std::nullopt}));
  return Serializer("Mixed", std::move(fields));
}

struct Outcome {
  std::string error;
  uint64_t position = 0;
  Entity entity;
};

// Each call copies base, so the fast and checked runs start from identical fields. The error text
// and position are kept on failure, and the fields are compared even then. Both paths must
// therefore leave the same partial state.
Outcome apply(const Entity& base, std::span<const uint8_t> bytes, const Serializer& s, bool checked_only) {
  auto ctx = zentrel::entity::field_decoder::FieldDecodeContext::with_limits(DecodeLimits{}, 1.0f / 64.0f);
  // The per-context flag picks the checked path here, rather than the global hook.
  ctx.checked_only = checked_only;
  std::vector<FieldPath> paths;
  Outcome out{{}, 0, base};
  BitReader reader(bytes);
  const auto r = out.entity.apply_update(reader, s, ctx, paths);
  if (!r) out.error = r.error().to_string();
  out.position = reader.position();
  return out;
}

// Whole records, fast and checked, cut at every byte: the same values stored, the same error
// text at the same place, the same reader position.
TEST(UncheckedDecoding, UpdatesCutAtEveryByteMatchTheCheckedPath) {
  const Serializer s = mixed_serializer();
  std::mt19937_64 rng(2525);
  // Two values already present (a float at key 0, a uint64 at key 3) make updates overwrite stored
  // fields and change a field's kind.
  Entity base = Entity::make(zentrel::entity::class_info::make_shared_text("Mixed"), {1, 1}, 1);
  base.fields.insert_or_assign(FieldKey{0}, FieldValue(1.5f));
  base.fields.insert_or_assign(FieldKey{3}, FieldValue(uint64_t{3}));
  size_t errors = 0, successes = 0;
  for (int round = 0; round < 60; ++round) {
    BitWriter w;
    // Two rounds in three begin with valid paths for 1..field_count fields followed by random
    // values; every third round is random from its first bit.
    if (round % 3 != 2) {
      vesk_test::first_paths(w, 1 + rng() % s.field_count());
      for (uint8_t b : random_bytes(rng, 400)) w.byte(b);
    } else {
      for (uint8_t b : random_bytes(rng, 64)) w.byte(b);  // random paths too
    }
    const std::vector<uint8_t>& bytes = w.data();
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
      const std::span<const uint8_t> part(bytes.data(), cut);
      const Outcome fast = apply(base, part, s, false);
      const Outcome checked = apply(base, part, s, true);
      ASSERT_EQ(fast.error, checked.error) << "round " << round << " cut " << cut;
      ASSERT_EQ(fast.position, checked.position) << "round " << round << " cut " << cut;
      ASSERT_TRUE(same(fast.entity.fields, checked.entity.fields)) << "round " << round << " cut " << cut;
      (fast.error.empty() ? successes : errors)++;
    }
  }
  EXPECT_GT(errors, 100u);
  EXPECT_GT(successes, 10u);
}

// FNV-1a over every live entity's identity and fields.
struct Digest {
  uint64_t h = 0xcbf29ce484222325ull;
  void add(const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001b3ull;
  }
  template <class T>
  void add(const T& v) {
    // Hashes the object bytes of v, so the digest tells values apart exactly as the byte
    // comparison in same() does.
    add(&v, sizeof v);
  }
};

uint64_t digest(const EntityContainer& entities) {
  Digest d;
  for (const auto& slot : entities.slots()) {
    // An empty slot still adds a byte, so the positions of the live entities within the slots
    // affect the digest.
    if (!slot) {
      d.add(uint8_t{0});
      continue;
    }
    d.add(slot->id.index), d.add(slot->id.serial), d.add(slot->class_id), d.add(slot->active);
    for (const auto& [key, value] : slot->fields) {
      d.add(key), d.add(value.kind());
      std::visit(
          [&](const auto& x) {
            // Sequences add their length before their bytes, so "ab" followed by "" hashes
            // differently from "a" followed by "b".
            if constexpr (requires { x.view(); }) {
              d.add(x.size());
              if (x.size()) d.add(x.data(), x.size() * sizeof(x[0]));
            } else {
              d.add(x);
            }
          },
          value.variant());
    }
  }
  return d.h;
}

// Runs the whole recording once and records one digest per callback from run. On failure, the
// digests gathered so far are still returned and the error text is left in error.
std::vector<uint64_t> tick_digests(std::span<const uint8_t> bytes, std::string& error) {
  zentrel::playback::ParserState state;
  vesk_test::Replay replay(state);
  std::vector<uint64_t> out;
  const auto r = replay.run(bytes, [&] { out.push_back(digest(state.entities)); });
  if (!r) error = r.error().to_string();
  return out;
}

TEST(UncheckedDecoding, EveryRecordingHasTheCheckedPathsEntitiesAtEveryTick) {
  VESK_REQUIRE_DEMOS();
  for (const auto& path : vesk_test::demo_files()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = vesk_test::read_file(path);
    std::string fast_error, checked_error;
    const auto fast = tick_digests(bytes, fast_error);
    std::vector<uint64_t> checked;
    {
      // The checked run stays inside this scope, so the hook is cleared before the next file's
      // fast run.
      CheckedOnly hook;
      checked = tick_digests(bytes, checked_error);
    }
    EXPECT_EQ(fast_error, checked_error);
    // More than 10 digests is required, so a recording that stops almost at once can't pass as a
    // match.
    EXPECT_GT(fast.size(), 10u);
    EXPECT_EQ(fast, checked);
  }
}

}  // namespace
