// read_field_paths_into writes over a list kept from earlier updates: whatever that list holds and
// however long it is, the paths, errors and reader positions are the checked reader's, and the
// path limit fails at the same path whether it falls before, at or past the list's end.
#include "zentrel/entity/field_path_reader.h"

#include <gtest/gtest.h>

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

TEST(FieldPathReader, ListWrittenOverMatchesTheCheckedReader) {
  const auto codes = vesk_test::field_op_codes();
  std::mt19937_64 rng(99);
  std::vector<FieldPath> list;  // kept across every read, as the update loop keeps it
  size_t limited = 0, grown = 0, successes = 0;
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

    Read checked;
    io::bitreader::BitReader a(part);
    if (auto r = read_field_paths_checked(a, checked.paths, limits); !r) checked.error = r.error().to_string();
    checked.position = a.position();

    const size_t before = list.size();
    Read fast;
    io::bitreader::BitReader b(part);
    const auto r = read_field_paths_into(b, list, limits);
    fast.position = b.position();
    if (!r) {
      fast.error = r.error().to_string();
      if (fast.error.find("entity field paths") != std::string::npos) ++limited;
    } else {
      ASSERT_LE(*r, list.size());
      fast.paths.assign(list.begin(), list.begin() + static_cast<ptrdiff_t>(*r));
      ++successes;
    }
    ASSERT_GE(list.size(), before);  // never shrinks
    if (list.size() > before) ++grown;
    if (!checked.error.empty()) checked.paths.clear();
    ASSERT_EQ(fast.error, checked.error) << "round " << round;
    ASSERT_EQ(fast.position, checked.position) << "round " << round;
    ASSERT_EQ(fast.paths, checked.paths) << "round " << round;
  }
  EXPECT_GT(limited, 100u);
  EXPECT_GT(grown, 20u);
  EXPECT_GT(successes, 300u);
}

}  // namespace
}  // namespace zentrel::entity::field_path
