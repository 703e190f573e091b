/*
 * Checks how SerializerContainer::build turns flattened send tables into serializers, and how
 * serializers resolve numeric field paths and dotted field names. Tables writes the tables by name
 * and interns each symbol on first use. build_ok builds them with default decoder settings, and
 * most cases read the schema that outer_tables writes. The cases cover error texts and the order
 * of checks, the sharing of built fields, the shapes arrays take, later definitions of a name,
 * decoder choice by field name, container tokens, and copies and moves of a serializer.
 */
#include "zentrel/entity/serializers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace zentrel::entity::serializers;
using zentrel::DecodeLimits;
using zentrel::entity::field_decoder::Decoder;
using zentrel::entity::field_decoder::FieldDecoderConfig;
using zentrel::entity::field_decoder::FieldSpecial;

// Send tables written by name: symbols are interned as they are used.
struct Tables {
  // The flattened input that the helpers fill and that build consumes.
  FlattenedSerializer f;

  // Linear search for an equal text. A repeated text keeps its first index and a new one is
  // appended. So field("int32", "a") on empty tables leaves exactly 2 symbols, the count several
  // error texts quote.
  int32_t sym(const std::string& s) {
    for (size_t i = 0; i < f.symbols.size(); ++i)
      if (f.symbols[i] == s) return static_cast<int32_t>(i);
    f.symbols.push_back(s);
    return static_cast<int32_t>(f.symbols.size() - 1);
  }
  // Interns the type and name symbols. The nested serializer and send node are set only when
  // given, and otherwise keep the definition's defaults. Returns the new index, which serializer
  // lists refer to.
  int32_t field(const std::string& type, const std::string& name,
                std::optional<std::string> nested = {}, std::optional<std::string> send_node = {}) {
    FlattenedFieldDefinition d;
    d.var_type_sym = sym(type);
    d.var_name_sym = sym(name);
    if (nested) d.field_serializer_name_sym = sym(*nested);
    if (send_node) d.send_node_sym = sym(*send_node);
    f.fields.push_back(d);
    return static_cast<int32_t>(f.fields.size() - 1);
  }
  // The field list holds indices into f.fields, so one definition may be listed several times or
  // by several serializers.
  void serializer(const std::string& name, std::vector<int32_t> fields) {
    f.serializers.push_back({sym(name), std::move(fields)});
  }
};

// A failed build counts as a test failure. gtest evaluates the streamed message only when the
// check fails, so error() is called only then. An empty container is returned so the test can go
// on.
SerializerContainer build_ok(Tables t, const DecodeLimits& limits = {}) {
  auto r = SerializerContainer::build(std::move(t.f), FieldDecoderConfig{}, limits);
  EXPECT_TRUE(r.has_value()) << r.error().to_string();
  return r.has_value() ? std::move(*r) : SerializerContainer();
}

// The schema most cases below read.
Tables outer_tables() {
  // Outer's positions 0 to 7 are a, inner, vec, vecs, arr, later, C and zero. Later is defined
  // after Outer, so that pointer is a forward reference. C carries the send node "A.B", and zero
  // is a fixed array without elements.
  Tables t;
  t.serializer("Inner", {t.field("int32", "x"), t.field("float32", "y")});
  t.serializer("Outer", {t.field("int32", "a"),
                         t.field("Inner*", "inner", "Inner"),
                         t.field("CNetworkUtlVectorBase< int32 >", "vec"),
                         t.field("CUtlVectorEmbeddedNetworkVar< Inner >", "vecs", "Inner"),
                         t.field("int32[3]", "arr"),
                         t.field("Later*", "later", "Later"),
                         t.field("int32", "C", std::nullopt, "A.B"),
                         t.field("int32[0]", "zero")});
  t.serializer("Later", {t.field("int32", "z")});
  return t;
}

// A FieldPath from byte-sized components, as the path cases use.
FieldPath path(std::initializer_list<uint8_t> c) {
  return FieldPath::of(std::span<const uint8_t>(c.begin(), c.size()));
}

FieldKey key(std::initializer_list<uint8_t> c) {
  return zentrel::entity::field_path::pack_field_key(std::span<const uint8_t>(c.begin(), c.size()));
}
// Keys with components past 255, which the byte-sized key helper cannot take, go through a
// FieldPath of 32-bit components.
FieldKey wide_key(std::initializer_list<uint32_t> c) {
  return FieldPath::of(std::span<const uint32_t>(c.begin(), c.size())).key();
}

// The limit cases shrink one DecodeLimits field below what the tables need. An absent serializer
// name counts as symbol index 0 and fails against 0 symbols. Symbol bytes are checked against
// decoded_field_bytes, so "abcd" has 4 bytes against 3. Field indices out of range name the count
// of field definitions.
TEST(Serializers, InvalidSendTablesFailWithTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(Tables&, DecodeLimits&)> make;
    const char* error;
  };
  const Case cases[] = {
      {"no symbols", [](Tables& t, DecodeLimits&) { t.f.serializers.push_back({std::nullopt, {}}); },
       "parse error: serializer name symbol index 0 out of range (0 symbols)"},
      {"serializer count", [](Tables& t, DecodeLimits& l) {
         t.serializer("A", {});
         t.serializer("B", {});
         l.flattened_serializers = 1;
       }, "flattened serializers exceeds decode limit: 2 > 1"},
      {"field count", [](Tables& t, DecodeLimits& l) {
         t.field("int32", "a");
         t.field("int32", "b");
         l.serializer_fields = 1;
       }, "flattened serializer fields exceeds decode limit: 2 > 1"},
      {"symbol count", [](Tables& t, DecodeLimits& l) {
         t.sym("a");
         t.sym("b");
         l.serializer_symbols = 1;
       }, "flattened serializer symbols exceeds decode limit: 2 > 1"},
      {"symbol bytes", [](Tables& t, DecodeLimits& l) {
         t.sym("abcd");
         l.decoded_field_bytes = 3;
       }, "flattened serializer symbol bytes exceeds decode limit: 4 > 3"},
      {"fields in one serializer", [](Tables& t, DecodeLimits& l) {
         // Only one field definition exists, within the limit of 2, so only this serializer's list
         // of three entries, repeats counted, trips the per-serializer check.
         t.serializer("A", {t.field("int32", "a"), 0, 0});
         l.serializer_fields = 2;
       }, "fields in one serializer exceeds decode limit: 3 > 2"},
      {"negative serializer name", [](Tables& t, DecodeLimits&) { t.f.serializers.push_back({-2, {}}); },
       "parse error: negative serializer name symbol index -2"},
      {"negative type", [](Tables& t, DecodeLimits&) { t.field("int32", "a"); t.f.fields[0].var_type_sym = -1; },
       "parse error: negative field type symbol index -1"},
      {"name out of range", [](Tables& t, DecodeLimits&) { t.field("int32", "a"); t.f.fields[0].var_name_sym = 9; },
       "parse error: field name symbol index 9 out of range (2 symbols)"},
      {"nested out of range", [](Tables& t, DecodeLimits&) { t.field("int32", "a"); t.f.fields[0].field_serializer_name_sym = 2; },
       "parse error: nested serializer symbol index 2 out of range (2 symbols)"},
      {"send node negative", [](Tables& t, DecodeLimits&) { t.field("int32", "a"); t.f.fields[0].send_node_sym = -5; },
       "parse error: negative send node symbol index -5"},
      {"encoder out of range", [](Tables& t, DecodeLimits&) { t.field("int32", "a"); t.f.fields[0].var_encoder_sym = 7; },
       "parse error: field encoder symbol index 7 out of range (2 symbols)"},
      {"negative field index", [](Tables& t, DecodeLimits&) { t.serializer("A", {-1}); },
       "parse error: negative serializer field index -1"},
      {"field index out of range", [](Tables& t, DecodeLimits&) { t.serializer("A", {t.field("int32", "a"), 5}); },
       "parse error: serializer field index 5 out of range (1 fields)"},
      {"fixed array too long", [](Tables& t, DecodeLimits& l) {
         // int32[10] gives 10 elements, one more than the limit of 9.
         t.serializer("A", {t.field("int32[10]", "a")});
         l.fixed_array_elements = 9;
       }, "fixed serializer array elements exceeds decode limit: 10 > 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty tables and default limits before make alters them.
    Tables t;
    DecodeLimits limits;
    c.make(t, limits);
    const auto r = SerializerContainer::build(t.f, FieldDecoderConfig{}, limits);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.error);
  }
}

// Several faults at once: the first check in order names the error, also after fields that were
// already built and cached.
TEST(Serializers, FirstFailingCheckNamesTheError) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the lambdas captures.
    void (*make)(Tables&);
    const char* error;
  };
  // Within a field, the type is checked before the name, and the name before the encoder. So index
  // 5 is reported although the name -1 is also bad. In "second field", "b" raises the symbol count
  // to 3 and only field 1 is faulty. The cases marked "after cached" reuse field a, built once,
  // before the bad index. INT32_MIN prints in full.
  const Case cases[] = {
      {"type and name", [](Tables& t) { t.field("int32", "a"); t.f.fields[0].var_type_sym = 5; t.f.fields[0].var_name_sym = -1; },
       "parse error: field type symbol index 5 out of range (2 symbols)"},
      {"name and encoder", [](Tables& t) { t.field("int32", "a"); t.f.fields[0].var_name_sym = -4; t.f.fields[0].var_encoder_sym = 9; },
       "parse error: negative field name symbol index -4"},
      {"second field", [](Tables& t) { t.field("int32", "a"); t.field("int32", "b"); t.f.fields[1].send_node_sym = 3; },
       "parse error: send node symbol index 3 out of range (3 symbols)"},
      {"negative after cached", [](Tables& t) { const int32_t a = t.field("int32", "a"); t.serializer("A", {a, a, -3}); },
       "parse error: negative serializer field index -3"},
      {"past the end after cached", [](Tables& t) { const int32_t a = t.field("int32", "a"); t.serializer("A", {a}); t.serializer("B", {a, 1}); },
       "parse error: serializer field index 1 out of range (1 fields)"},
      {"lowest negative", [](Tables& t) { t.serializer("A", {INT32_MIN}); },
       "parse error: negative serializer field index -2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tables t;
    c.make(t);
    const auto r = SerializerContainer::build(t.f, FieldDecoderConfig{}, DecodeLimits{});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.error);
  }
}

// Fields view the install's symbol texts: they stay readable after the send tables are gone,
// for as long as a serializer of the install is held (short texts and long ones alike).
TEST(Serializers, FieldTextsOutliveTheSendTables) {
  const std::string long_type = "CNetworkUtlVectorBase< CHandle< CBaseEntity > >";
  // Declared outside the block, so the serializer is still held after the tables and the container
  // are destroyed at the block's end.
  std::shared_ptr<const Serializer> held;
  {
    Tables t;
    const int32_t a = t.field("int32", "m_iHealth", std::nullopt, "m_node.inner");
    const int32_t b = t.field(long_type, "m_hMyLongNamedEntityHandles");
    t.serializer("CSomeLongNamedClassSerializer", {a, b});
    auto c = build_ok(std::move(t));
    held = c.get("CSomeLongNamedClassSerializer");
  }
  ASSERT_TRUE(held);
  EXPECT_EQ(held->name(), "CSomeLongNamedClassSerializer");
  EXPECT_EQ(held->field_at(0).var_type, "int32");
  EXPECT_EQ(held->field_at(0).var_name, "m_iHealth");
  EXPECT_EQ(held->field_at(0).send_node, std::optional<std::string_view>("m_node.inner"));
  EXPECT_EQ(held->field_at(1).var_type, long_type);
  EXPECT_EQ(held->field_at(1).var_name, "m_hMyLongNamedEntityHandles");
  EXPECT_EQ(held->field_at(1).send_node, std::nullopt);
  // The send node and the field name join with a dot into the name that resolves.
  EXPECT_TRUE(held->resolve_field_key("m_node.inner.m_iHealth").has_value());
}

TEST(Serializers, BuildSharesFieldsAndShapesArrays) {
  Tables t = outer_tables();
  // Indices 1 and 0 are Inner's y and x in reverse, so Again's position 0 is the same object as
  // Inner's position 1.
  t.serializer("Again", {1, 0});  // Inner's fields used again
  // Field 0 is Inner's x. Marking it polymorphic makes its decoder Poly.
  t.f.fields[0].has_polymorphic_types = true;
  const auto c = build_ok(t);
  const auto inner = c.get("Inner");
  const auto outer = c.get("Outer");
  const auto again = c.get("Again");
  ASSERT_TRUE(inner && outer && again);
  EXPECT_EQ(c.get("Missing"), nullptr);
  EXPECT_EQ(&again->field_at(0), &inner->field_at(1));  // built once, shared
  EXPECT_EQ(inner->field_at(0).metadata.decoder.kind(), Decoder::Kind::Poly);

  EXPECT_EQ(outer->field_at(1).serializer, inner);                   // pointer
  // Later is built after Outer, so this pointer field has no serializer.
  EXPECT_EQ(outer->field_at(5).serializer, nullptr);                 // forward reference
  // The dynamic array gets a nameless serializer with one element field, decoded as I64, with no
  // special kind and no nested serializer.
  const auto& vec = *outer->field_at(2).serializer;                  // dynamic array
  ASSERT_EQ(vec.field_count(), 1u);
  EXPECT_EQ(vec.name(), "");
  EXPECT_EQ(vec.field_at(0).metadata.decoder.kind(), Decoder::Kind::I64);
  EXPECT_FALSE(vec.field_at(0).metadata.special.has_value());
  EXPECT_EQ(vec.field_at(0).serializer, nullptr);
  const auto& vecs = *outer->field_at(3).serializer;                 // vector of serializers
  EXPECT_EQ(vecs.field_at(0).metadata.decoder.kind(), Decoder::Kind::Default);
  EXPECT_EQ(vecs.field_at(0).serializer, inner);
  // int32[3] becomes three positions that hold one shared field. That field is named after the
  // array and marked FixedArray.
  const auto& arr = *outer->field_at(4).serializer;                  // fixed array: count + element
  EXPECT_EQ(arr.field_count(), 3u);
  EXPECT_EQ(&arr.field_at(0), &arr.field_at(2));
  EXPECT_EQ(arr.field_at(0).var_name, "arr");
  EXPECT_TRUE(arr.field_at(0).metadata.special->is<FieldSpecial::FixedArray>());
  // int32[0] gives a serializer with no fields.
  EXPECT_EQ(outer->field_at(7).serializer->field_count(), 0u);
}

// A lookup by name finds the last Dup. User was built while the first Dup was current and keeps
// that one.
TEST(Serializers, LaterDefinitionOfTheSameNameReplacesTheEarlier) {
  Tables t;
  t.serializer("Dup", {t.field("int32", "first")});
  t.serializer("User", {t.field("Dup*", "p", "Dup")});
  t.serializer("Dup", {t.field("int32", "second")});
  const auto c = build_ok(t);
  EXPECT_EQ(c.get("Dup")->field_at(0).var_name, "second");
  EXPECT_EQ(c.get("User")->field_at(0).serializer->field_at(0).var_name, "first");
}

// Every failing case expects the same text naming Outer and its 8 fields, however deep it fails. A
// field without a serializer ends the walk and ignores the rest: {0, 5} stops at a, {1, 0, 9, 9}
// at x, and {5, 0} at later, whose forward reference is null. A dynamic array takes any element
// index, as in {2, 7} and {3, 255, 0}. A fixed array checks the index against its 3 positions, and
// zero has none.
TEST(Serializers, ResolveFieldPath) {
  const auto c = build_ok(outer_tables());
  const auto& outer = *c.get("Outer");
  const std::string out_of_range = "parse error: field path out of range for serializer 'Outer' (8 fields)";
  struct Case {
    FieldPath path;
    const char* field;  // var_name of the result, or null for the error
  };
  const Case cases[] = {
      {path({0}), "a"},        {path({8}), nullptr},     {path({0, 5}), "a"},
      {path({1, 1}), "y"},     {path({1, 2}), nullptr},  {path({2, 7}), ""},
      {path({3, 5, 1}), "y"},  {path({4, 2}), "arr"},    {path({4, 3}), nullptr},
      {path({5, 0}), "later"}, {path({7, 0}), nullptr},  {path({1, 0, 9, 9}), "x"},
      {path({3, 255, 0}), "x"}, {path({3, 0, 2}), nullptr}, {path({4, 0, 7}), "arr"},
      {path({2, 0, 0, 0}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.key());
    const auto r = resolve_field_path(outer, c.path);
    if (c.field) {
      ASSERT_TRUE(r.has_value()) << r.error().to_string();
      EXPECT_EQ((*r)->var_name, c.field);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().to_string(), out_of_range);
    }
  }
}

// Each dotted component names a field. Below a dynamic array it is a decimal index, which may
// carry a leading plus but no minus, no other characters and no empty text. A fixed array's
// element is named by the array's own name, so arr.arr resolves and arr.1 fails. later.z fails
// because Later is not attached, and C is found only through its send node, as A.B.C.
TEST(Serializers, ResolveFieldKey) {
  const auto c = build_ok(outer_tables());
  const auto& outer = *c.get("Outer");
  const std::pair<const char*, std::optional<FieldKey>> cases[] = {
      {"a", key({0})},
      {"inner", key({1})},
      {"inner.x", key({1, 0})},
      {"inner.y", key({1, 1})},
      {"inner.q", std::nullopt},
      {"vec.3", key({2, 3})},
      {"vec.+3", key({2, 3})},
      {"vec.255", key({2, 255})},
      // Past 255 an element keeps a key of its own, the one its decoded path packs to.
      {"vec.256", wide_key({2, 256})},
      {"vec.300", wide_key({2, 300})},
      {"vec.268435455", wide_key({2, (1u << 28) - 1})},
      {"vec.268435456", std::nullopt},  // too wide for a key of its own
      {"vec.4294967296", std::nullopt},
      {"vec.-1", std::nullopt},
      {"vec.", std::nullopt},
      {"vec.x", std::nullopt},
      {"vec.+", std::nullopt},
      {"vec.99999999999999999999", std::nullopt},
      {"vecs.2.y", key({3, 2, 1})},
      {"vecs.2", key({3, 2})},
      {"arr", key({4})},
      {"arr.arr", key({4, 0})},
      {"arr.1", std::nullopt},
      {"later.z", std::nullopt},
      {"A.B.C", key({6})},
      {"A.B", std::nullopt},
      {"C", std::nullopt},
      {"", std::nullopt},
      {"nothing", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(outer.resolve_field_key(name), expected);
  }
}

// L_i's only field n points at L_(i-1). Reaching leaf from L6 takes six n components and leaf,
// seven in all, which resolves. From L7 the name has eight components and yields nothing.
// Positions past 255 in one serializer get wide keys.
TEST(Serializers, ResolveFieldKeyStopsAtSevenComponentsAndKeepsWidePositions) {
  Tables t;
  t.serializer("L0", {t.field("int32", "leaf")});
  // Each L_i names L_(i-1), defined in the step before, so every pointer resolves.
  for (int i = 1; i <= 7; ++i)
    t.serializer("L" + std::to_string(i), {t.field("L*", "n", "L" + std::to_string(i - 1))});
  std::vector<int32_t> wide;
  for (int i = 0; i < 300; ++i) wide.push_back(t.field("int32", "f" + std::to_string(i)));
  t.serializer("Wide", wide);
  const auto c = build_ok(t);
  EXPECT_EQ(c.get("L6")->resolve_field_key("n.n.n.n.n.n.leaf"), key({0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(c.get("L7")->resolve_field_key("n.n.n.n.n.n.n.leaf"), std::nullopt);
  EXPECT_EQ(c.get("Wide")->resolve_field_key("f255"), key({255}));
  EXPECT_EQ(c.get("Wide")->resolve_field_key("f256"), wide_key({256}));
  EXPECT_EQ(c.get("Wide")->resolve_field_key("f299"), wide_key({299}));
}

// A default container and each build get distinct tokens, even two builds of the same tables. A
// clone keeps the token and shares the built serializers, so get returns the same pointer.
TEST(Serializers, ContainerTokensAndCopies) {
  const SerializerContainer empty;
  const auto built = build_ok(outer_tables());
  EXPECT_NE(empty.token(), built.token());
  EXPECT_EQ(build_ok(outer_tables()).token() == built.token(), false);
  const auto copy = built.clone();
  EXPECT_EQ(copy.token(), built.token());
  EXPECT_EQ(copy.get("Outer"), built.get("Outer"));
}

// Definitions that differ only in their names share one decoder choice per install; the names
// that choose a decoder of their own must still get it, whichever definition came first.
TEST(Serializers, DecoderChoiceFollowsNamesThatMatter) {
  Tables t;
  t.serializer("A", {t.field("float32", "m_x"), t.field("float32", "m_flSimulationTime"),
                     t.field("float32", "m_flAnimTime"), t.field("float32", "m_iAmmo"),
                     t.field("float32", "m_y"), t.field("uint32", "m_iAmmo"), t.field("uint32", "m_z")});
  FieldDecoderConfig config;
  config.ammo_field = "m_iAmmo";
  const auto r = SerializerContainer::build(std::move(t.f), config, DecodeLimits{});
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  const auto a = r->get("A");
  using K = Decoder::Kind;
  // Both m_iAmmo fields, float32 and uint32, get Ammo because the config names that field. m_y,
  // the float32 right after, still gets F32NoScale. The two time names get F32SimulationTime, and
  // uint32 m_z gets U64.
  const K expected[] = {K::F32NoScale, K::F32SimulationTime, K::F32SimulationTime, K::Ammo,
                        K::F32NoScale, K::Ammo, K::U64};
  ASSERT_EQ(a->field_count(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(a->field_at(i).metadata.decoder.kind(), expected[i]) << a->field_at(i).var_name;
}

TEST(Serializers, InMemoryConstruction) {
  // Fields can be made without send tables: make takes a name, a type text, metadata and
  // optionally the serializer the field points to.
  const auto x = SerializerField::make("m_x", "int32", {Decoder(Decoder::Kind::I64), std::nullopt});
  const auto inner = std::make_shared<const Serializer>("Inner", std::vector<SharedField>{x});
  const auto p = SerializerField::make("m_p", "Inner*", {Decoder(Decoder::Kind::Bool), std::nullopt}, inner);
  const Serializer outer("Outer", {p});
  EXPECT_EQ(outer.resolve_field_key("m_p.m_x"), key({0, 0}));
  // For the plain type text "int32", the parsed base is the whole text.
  EXPECT_EQ(x->field_type().base, "int32");
}

// A serializer keeps its walk steps by pointer: a copy must walk its own steps, and a move the
// ones it took over, after the original is gone.
TEST(Serializers, CopiesAndMovesWalkTheirOwnSteps) {
  const auto x = SerializerField::make("m_x", "int32", {Decoder(Decoder::Kind::I64), std::nullopt});
  const auto inner = std::make_shared<const Serializer>("Inner", std::vector<SharedField>{x});
  const auto p = SerializerField::make("m_p", "Inner*", {Decoder(Decoder::Kind::Bool), std::nullopt}, inner);
  auto original = std::make_unique<Serializer>("Outer", std::vector<SharedField>{x, p});
  // Copy construction, copy assignment and move construction each give a serializer that must
  // still resolve after the reset below destroys the original.
  const Serializer copy = *original;
  Serializer assigned("Other", {});
  assigned = *original;
  const Serializer moved = std::move(*original);
  original.reset();
  for (const Serializer* s : std::initializer_list<const Serializer*>{&copy, &assigned, &moved}) {
    EXPECT_EQ(s->name(), "Outer");
    EXPECT_EQ(*resolve_field_path(*s, path({0})), x.get());
    EXPECT_EQ(*resolve_field_path(*s, path({1, 0})), x.get());
    EXPECT_EQ(s->resolve_field_key("m_p.m_x"), key({1, 0}));
  }
}

// A nested serializer without fields leads nowhere: every component past it is out of range,
// whether the field holds it directly or as the element of a growable vector.
TEST(Serializers, ResolveFieldPathThroughEmptySerializer) {
  using zentrel::entity::field_decoder::FieldMetadata;
  const auto empty = std::make_shared<const Serializer>("Empty", std::vector<SharedField>{});
  const auto direct = SerializerField::make("m_e", "Empty*", {Decoder(Decoder::Kind::Bool), std::nullopt}, empty);
  // The metadata marks the field as a dynamic array of serializers whose element serializer is
  // Empty.
  FieldMetadata vector_meta{Decoder(Decoder::Kind::U64), FieldSpecial{FieldSpecial::DynamicSerializerArray{}}};
  const auto vec = SerializerField::make("m_v", "CUtlVectorEmbeddedNetworkVar< Empty >", vector_meta, empty);
  const Serializer outer("Outer", {direct, vec});
  // The two fields themselves resolve; only the paths that go on into Empty fail.
  EXPECT_EQ(*resolve_field_path(outer, path({0})), direct.get());
  EXPECT_EQ(*resolve_field_path(outer, path({1})), vec.get());
  for (const FieldPath& p : {path({0, 0}), path({0, 3, 1}), path({1, 0}), path({1, 5, 0})})
    EXPECT_FALSE(resolve_field_path(outer, p).has_value()) << p.key();
}

}  // namespace
