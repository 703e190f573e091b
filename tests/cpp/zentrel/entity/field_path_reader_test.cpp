// read_field_paths_into writes over a list kept from earlier updates: whatever that list holds and
// however long it is, the paths, errors and reader positions are the checked reader's, and the
// path limit fails at the same path whether it falls before, at or past the list's end.
#include "zentrel/entity/field_path_reader.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <span>
#include <random>
#include <string>
#include <vector>

#include "zentrel/bit_writer.h"
#include "zentrel/field_op_codes.h"

namespace zentrel::entity::field_path {
namespace {

struct Read {
  std::string error;
  uint64_t position = 0;
  std::vector<FieldPath> paths;
};

// Reads `part` with the checked reader and into the kept `list` with read_field_paths_into; the
// caller compares the two. The fast read's paths are the first `count` elements of the list.
struct Reads {
  Read checked;
  Read fast;
  std::optional<size_t> count;  // none when the fast read failed
};

Reads read_both(std::span<const uint8_t> part, std::vector<FieldPath>& list, const DecodeLimits& limits) {
  Reads out;
  io::bitreader::BitReader a(part);
  if (auto r = read_field_paths_checked(a, out.checked.paths, limits); !r) {
    out.checked.error = r.error().to_string();
    out.checked.paths.clear();
  }
  out.checked.position = a.position();
  io::bitreader::BitReader b(part);
  const auto r = read_field_paths_into(b, list, limits);
  out.fast.position = b.position();
  if (!r) {
    out.fast.error = r.error().to_string();
  } else if (*r <= list.size()) {
    out.count = *r;
    out.fast.paths.assign(list.begin(), list.begin() + static_cast<ptrdiff_t>(*r));
  } else {
    out.fast.error = "count " + std::to_string(*r) + " past the list's end";
  }
  return out;
}

bool limited(const Read& read) { return read.error.find("entity field paths") != std::string::npos; }

TEST(FieldPathReader, ListWrittenOverMatchesTheCheckedReader) {
  const auto codes = vesk_test::field_op_codes();
  std::mt19937_64 rng(99);
  std::vector<FieldPath> list;  // kept across every read, as the update loop keeps it
  size_t limits_hit = 0, grown = 0, successes = 0;
  for (int round = 0; round < 3000; ++round) {
    DecodeLimits limits;
    if (round % 3 == 0) limits.entity_field_paths = rng() % 12;
    // Left-over elements: sometimes cut back, so that the list's end falls anywhere.
    if (round % 4 == 0) list.resize(rng() % 12, FieldPath::of(std::vector<uint32_t>{7, 7, 7}));
    vesk_test::BitWriter w;
    const size_t ops = rng() % 40;
    for (size_t i = 0; i < ops; ++i) {
      w.code(codes.at(rng() % 2 ? 0 : rng() % (kFieldOpCount - 1)));
      w.bits(rng(), static_cast<uint32_t>(rng() % 16));
    }
    if (rng() % 8) w.code(codes.at(39));
    w.bits(rng(), 64);
    const std::vector<uint8_t>& bytes = w.data();
    const size_t cut = rng() % (bytes.size() + 1);
    const std::span<const uint8_t> part(bytes.data(), cut);

    const size_t before = list.size();
    const Reads got = read_both(part, list, limits);
    if (limited(got.fast)) ++limits_hit;
    if (got.count) ++successes;
    ASSERT_GE(list.size(), before);  // never shrinks
    if (list.size() > before) ++grown;
    ASSERT_EQ(got.fast.error, got.checked.error) << "round " << round;
    ASSERT_EQ(got.fast.position, got.checked.position) << "round " << round;
    ASSERT_EQ(got.fast.paths, got.checked.paths) << "round " << round;
  }
  EXPECT_GT(limits_hit, 100u);
  EXPECT_GT(grown, 20u);
  EXPECT_GT(successes, 300u);
}

// Long updates, whose operations mostly run in the stretch far from the data's end: the list's end,
// the path limit and the cut fall anywhere inside that stretch, the plus operations come in long
// runs and the component deltas of the non-topological operation take one varint group or more.
TEST(FieldPathReader, LongUpdatesMatchTheCheckedReaderWhereverTheListEnds) {
  const auto codes = vesk_test::field_op_codes();
  // Mostly plus operations; pushes, a pop and the non-topological forms with random arguments.
  constexpr size_t kOps[] = {0, 0, 0, 0, 0, 1, 1, 2, 3, 4, 7, 8, 11, 29, 31, 36, 36, 37, 38};
  std::mt19937_64 rng(2512);
  std::vector<FieldPath> list;
  size_t limits_hit = 0, long_reads = 0;
  for (int round = 0; round < 600; ++round) {
    DecodeLimits limits;
    const size_t ops = 100 + rng() % 700;
    if (round % 3 == 0) limits.entity_field_paths = rng() % (ops + 20);
    if (round % 2 == 0) list.resize(rng() % 300, FieldPath::of(std::vector<uint32_t>{3, 3}));
    vesk_test::BitWriter w;
    size_t last = 0;  // the path's last index, so that every operation is valid where it stands
    for (size_t i = 0; i < ops; ++i) {
      const size_t op = kOps[rng() % std::size(kOps)];
      const bool pushes = op == 7 || op == 8 || op == 11;
      if ((pushes && last == FieldPath::kMaxComponents - 1) || (op == 37 && last == 0)) continue;
      w.code(codes.at(op));
      if (op == 4 || op == 8) w.bit(true).bits(rng(), 2);  // a field-path varint of 3 bits
      if (op == 11) w.bits(rng(), 6);
      if (op == 31) w.bits(rng(), 3);
      for (size_t c = 0; (op == 36 || op == 38) && c <= last; ++c) {
        const bool flagged = rng() % 2;
        w.bit(flagged);
        if (!flagged) continue;
        if (op == 38) w.bits(rng(), 4);
        else w.varint(rng() % 4 ? rng() % 128 : rng() % (uint64_t{1} << 32));  // 1 to 5 groups
      }
      if (pushes) ++last;
      if (op == 29 || op == 31) last = 0;
    }
    w.code(codes.at(39));
    w.bits(rng(), 64);
    const std::vector<uint8_t>& bytes = w.data();
    const size_t cut = round % 4 == 0 ? rng() % (bytes.size() + 1) : bytes.size();
    const std::span<const uint8_t> part(bytes.data(), cut);

    const Reads got = read_both(part, list, limits);
    if (limited(got.fast)) ++limits_hit;
    if (got.count && *got.count >= 100) ++long_reads;
    ASSERT_EQ(got.fast.error, got.checked.error) << "round " << round;
    ASSERT_EQ(got.fast.position, got.checked.position) << "round " << round;
    ASSERT_EQ(got.fast.paths, got.checked.paths) << "round " << round;
  }
  EXPECT_GT(limits_hit, 50u);
  EXPECT_GT(long_reads, 100u);
}

}  // namespace
}  // namespace zentrel::entity::field_path
