// The update loop's path lookup (one pass for field and key, resuming from the previous path's
// parent level when only the last component changed) against find_field_path and key(), and whole
// updates over nested serializers through it against the checked path.
#include "zentrel/entity/field_path_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "zentrel/entity/entity.h"
#include "zentrel/entity/update_writer.h"
#include "zentrel/field_op_codes.h"

namespace {

using namespace zentrel::entity::serializers;
using vesk_test::BitWriter;
using zentrel::DecodeLimits;
using zentrel::entity::entities::Entity;
using zentrel::entity::entities::FieldMap;
using zentrel::entity::field_decoder::FieldDecoderConfig;
using zentrel::entity::field_path::FieldKey;
using zentrel::entity::field_path::FieldPath;
using zentrel::entity::field_value::FieldValue;
using zentrel::io::bitreader::BitReader;

// Nested class serializers, a growable vector of values and of serializers, fixed arrays (one
// wider than a byte, so that keys take the wide form), a forward reference and an empty array.
SerializerContainer nested_container() {
  FlattenedSerializer f;
  auto sym = [&](const std::string& s) {
    for (size_t i = 0; i < f.symbols.size(); ++i)
      if (f.symbols[i] == s) return static_cast<int32_t>(i);
    f.symbols.push_back(s);
    return static_cast<int32_t>(f.symbols.size() - 1);
  };
  auto field = [&](const std::string& type, const std::string& name, std::optional<std::string> nested = {}) {
    FlattenedFieldDefinition d;
    d.var_type_sym = sym(type);
    d.var_name_sym = sym(name);
    if (nested) d.field_serializer_name_sym = sym(*nested);
    f.fields.push_back(d);
    return static_cast<int32_t>(f.fields.size() - 1);
  };
  auto serializer = [&](const std::string& name, std::vector<int32_t> fields) {
    f.serializers.push_back({sym(name), std::move(fields)});
  };
  serializer("Deep", {field("int32", "d"), field("float32", "e")});
  serializer("Inner", {field("int32", "x"), field("float32", "y"), field("Deep*", "deep", "Deep"),
                       field("int32[300]", "wide")});
  serializer("Outer", {field("int32", "a"), field("Inner*", "inner", "Inner"),
                       field("CNetworkUtlVectorBase< int32 >", "vec"),
                       field("CUtlVectorEmbeddedNetworkVar< Inner >", "vecs", "Inner"),
                       field("int32[3]", "arr"), field("Later*", "later", "Later"),
                       field("int32[0]", "zero"), field("uint64", "b")});
  serializer("Later", {field("int32", "z")});
  auto r = SerializerContainer::build(std::move(f), FieldDecoderConfig{}, DecodeLimits{});
  EXPECT_TRUE(r.has_value()) << r.error().to_string();
  return r.has_value() ? std::move(*r) : SerializerContainer();
}

// Mostly operations that keep or extend the path (the lookup's resumed case), with small random
// arguments, some rare ones, then the finishing operation.
void write_paths(BitWriter& w, std::mt19937_64& rng) {
  namespace fp = zentrel::entity::field_path;
  static const auto codes = vesk_test::field_op_codes();
  static const std::vector<size_t> common = {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 7, 11, 14, 29, 29, 31, 37};
  const size_t ops = 1 + rng() % 30;
  for (size_t i = 0; i < ops; ++i) {
    const size_t op = rng() % 8 == 0 ? rng() % (fp::kFieldOpCount - 1) : common[rng() % common.size()];
    w.code(codes.at(op));
    w.bits(rng() & 0x0F0F0F0F, static_cast<uint32_t>(rng() % 12));
  }
  w.code(codes.at(39));
}

TEST(FieldPathLookup, MatchesTheWalkAndTheKeyOnEveryListedPath) {
  const SerializerContainer c = nested_container();
  const Serializer& outer = *c.get("Outer");
  std::mt19937_64 rng(4242);
  size_t resumed = 0, resumed_out = 0, wide = 0, out_of_range = 0;
  for (int round = 0; round < 10000; ++round) {
    BitWriter w;
    write_paths(w, rng);
    w.bits(rng(), 64).bits(rng(), 64);
    BitReader reader(w.data());
    std::vector<FieldPath> paths;
    if (!zentrel::entity::field_path::read_field_paths_with_limits(reader, paths, DecodeLimits{})) continue;
    UpdatePathLookup lookup(outer);
    FieldPath before = FieldPath::start();
    for (const FieldPath& path : paths) {
      // The hint itself: a marked path has the length and the leading components of the path
      // listed before it (the start path for the first).
      if (path.only_last_changed()) {
        ASSERT_EQ(path.last(), before.last()) << "round " << round;
        for (size_t i = 0; i < path.last(); ++i)
          ASSERT_EQ(path.component(i), before.component(i)) << "round " << round;
      }
      before = path;
      const SerializerField* expected = find_field_path(outer, path);
      const FieldAndKey got = lookup(path);
      ASSERT_EQ(got.field, expected) << "round " << round << " key " << path.key();
      const bool resumes = path.only_last_changed() && path.last() > 0;
      if (resumes) ++resumed;
      if (!expected) {
        ++out_of_range;
        if (resumes) ++resumed_out;
        break;  // the update stops at the first path out of range
      }
      ASSERT_EQ(got.key, path.key()) << "round " << round;
      if (got.key >> 63) ++wide;
    }
  }
  EXPECT_GT(resumed, 1000u);
  EXPECT_GT(resumed_out, 20u);
  EXPECT_GT(wide, 200u);
  EXPECT_GT(out_of_range, 1000u);
}

// Keys and values in entry order, byte for byte.
bool same(const FieldMap& a, const FieldMap& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.kind() != j->second.kind()) return false;
    const bool equal = std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          const T& y = *j->second.get_if<T>();
          if constexpr (requires { x.view(); }) {
            return x.size() == y.size() &&
                   (x.size() == 0 || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
          } else {
            return std::memcmp(&x, &y, sizeof(T)) == 0;
          }
        },
        i->second.variant());
    if (!equal) return false;
  }
  return true;
}

struct Outcome {
  std::string error;
  uint64_t position = 0;
  Entity entity;
};

Outcome apply(std::span<const uint8_t> bytes, const Serializer& s, bool checked_only) {
  auto ctx = zentrel::entity::field_decoder::FieldDecodeContext::with_limits(DecodeLimits{}, 1.0f / 64.0f);
  ctx.checked_only = checked_only;
  std::vector<FieldPath> paths;
  Outcome out{{}, 0, Entity::make(zentrel::entity::class_info::make_shared_text("Outer"), {1, 1}, 1)};
  out.entity.fields.insert_or_assign(FieldKey{0}, FieldValue(int32_t{5}));
  BitReader reader(bytes);
  const auto r = out.entity.apply_update(reader, s, ctx, paths);
  if (!r) out.error = r.error().to_string();
  out.position = reader.position();
  return out;
}

// Whole records over the nested serializers, fast and checked, cut at every byte: the same
// values under the same keys, the same error at the same place, the same reader position.
TEST(FieldPathLookup, NestedUpdatesCutAtEveryByteMatchTheCheckedPath) {
  const SerializerContainer c = nested_container();
  const Serializer& outer = *c.get("Outer");
  std::mt19937_64 rng(777);
  size_t errors = 0, successes = 0;
  for (int round = 0; round < 150; ++round) {
    BitWriter w;
    write_paths(w, rng);
    for (int i = 0; i < 40; ++i) w.byte(static_cast<uint8_t>(rng()));
    const std::vector<uint8_t>& bytes = w.data();
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
      const std::span<const uint8_t> part(bytes.data(), cut);
      const Outcome fast = apply(part, outer, false);
      const Outcome checked = apply(part, outer, true);
      ASSERT_EQ(fast.error, checked.error) << "round " << round << " cut " << cut;
      ASSERT_EQ(fast.position, checked.position) << "round " << round << " cut " << cut;
      ASSERT_TRUE(same(fast.entity.fields, checked.entity.fields)) << "round " << round << " cut " << cut;
      (fast.error.empty() ? successes : errors)++;
    }
  }
  EXPECT_GT(errors, 100u);
  EXPECT_GT(successes, 100u);
}

// Marked paths (only the last component changed since the path before) resume from the kept
// level: the key stays wide after a wide component before the last, turns wide and back with the
// last one, and a mark after a path of one component walks from the top.
TEST(FieldPathLookup, ResumedPathsKeepTheirKeysWhereverTheWideComponentSits) {
  const SerializerContainer c = nested_container();
  const Serializer& outer = *c.get("Outer");
  struct Listed {
    std::vector<uint32_t> components;
    bool marked;
  };
  const std::vector<std::vector<Listed>> lists = {
      // vecs[300].wide[k]: a wide component before the last.
      {{{3, 300, 0}, false}, {{3, 300, 1}, true}, {{3, 300, 3}, true},
       {{3, 300, 3, 5}, false}, {{3, 300, 3, 6}, true}, {{3, 300, 3, 299}, true},
       {{3, 300, 3, 300}, true}},
      // inner.wide[k]: the last component turns wide and narrow again.
      {{{1, 3, 7}, false}, {{1, 3, 256}, true}, {{1, 3, 255}, true}, {{1, 3, 299}, true},
       {{1, 3, 0}, true}},
      // Marks after one-component paths, then a resumed path out of range.
      {{{1}, true}, {{2}, true}, {{1, 0}, false}, {{1, 1}, true}, {{1, 4}, true}},
      {{{0}, false}, {{4}, true}, {{4, 2}, false}, {{4, 0}, true}, {{4, 3}, true}},
  };
  for (size_t l = 0; l < lists.size(); ++l) {
    UpdatePathLookup lookup(outer);
    for (size_t i = 0; i < lists[l].size(); ++i) {
      FieldPath path = FieldPath::of(lists[l][i].components);
      path.set_only_last_changed(lists[l][i].marked);
      const SerializerField* expected = find_field_path(outer, path);
      const FieldAndKey got = lookup(path);
      ASSERT_EQ(got.field, expected) << "list " << l << " path " << i;
      if (!expected) {
        EXPECT_EQ(i + 1, lists[l].size()) << "list " << l << ": only the last path is out of range";
        break;
      }
      EXPECT_EQ(got.key, path.key()) << "list " << l << " path " << i;
    }
  }
}

}  // namespace
