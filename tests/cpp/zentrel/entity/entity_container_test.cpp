/*
 * Tests EntityContainer::handle_packet_entities, which applies a packet-entities message to the
 * live entities kept by entity index. Each entry carries an index delta and a two-bit operation. A
 * create reads class id, serial and a field delta laid over the class's baseline from the
 * instancebaseline string table; an update applies fields to a live entity; a leave hides the
 * entity or deletes it. Changes and touched indexes accumulate until clear_tick_changes, an
 * optional keep set reads other classes' entries without storing them, and errors name the entry
 * that failed.
 */
#include "zentrel/entity/entity_container.h"

#include <gtest/gtest.h>

#include "zentrel/entity/update_writer.h"

namespace {

using namespace zentrel::entity::entities;
using vesk_test::BitWriter;
using zentrel::DecodeLimits;
using zentrel::entity::class_info::ClassEntry;
using zentrel::entity::class_info::ClassInfo;
using zentrel::entity::class_info::make_shared_text;
using zentrel::entity::field_decoder::Decoder;
using zentrel::entity::serializers::SerializerContainer;
using zentrel::entity::serializers::SerializerField;
using zentrel::entity::string_tables::StringTableContainer;
using K = EntityChangeKind;

// One packet-entities message, entry by entry. Classes "E" (1) and "K" (2) have the fields m_a
// (int) and m_b (bool); class 3 has no serializer. Class ids take 2 bits.
struct Packet {
  BitWriter w;
  int32_t count = 0;
  // An entry's index is the previous index plus delta plus one, and the first entry's delta counts
  // from 0; deltas 5 then 0 give indexes 5 and 6.
  Packet& create(uint32_t delta, uint32_t class_id, uint32_t serial, int32_t a) {
    // Operation 2 is a create: 2 bits of class id, 17 bits of serial, a zero varint, then one path
    // with m_a's value.
    w.ubitvar(delta).bits(2, 2).bits(class_id, 2).bits(serial, 17).varint(0);
    vesk_test::first_paths(w, 1).zigzag32(a);
    return ++count, *this;
  }
  Packet& update(uint32_t delta, int32_t a) {
    // Operation 0 updates the entity at the index, here with m_a only.
    w.ubitvar(delta).bits(0, 2);
    vesk_test::first_paths(w, 1).zigzag32(a);
    return ++count, *this;
  }
  Packet& leave(uint32_t delta, bool remove) {
    // Operation 1 leaves; 3 leaves and deletes.
    w.ubitvar(delta).bits(remove ? 3 : 1, 2);
    return ++count, *this;
  }
  vesk_proto::proto::CsvcMsgPacketEntities msg() const {
    vesk_proto::proto::CsvcMsgPacketEntities m;
    // updated_entries must match the number of entries written, which count tracks.
    m.updated_entries = count;
    m.entity_data = w.data();
    return m;
  }
};

struct World {
  ClassInfo classes;
  SerializerContainer serializers;
  StringTableContainer tables;
  FieldDecodeContext ctx = FieldDecodeContext::with_limits(DecodeLimits{}, 1.0f / 64.0f);
  std::vector<FieldPath> paths;
  EntityContainer entities;

  World() {
    // Ids 1, 2 and 3 give a largest id of 3, hence the 2-bit class ids.
    classes = *ClassInfo::build({{"", make_shared_text("E"), 1}, {"", make_shared_text("K"), 2},
                                 {"", make_shared_text("NoSer"), 3}},
                                DecodeLimits{});
    const auto s = std::make_shared<const Serializer>(
        "E", std::vector<zentrel::entity::serializers::SharedField>{
                 SerializerField::make("m_a", "int32", {Decoder(Decoder::Kind::I64), std::nullopt}),
                 SerializerField::make("m_b", "bool", {Decoder(Decoder::Kind::Bool), std::nullopt})});
    // E and K share one serializer; NoSer has none.
    serializers = SerializerContainer({{"E", s}, {"K", s}});
    // Class 1's baseline: m_a = 5, m_b = true.
    BitWriter baseline;
    vesk_test::first_paths(baseline, 2).zigzag32(5).bit(1);
    BitWriter table;
    // One string-table entry under the key "1", class 1's id as text, whose data is the baseline
    // bytes, their count written in 17 bits.
    table.bit(1).bit(1).bit(0).bytes("1").byte(0).bit(1).bits(baseline.data().size(), 17);
    for (uint8_t b : baseline.data()) table.byte(b);
    vesk_proto::proto::CsvcMsgCreateStringTable m;
    m.name = "instancebaseline";
    m.num_entries = 1;
    m.string_data = table.data();
    EXPECT_TRUE(tables.create_table(m, DecodeLimits{}).has_value());
  }

  zentrel::Result<void> apply(const vesk_proto::proto::CsvcMsgPacketEntities& m, const EntityClassSet* keep = nullptr) {
    return entities.handle_packet_entities(m, classes, tables, serializers, ctx, paths, keep);
  }
  std::vector<std::pair<K, uint32_t>> changes() const {
    std::vector<std::pair<K, uint32_t>> out;
    // Each change is reduced to its kind and entity index for comparison.
    for (const auto& c : entities.changes()) out.push_back({c.kind, c.id.index});
    return out;
  }
};

const FieldKey kA = 0, kB = 1;

TEST(EntityContainer, DeltaStreamLifecycle) {
  struct Step {
    const char* name;
    Packet packet;
    std::vector<std::pair<K, uint32_t>> changes;
    uint64_t live;
  };
  // A leave only hides an entity, so it still counts as live and its next update re-enters it;
  // only a leave with delete lowers the live count. Leaves of empty indexes record nothing, and
  // 16383 is the highest index accepted.
  const Step steps[] = {
      {"create with baseline", Packet().create(0, 1, 7, 7), {{K::Created, 0}}, 1},
      {"create over an entity", Packet().create(0, 2, 8, 1), {{K::Deleted, 0}, {K::Created, 0}}, 1},
      {"deltas 5 and 0", Packet().create(5, 1, 1, 1).create(0, 1, 2, 2), {{K::Created, 5}, {K::Created, 6}}, 3},
      {"update", Packet().update(5, 10), {{K::Updated, 5}}, 3},
      {"leave", Packet().leave(5, false), {{K::Left, 5}}, 3},
      {"leave again", Packet().leave(5, false), {}, 3},
      {"update after leaving", Packet().update(5, 11), {{K::Entered, 5}}, 3},
      {"update again", Packet().update(5, 12), {{K::Updated, 5}}, 3},
      {"leave with delete", Packet().leave(5, true), {{K::Deleted, 5}}, 2},
      {"leave of an empty index", Packet().leave(9, true).leave(0, false), {}, 2},
      {"index 16383", Packet().leave(16383, false), {}, 2},
      {"no entries", Packet(), {}, 2},
  };
  World world;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // Changes are cleared before each step, so each expected list covers just that step's packet.
    world.entities.clear_tick_changes();
    const auto r = world.apply(step.packet.msg());
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(world.changes(), step.changes);
    EXPECT_EQ(world.entities.live_count(), step.live);
    if (std::string_view(step.name) == "create with baseline") {
      const Entity* e = world.entities.get(0);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->get_i64(kA), 7);  // the delta overrides the baseline key by key
      EXPECT_TRUE(e->get_bool(kB));
      // The id pairs the index with the serial from the create, 7.
      EXPECT_EQ(e->id, (EntityId{0, 7}));
      EXPECT_EQ(e->class_name, world.classes.by_id(1)->network_name);  // shared
      // touched lists the indexes changed since the last clear_tick_changes.
      EXPECT_EQ(world.entities.touched(), std::vector<uint32_t>{0});
    }
  }
  // After all steps, index 5 is deleted, index 6 keeps m_a = 2 from its create, and index 0 holds
  // the class 2 entity that replaced the first one.
  EXPECT_EQ(world.entities.get(5), nullptr);
  EXPECT_EQ(world.entities.get(6)->get_i64(kA), 2);
  EXPECT_EQ(world.entities.get(0)->class_id, 2);
  // The bindings cover ids 0 through 3.
  EXPECT_EQ(world.entities.serializer_bindings().bindings().size(), 4u);
}

TEST(EntityContainer, Errors) {
  struct Case {
    const char* name;
    vesk_proto::proto::CsvcMsgPacketEntities msg;
    std::string error;  // a prefix of the message
  };
  auto count = [](int32_t n) {
    vesk_proto::proto::CsvcMsgPacketEntities m;
    m.updated_entries = n;
    return m;
  };
  const auto cut_update = [] {  // an update of index 0 whose value is missing
    Packet p;
    p.w.ubitvar(0).bits(0, 2);
    vesk_test::first_paths(p.w, 1);
    p.count = 1;
    return p.msg();
  }();
  // Each case runs after a successful create at index 0 of class 1. A count of 1 with no data
  // fails on the first 6 bits of the index delta. The creates of class 0 and of NoSer fail on the
  // class, and update(3) targets an empty index.
  const Case cases[] = {
      {"negative count", count(-1), "parse error: negative packet-entity update count -1"},
      {"count above limit", count(16385), "packet entity updates exceeds decode limit: 16385 > 16384"},
      {"no data", count(1), "unexpected end of data: needed 6 bits, have 0"},
      {"index 16384", Packet().leave(16384, false).msg(), "parse error: entity index 16384 out of range"},
      {"unknown class", Packet().create(1, 0, 1, 1).msg(), "parse error: entity create #1: parse error: unknown class_id 0"},
      {"no serializer", Packet().create(2, 3, 1, 1).msg(),
       "parse error: entity create #2: parse error: no serializer for NoSer"},
      {"update of nothing", Packet().update(3, 1).msg(),
       "parse error: entity update #3 (class: None): parse error: tried to update non-existent entity #3"},
      {"create delta cut", [] { Packet p; p.w.ubitvar(1).bits(2, 2).bits(1, 2).bits(1, 17).varint(0); p.count = 1; return p.msg(); }(),
       "parse error: entity create #1: parse error: create delta for E (class_id 1): unexpected end of data"},
      {"update cut", cut_update,
       "parse error: entity update #0 (class: Some(\"E\")): parse error: field #0 key=0x0 (type: int32, decoder: I64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    ASSERT_TRUE(world.apply(Packet().create(0, 1, 1, 1).msg()).has_value());
    const auto r = world.apply(c.msg);
    ASSERT_FALSE(r.has_value());
    // Only the leading part of each message is compared, so its remainder can vary.
    EXPECT_EQ(r.error().to_string().substr(0, c.error.size()), c.error) << r.error().to_string();
  }
}

TEST(EntityContainer, BrokenBaselineIsNamed) {
  World world;
  BitWriter table;  // class 2's baseline: a single byte without a complete record
  table.bit(1).bit(1).bit(0).bytes("2").byte(0).bit(1).bits(1, 17).byte(0);
  vesk_proto::proto::CsvcMsgUpdateStringTable m;
  m.table_id = 0;
  m.num_changed_entries = 1;
  m.string_data = table.data();
  // Storing the bad baseline succeeds; it fails only when a class 2 entity is created from it.
  ASSERT_TRUE(world.tables.update_table(m, DecodeLimits{}).has_value());
  const auto r = world.apply(Packet().create(0, 2, 1, 1).msg());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string().rfind("parse error: entity create #0: parse error: baseline for K (class_id 2): ", 0), 0u)
      << r.error().to_string();
}

TEST(EntityContainer, VisibilityBitsSkipAnEntry) {
  World world;
  ASSERT_TRUE(world.apply(Packet().create(0, 2, 1, 1).msg()).has_value());
  world.entities.clear_tick_changes();
  Packet p;
  p.w.ubitvar(0).bits(0, 2).bits(1, 2);  // no field data: 4 bits after the delta
  p.count = 1;
  p.create(0, 2, 2, 3);
  auto m = p.msg();
  // With this flag set, the update entry with 1 in the two bits after its operation is passed over
  // without reading fields, so the following create at index 1 is the only change.
  m.has_pvs_vis_bits_deprecated = 1;
  ASSERT_TRUE(world.apply(m).has_value());
  EXPECT_EQ(world.changes(), (std::vector<std::pair<K, uint32_t>>{{K::Created, 1}}));
}

TEST(EntityContainer, KeepSetReadsPastOtherClasses) {
  const EntityClassSet keep = {"K"};
  struct Step {
    const char* name;
    Packet packet;
    std::vector<std::pair<K, uint32_t>> changes;
    int32_t skipped0;
  };
  // skipped_classes holds, per index, the class id of a create the keep set excluded, or -1. Class
  // 1 at 0 is skipped, and an update of 0 is then read past while K lands at 1. A kept create at 0
  // clears the mark. A create of an unkept class over the live entity at 0 deletes it and marks
  // class 1, and deleting the skipped index records nothing and clears the mark.
  const Step steps[] = {
      {"class not kept", Packet().create(0, 1, 1, 1), {}, 1},
      {"update read past, then a kept class", Packet().update(0, 5).create(0, 2, 1, 1), {{K::Created, 1}}, 1},
      {"kept class at the skipped index", Packet().create(0, 2, 2, 2), {{K::Created, 0}}, -1},
      {"not kept over a live entity", Packet().create(0, 1, 3, 3), {{K::Deleted, 0}}, 1},
      {"leave with delete of a skipped index", Packet().leave(0, true), {}, -1},
  };
  World world;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    world.entities.clear_tick_changes();
    const auto r = world.apply(step.packet.msg(), &keep);
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(world.changes(), step.changes);
    EXPECT_EQ(world.entities.skipped_classes().at(0), step.skipped0);
  }
  // Index 4 was never created or skipped, so an update there still fails.
  const auto r = world.apply(Packet().update(4, 1).msg(), &keep);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "parse error: tried to update non-existent entity #4");

  const EntityClassSet none;
  World empty_keep;
  // An empty keep set keeps no class: the create is skipped and marked with class 2.
  ASSERT_TRUE(empty_keep.apply(Packet().create(0, 2, 1, 1).msg(), &none).has_value());
  EXPECT_EQ(empty_keep.entities.live_count(), 0u);
  EXPECT_EQ(empty_keep.entities.skipped_classes().at(0), 2);
}

TEST(EntityContainer, DirectOperations) {
  EntityContainer c;
  c.put_entity(3, Entity::make(make_shared_text("X"), {3, 1}, 9));
  c.handle_leave(3, false);
  c.set_skipped(5, 4);
  // set_skipped grows the list with -1 up to the index it sets.
  EXPECT_EQ(c.skipped_classes(), (std::vector<int32_t>{-1, -1, -1, -1, -1, 4}));
  c.delete_entity(3);
  c.delete_entity(3);
  // put, leave and the first delete record one change each; deleting an empty index records none.
  EXPECT_EQ(c.changes().size(), 3u);
  EXPECT_EQ(c.live_count(), 0u);
  EXPECT_EQ(c.touched(), std::vector<uint32_t>{3});
  // clear_entity_changes empties the change list but leaves the touched indexes in place.
  c.clear_entity_changes();
  EXPECT_TRUE(c.changes().empty());
  EXPECT_FALSE(c.touched().empty());
}

// A record names its entity by the entity's own text: a dropped entity's name must outlive the
// entity until the changes are cleared, also when the entity held the text's last reference and
// in a copy of the container.
TEST(EntityContainer, DroppedEntitiesKeepTheirNamesForTheTick) {
  EntityContainer c;
  c.put_entity(1, Entity::make(make_shared_text("Replaced"), {1, 1}, 9));
  c.put_entity(2, Entity::make(make_shared_text("Deleted"), {2, 1}, 9));
  c.clear_tick_changes();
  c.put_entity(1, Entity::make(make_shared_text("New"), {1, 2}, 9));
  c.delete_entity(2);
  const EntityContainer copy = c;
  // The copy holds its own records, which must still name the dropped entities.
  for (const EntityContainer* container : {static_cast<const EntityContainer*>(&c), &copy}) {
    std::vector<std::pair<K, std::string>> named;
    for (const auto& change : container->changes()) named.push_back({change.kind, *change.class_name});
    EXPECT_EQ(named, (std::vector<std::pair<K, std::string>>{
                         {K::Deleted, "Replaced"}, {K::Created, "New"}, {K::Deleted, "Deleted"}}));
  }
  c.clear_tick_changes();
  EXPECT_TRUE(c.changes().empty());
  // Clearing the original leaves the copy's records intact.
  EXPECT_EQ(copy.changes().size(), 3u);
  EXPECT_EQ(*copy.changes().front().class_name, "Replaced");
}

}  // namespace
