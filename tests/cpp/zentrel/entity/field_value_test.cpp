/*
 * Tests the FieldValue tagged value: its kind, its variant index and its place in one_of_each must
 * agree, and equality must hold only between equal values of one kind. Copy, move, self-assignment
 * and set are checked across every pair of kinds. Copies of the byte and float-vector kinds must
 * get buffers of their own.
 */
#include "zentrel/entity/field_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace {

namespace fv = zentrel::entity::field_value;
using fv::FieldValue;
using Kind = FieldValue::Kind;

fv::Bytes bytes(std::vector<uint8_t> b) { return fv::Bytes(std::span<const uint8_t>(b)); }
fv::F32Vec floats(std::vector<float> f) { return fv::F32Vec(std::span<const float>(f)); }

// One value of every kind, in kind order, with the owning kinds non-empty.
std::vector<FieldValue> one_of_each() {
  // The order follows Kind, so the test can expect kind index i at position i.
  std::vector<FieldValue> v;
  v.emplace_back(true);
  v.emplace_back(int32_t{-5});
  v.emplace_back(int64_t{-1} << 40);
  v.emplace_back(uint32_t{7});
  v.emplace_back(uint64_t{1} << 63);
  v.emplace_back(1.5f);
  v.emplace_back(bytes({1, 2, 3}));
  v.emplace_back(fv::Vector2{1, 2});
  v.emplace_back(fv::Vector3{1, 2, 3});
  v.emplace_back(fv::Vector4{1, 2, 3, 4});
  v.emplace_back(floats({0.5f, -0.25f}));
  v.emplace_back(fv::QAngle{10, 20, 30});
  return v;
}

TEST(FieldValue, KindsAccessAndVariantAgree) {
  // FieldValue must fit in 24 bytes.
  static_assert(sizeof(FieldValue) <= 24);
  const std::vector<FieldValue> all = one_of_each();
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(static_cast<size_t>(all[i].kind()), i);
    EXPECT_EQ(all[i].variant().index(), i);
    // Each value equals itself and no other, so values of different kinds never compare equal.
    for (size_t j = 0; j < all.size(); ++j) EXPECT_EQ(all[i] == all[j], i == j) << i << " " << j;
  }
  // A default-constructed value is the Bool false.
  EXPECT_EQ(FieldValue().kind(), Kind::Bool);
  EXPECT_EQ(*FieldValue().get_if<bool>(), false);
  EXPECT_TRUE(all[2].is<int64_t>());
  EXPECT_FALSE(all[2].is<uint64_t>());
  EXPECT_EQ(all[2].get_if<uint64_t>(), nullptr);
  EXPECT_EQ(*all[2].get_if<int64_t>(), int64_t{-1} << 40);
  EXPECT_EQ(std::get<fv::Bytes>(all[6].variant()), bytes({1, 2, 3}));
  EXPECT_EQ(std::get<fv::QAngle>(all[11].variant()), (fv::QAngle{10, 20, 30}));
  // Floats compare as numbers.
  EXPECT_FALSE(FieldValue(NAN) == FieldValue(NAN));
  EXPECT_TRUE(FieldValue(0.0f) == FieldValue(-0.0f));
}

// Every kind copied, moved and assigned over every kind (the sanitizers catch leaks and double
// frees of the heap-owning kinds).
TEST(FieldValue, CopyMoveAssignAcrossKinds) {
  const std::vector<FieldValue> all = one_of_each();
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    FieldValue copy(all[i]);
    EXPECT_EQ(copy, all[i]);
    FieldValue moved(std::move(copy));
    EXPECT_EQ(moved, all[i]);
    // Only the kind of the moved-from value is checked, not its contents.
    EXPECT_EQ(copy.kind(), all[i].kind());  // a moved-from value keeps its kind
    for (size_t j = 0; j < all.size(); ++j) {
      FieldValue target(all[j]);
      target = all[i];
      EXPECT_EQ(target, all[i]);
      FieldValue source(all[i]);
      FieldValue target2(all[j]);
      target2 = std::move(source);
      EXPECT_EQ(target2, all[i]);
      FieldValue& alias = target2;
      target2 = alias;  // self-assignment keeps the value
      EXPECT_EQ(target2, all[i]);
      target2 = std::move(alias);
      EXPECT_EQ(target2, all[i]);
    }
    // A copy owns its own buffer.
    const FieldValue deep(all[i]);
    // A distinct data pointer shows that the copy does not share the source's buffer.
    if (const fv::Bytes* b = all[i].get_if<fv::Bytes>()) {
      EXPECT_NE(deep.get_if<fv::Bytes>()->data(), b->data());
    }
    if (const fv::F32Vec* f = all[i].get_if<fv::F32Vec>()) {
      EXPECT_NE(deep.get_if<fv::F32Vec>()->data(), f->data());
    }
  }
}

TEST(FieldValue, SetReplacesInPlaceOrChangesKind) {
  FieldValue v(bytes({9, 9}));
  // Going from Bytes to int32_t changes the kind; the next set keeps int32_t and replaces only the
  // number.
  v.set(int32_t{4});
  EXPECT_EQ(v, FieldValue(int32_t{4}));
  v.set(int32_t{5});
  EXPECT_EQ(v, FieldValue(int32_t{5}));
  v.set(fv::Vector3{1, 2, 3});
  EXPECT_EQ(v, FieldValue(fv::Vector3{1, 2, 3}));
  v = FieldValue(floats({1, 2, 3}));
  v.set(1.0f);
  EXPECT_EQ(v, FieldValue(1.0f));
}

}  // namespace
