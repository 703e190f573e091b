/*
 * Tests ParserState's defaults and the CommandContext mutators over it: setting the tick interval,
 * installing class information and serializers, cloning the state and clearing per-tick change
 * records. CommandContext is built from a ParserState and DecodeLimits; its setters validate their
 * input and write through to that state. A failed install leaves the state's installed flags and
 * tokens as they were.
 */
#include "zentrel/playback/parser_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace zentrel::playback;
using zentrel::DecodeLimits;
using zentrel::entity::class_info::make_shared_text;
using zentrel::entity::entities::Entity;
using zentrel::entity::field_value::FieldValue;

TEST(ParserState, FreshDefaults) {
  const ParserState s;
  // The default interval is the float nearest 1/30.
  EXPECT_EQ(s.tick_interval, 0.033333335f);
  EXPECT_EQ(s.tick, -1);
  EXPECT_FALSE(s.serializers_installed);
  EXPECT_FALSE(s.class_info_installed);
  // With no classes installed, the class id width is already one bit, not zero.
  EXPECT_EQ(s.class_info.class_id_bits(), 1u);
  EXPECT_TRUE(s.serializers.serializers().empty());
  EXPECT_EQ(s.entities.live_count(), 0u);
}

TEST(ParserState, SetTickInterval) {
  const float denorm = std::numeric_limits<float>::denorm_min();
  // Rejected values cover zero of both signs, negatives, both infinities and NaN; the message
  // prints the value in full decimal, never in exponent notation.
  const std::pair<float, const char*> rejected[] = {
      {0.0f, "parse error: invalid tick interval 0"},
      {-0.0f, "parse error: invalid tick interval -0"},
      {-0.5f, "parse error: invalid tick interval -0.5"},
      {std::numeric_limits<float>::infinity(), "parse error: invalid tick interval inf"},
      {-std::numeric_limits<float>::infinity(), "parse error: invalid tick interval -inf"},
      {std::numeric_limits<float>::quiet_NaN(), "parse error: invalid tick interval NaN"},
      {-1e20f, "parse error: invalid tick interval -100000000000000000000"},
      {-0.015625f, "parse error: invalid tick interval -0.015625"},
      {-1e-45f, "parse error: invalid tick interval -0.000000000000000000000000000000000000000000001"},
  };
  ParserState s;
  CommandContext ctx(s, DecodeLimits{});
  for (const auto& [value, text] : rejected) {
    const auto r = ctx.set_tick_interval(value);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), text);
    // A rejected value leaves the previous interval in place.
    EXPECT_EQ(s.tick_interval, 0.033333335f);
  }
  // Even the smallest denormal counts as a valid interval.
  for (const float ok : {denorm, 0.015625f}) {
    ASSERT_TRUE(ctx.set_tick_interval(ok).has_value());
    EXPECT_EQ(s.tick_interval, ok);
    // Success also updates the context's own decode settings, so both copies agree.
    EXPECT_EQ(ctx.decode.tick_interval, ok);
  }
}

TEST(ParserState, InstallsSetTheirFlagsOnlyOnSuccess) {
  ParserState s;
  CommandContext ctx(s, DecodeLimits{});
  const auto token = s.class_info.token();
  // A class entry with id -1 makes the whole install fail.
  auto bad = ctx.install_class_info({{"", make_shared_text("A"), -1}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_FALSE(s.class_info_installed);
  // The token only changes on success, and a successful install issues a new one even for an empty
  // list.
  EXPECT_EQ(s.class_info.token(), token);
  ASSERT_TRUE(ctx.install_class_info({}).has_value());
  EXPECT_TRUE(s.class_info_installed);
  EXPECT_NE(s.class_info.token(), token);

  zentrel::entity::serializers::FlattenedSerializer broken;
  // A default-constructed serializer entry is enough to make the install fail.
  broken.serializers.push_back({});
  const auto serializer_token = s.serializers.token();
  ASSERT_FALSE(ctx.install_serializers(broken, {}).has_value());
  EXPECT_FALSE(s.serializers_installed);
  EXPECT_EQ(s.serializers.token(), serializer_token);
  zentrel::entity::serializers::FlattenedSerializer one;
  one.symbols = {"A"};
  // The first value indexes symbols, so 0 names "A", which get then finds.
  one.serializers.push_back({0, {}});
  ASSERT_TRUE(ctx.install_serializers(one, {}).has_value());
  EXPECT_TRUE(s.serializers_installed);
  EXPECT_NE(s.serializers.token(), serializer_token);
  EXPECT_NE(s.serializers.get("A"), nullptr);
}

TEST(ParserState, CloneSharesSerializersAndCopiesTheRest) {
  ParserState s;
  CommandContext ctx(s, DecodeLimits{});
  zentrel::entity::serializers::FlattenedSerializer one;
  one.symbols = {"A"};
  one.serializers.push_back({0, {}});
  ASSERT_TRUE(ctx.install_serializers(one, {}).has_value());
  ASSERT_TRUE(ctx.install_class_info({{"", make_shared_text("A"), 0}}).has_value());
  s.entities.put_entity(2, Entity::make(s.class_info.by_id(0)->network_name, {2, 5}, 0));
  s.string_tables.tables().push_back({});
  s.tick = 12;

  // The clone holds the same serializer objects, so the pointers compare equal, while entities and
  // string tables are copied separately.
  ParserState copy = s.clone();
  EXPECT_EQ(copy.serializers.token(), s.serializers.token());
  EXPECT_EQ(copy.serializers.get("A"), s.serializers.get("A"));
  EXPECT_EQ(copy.class_info.token(), s.class_info.token());
  EXPECT_EQ(copy.entities.get(2)->class_name, s.entities.get(2)->class_name);
  EXPECT_EQ(copy.tick, 12);

  copy.entities.put_entity(2, Entity::make(make_shared_text("B"), {2, 6}, 0));
  copy.string_tables.tables()[0].entries.push_back({"k", std::nullopt});
  // Writes to the copy do not reach the original.
  EXPECT_EQ(s.entities.get(2)->id.serial, 5u);
  EXPECT_TRUE(s.string_tables.tables()[0].entries.empty());
  EXPECT_EQ(s.entities.changes().size(), 1u);
  // Replacing slot 2 in the copy records changes there, three in all, while the original keeps its
  // single change.
  EXPECT_EQ(copy.entities.changes().size(), 3u);
}

TEST(ParserState, ClearTickChanges) {
  ParserState s;
  s.entities.put_entity(1, Entity::make(make_shared_text("A"), {1, 1}, 0));
  s.string_tables.tables().push_back({});
  // Two change marks on table 0 give the clear something to empty.
  s.string_tables.tables()[0].changed = {0, 0};
  // Two rounds show that clearing can repeat and that it never removes live entities.
  for (int round = 0; round < 2; ++round) {
    s.clear_tick_changes();
    EXPECT_TRUE(s.entities.changes().empty());
    EXPECT_TRUE(s.entities.touched().empty());
    EXPECT_TRUE(s.string_tables.tables()[0].changed.empty());
    EXPECT_EQ(s.entities.live_count(), 1u);
  }
}

}  // namespace
