/*
 * Tests ClassInfo::build, which turns a list of class entries into tables looked up by network
 * class id and by name, and SerializerBindings, which pairs those classes with serializers by
 * name. build rejects bad lists with exact error texts, sizes its id table to the largest id plus
 * one and derives the bit width of class ids. Copies share the built tables, and a moved-from
 * ClassInfo answers as empty.
 */
#include "zentrel/entity/class_info.h"

#include <gtest/gtest.h>

#include <optional>

#include "zentrel/entity/serializer_bindings.h"

namespace {

using namespace zentrel::entity::class_info;
using zentrel::DecodeLimits;
using zentrel::entity::serializer_bindings::SerializerBindings;
using zentrel::entity::serializers::Serializer;
using zentrel::entity::serializers::SerializerContainer;

std::vector<ClassEntry> classes(std::initializer_list<std::pair<int32_t, const char*>> list) {
  std::vector<ClassEntry> out;
  // Every entry gets the same table text, a shared name text and its id.
  for (const auto& [id, name] : list) out.push_back({"table", make_shared_text(name), id});
  return out;
}

TEST(ClassInfo, InvalidClassListsFailWithTheirTexts) {
  struct Case {
    const char* name;
    std::vector<ClassEntry> entries;
    const char* error;
  };
  std::vector<ClassEntry> too_many;
  // 65537 entries whose ids wrap at 65536, so id 0 repeats, yet the expected error is the count
  // limit: build checks the count before duplicates.
  for (int32_t i = 0; i < 65537; ++i) too_many.push_back({"", make_shared_text(std::to_string(i)), i % 65536});
  const Case cases[] = {
      {"negative id", classes({{0, "A"}, {-1, "B"}}), "parse error: negative network class ID -1"},
      {"id above the limit", classes({{65536, "A"}}), "network class ID exceeds decode limit: 65536 > 65535"},
      {"duplicate id", classes({{4, "A"}, {5, "B"}, {4, "C"}}),
       "parse error: duplicate network class ID 4 at indices 0 and 2"},
      {"duplicate name", classes({{4, "A"}, {7, "A"}}),
       "parse error: duplicate network class name 'A' for IDs 4 and 7"},
      {"two unnamed", {{"", nullptr, 1}, {"", nullptr, 2}},
       "parse error: duplicate network class name '' for IDs 1 and 2"},
      {"too many", too_many, "network classes exceeds decode limit: 65537 > 65536"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = ClassInfo::build(c.entries, DecodeLimits{});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.error);
  }
}

TEST(ClassInfo, IndexesAndIdWidth) {
  struct Case {
    std::vector<ClassEntry> entries;
    size_t by_id_size;
    uint32_t bits;
  };
  // by_id_size is the largest id plus one, and the bit width covers the largest id with at least
  // one bit: 7 needs 3 bits, 8 needs 4 and 65535 needs 16.
  const Case cases[] = {
      {{}, 0, 1},
      {classes({{0, "A"}}), 1, 1},
      {classes({{1, "A"}}), 2, 1},
      {classes({{0, "A"}, {3, "B"}, {7, "C"}}), 8, 3},
      {classes({{8, "A"}}), 9, 4},
      {classes({{65535, "A"}}), 65536, 16},
  };
  for (const auto& c : cases) {
    const auto r = ClassInfo::build(c.entries, DecodeLimits{});
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(r->by_id_size(), c.by_id_size);
    EXPECT_EQ(r->class_id_bits(), c.bits);
  }
  const auto info = *ClassInfo::build(classes({{0, "A"}, {3, "B"}, {7, "C"}}), DecodeLimits{});
  EXPECT_EQ(*info.by_id(3)->network_name, "B");
  EXPECT_EQ(info.by_id(2), nullptr);
  EXPECT_EQ(info.by_id(8), nullptr);
  EXPECT_EQ(info.by_id(-1), nullptr);
  EXPECT_EQ(info.id_of("C"), 7);
  EXPECT_EQ(info.id_of("D"), std::nullopt);
  std::vector<ClassEntry> many;
  // Ids 0..65535 sit exactly at both the id and the count limit and still build.
  for (int32_t i = 0; i < 65536; ++i) many.push_back({"", make_shared_text(std::to_string(i)), i});
  EXPECT_TRUE(ClassInfo::build(std::move(many), DecodeLimits{}).has_value());
  const ClassInfo fresh;
  EXPECT_EQ(fresh.class_id_bits(), 1u);
  // A default ClassInfo has a token different from any built one.
  EXPECT_NE(fresh.token(), info.token());
}

// Copies share the built tables, whose name index views the entries' names: a copy must keep
// answering after the original is gone, and a moved-from table is empty.
TEST(ClassInfo, CopiesOutliveTheOriginal) {
  std::optional<ClassInfo> original = *ClassInfo::build(classes({{2, "CCitadelPlayerPawn"}, {5, "B"}}), DecodeLimits{});
  const ClassInfo copy = *original;
  original.reset();
  EXPECT_EQ(copy.id_of("CCitadelPlayerPawn"), 2);
  EXPECT_EQ(*copy.by_id(5)->network_name, "B");
  EXPECT_EQ(copy.entries().size(), 2u);

  ClassInfo source = copy;
  const ClassInfo moved = std::move(source);
  EXPECT_EQ(moved.id_of("B"), 5);
  EXPECT_EQ(moved.token(), copy.token());
  EXPECT_TRUE(source.entries().empty());  // NOLINT(bugprone-use-after-move): stays usable
  EXPECT_EQ(source.by_id(5), nullptr);
  EXPECT_EQ(source.id_of("B"), std::nullopt);
}

TEST(SerializerBindings, RefreshRebuildsOnlyAfterAnInstall) {
  const auto a = std::make_shared<const Serializer>("A", std::vector<zentrel::entity::serializers::SharedField>{});
  SerializerContainer::Map map;
  map["A"] = a;
  const SerializerContainer serializers(map);
  const auto info = *ClassInfo::build(classes({{2, "A"}, {5, "B"}}), DecodeLimits{});

  SerializerBindings b;
  b.refresh(info, serializers);
  // The bindings hold one slot per id up to the largest id, 5, which makes 6 slots.
  ASSERT_EQ(b.bindings().size(), 6u);
  ASSERT_NE(b.get(2), nullptr);
  EXPECT_EQ(b.get(2)->serializer, a);
  // The binding holds the class's own name text rather than a copy of it.
  EXPECT_EQ(b.get(2)->class_name, info.by_id(2)->network_name);  // shared, not copied
  EXPECT_EQ(b.get(5), nullptr);  // no serializer of that name
  EXPECT_EQ(b.get(6), nullptr);

  const auto* before = b.get(2);
  b.refresh(info, serializers);  // nothing installed in between
  EXPECT_EQ(b.get(2), before);
  EXPECT_EQ(b.get(2)->serializer, a);

  SerializerContainer::Map other;
  other["B"] = a;
  // A different serializer container rebinds by name, so class 2 loses its serializer and class 5
  // gains one.
  b.refresh(info, SerializerContainer(other));  // new serializers, same classes
  EXPECT_EQ(b.get(2), nullptr);
  EXPECT_NE(b.get(5), nullptr);
  // A default ClassInfo has no ids, so refreshing with it leaves no bindings.
  b.refresh(ClassInfo(), serializers);
  EXPECT_TRUE(b.bindings().empty());
}

}  // namespace
