// demo_dump DEMO [--seek TICK] [--events TYPE,...] [--scan TYPE,...]: replays a demo and prints
// what the decoder holds as JSON lines, for the writer's round-trip tests.
//
// The first line is the index: {"full_packets": [[offset, tick], ...]}. Without --seek, one line
// per tick that the full replay visits; with --seek, one line for the state after parse_to_tick.
// A state line is
//   {"tick": T, "entities": [{"index", "serial", "class", "class_id", "active",
//                              "fields": {"0x<FieldKey>": [KIND, VALUE]}}],
//    "tables": [{"name", "entries": [[index, key|null, userdata-hex|null]]}],
//    "modifiers": {"<serial>": {field: value}}, "events": [...]}
// where KIND is the FieldValue kind ("Bool", "I64", "F32", "Bytes" as hex, "Vector3" as a list,
// ...), "modifiers" is the raw "ActiveModifiers" set, and "events" (only with --events) are the
// game events the adapter queued during that tick. --scan adds a last line {"scan": [...]} with
// the light event scan's events. Floats are written with 17 digits so they read back exactly.
// Exit status 1 and the error text on stderr when the decoder fails.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/demo/parser.h"
#include "core/trackers/modifier_state.h"
#include "zentrel/playback/demo_parser.h"

namespace {

using vesk::demo::parser::EventTypes;
using vesk::demo::parser::GameEvent;
using vesk::demo::parser::Parser;
using vesk::modifier_state::CModifierTableEntry;
using vesk::modifier_state::EffectiveModifierState;
using zentrel::entity::field_value::FieldValue;
using zentrel::playback::ParserState;

// A small JSON text builder: callers write the structure, it takes care of commas and escapes.
class Json {
 public:
  // Opens an array or object: a comma comes first if needed, then first_ is reset so the first
  // member gets none.
  Json& open(char c) {
    sep();
    out_ += c;
    first_ = true;
    return *this;
  }
  // Closing writes no comma, and clearing first_ makes the next item after the closed container
  // get one.
  Json& close(char c) {
    out_ += c;
    first_ = false;
    return *this;
  }
  // A key is a string followed by a colon; setting first_ keeps sep from putting a comma between
  // the colon and the value.
  Json& key(std::string_view k) {
    str(k);
    out_ += ':';
    first_ = true;
    return *this;
  }
  Json& str(std::string_view s) {
    sep();
    out_ += '"';
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += static_cast<char>(c);
      } else if (c < 0x20 || c >= 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);  // bytes, not characters: tests compare bytes
        out_ += buf;
      } else {
        out_ += static_cast<char>(c);
      }
    }
    out_ += '"';
    return *this;
  }
  // Writes lowercase hex, two digits per byte, as one JSON string: {0x0a, 0xff} gives "0aff".
  Json& hex(std::span<const uint8_t> bytes) {
    std::string s;
    for (uint8_t b : bytes) {
      char buf[3];
      std::snprintf(buf, sizeof buf, "%02x", b);
      s += buf;
    }
    return str(s);
  }
  // Writes text as is after the separator; every number and literal goes through here.
  Json& raw(std::string_view text) {
    sep();
    out_ += text;
    return *this;
  }
  Json& num(int64_t v) { return raw(std::to_string(v)); }
  Json& num(uint64_t v) { return raw(std::to_string(v)); }
  // NaN and the infinities are written as the bare words NaN, Infinity and -Infinity. Other values
  // go through double with 17 significant digits, enough for any float to read back to the same
  // value.
  Json& num(float f) {
    if (std::isnan(f)) return raw("NaN");
    if (std::isinf(f)) return raw(f > 0 ? "Infinity" : "-Infinity");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(f));
    return raw(buf);
  }
  Json& boolean(bool b) { return raw(b ? "true" : "false"); }
  Json& null() { return raw("null"); }

  // Ends the line and resets, so each print_line starts a fresh top-level value.
  void print_line() {
    std::fwrite(out_.data(), 1, out_.size(), stdout);
    std::fputc('\n', stdout);
    out_.clear();
    first_ = true;
  }

 private:
  // Puts a comma before every item except the first in its container; open, key, close and
  // print_line set first_ to steer it.
  void sep() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  std::string out_;
  bool first_ = true;
};

// The names are indexed by the Kind value, so their order must follow FieldValue::Kind.
const char* kind_name(FieldValue::Kind k) {
  static constexpr const char* kNames[] = {"Bool", "I32", "I64", "U32", "U64", "F32",
                                           "Bytes", "Vector2", "Vector3", "Vector4", "F32Vec", "QAngle"};
  return kNames[static_cast<size_t>(k)];
}

void floats(Json& j, std::initializer_list<float> values) {
  j.open('[');
  for (float f : values) j.num(f);
  j.close(']');
}

// Writes [KIND, VALUE]. Integers widen to 64 bits by signedness, floats go through num and bytes
// through hex, and fixed vectors and angles become float lists in member order.
void value(Json& j, const FieldValue& v) {
  namespace fv = zentrel::entity::field_value;
  j.open('[').str(kind_name(v.kind()));
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) j.boolean(x);
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) j.num(int64_t{x});
        else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, uint64_t>) j.num(uint64_t{x});
        else if constexpr (std::is_same_v<T, float>) j.num(x);
        else if constexpr (std::is_same_v<T, fv::Bytes>) j.hex(x.view());
        else if constexpr (std::is_same_v<T, fv::Vector2>) floats(j, {x.x, x.y});
        else if constexpr (std::is_same_v<T, fv::Vector3>) floats(j, {x.x, x.y, x.z});
        else if constexpr (std::is_same_v<T, fv::Vector4>) floats(j, {x.x, x.y, x.z, x.w});
        else if constexpr (std::is_same_v<T, fv::QAngle>) floats(j, {x.pitch, x.yaw, x.roll});
        else if constexpr (std::is_same_v<T, fv::F32Vec>) {
          j.open('[');
          for (float f : x.view()) j.num(f);
          j.close(']');
        }
      },
      v.variant());
  j.close(']');
}

// Empty slots are skipped. Fields are sorted by key, so the output does not depend on the map's
// iteration order, and keys are printed in hex, e.g. key 26 as "0x1a". A missing class name prints
// as an empty string.
void entities(Json& j, const ParserState& state) {
  j.key("entities").open('[');
  for (const auto& slot : state.entities.slots()) {
    if (!slot) continue;
    const auto& e = *slot;
    j.open('{');
    j.key("index").num(uint64_t{e.id.index}).key("serial").num(uint64_t{e.id.serial});
    j.key("class").str(e.class_name ? std::string_view(*e.class_name) : std::string_view());
    j.key("class_id").num(int64_t{e.class_id}).key("active").boolean(e.active);
    std::vector<std::pair<uint64_t, const FieldValue*>> fields;
    for (const auto& [k, v] : e.fields) fields.emplace_back(k, &v);
    std::sort(fields.begin(), fields.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    j.key("fields").open('{');
    for (const auto& [k, v] : fields) {
      char buf[24];
      std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(k));
      j.key(buf);
      value(j, *v);
    }
    j.close('}').close('}');
  }
  j.close(']');
}

// Entries are printed with their position as index; an absent key or absent user data prints as
// null.
void tables(Json& j, const ParserState& state) {
  j.key("tables").open('[');
  for (const auto& t : state.string_tables.tables()) {
    j.open('{').key("name").str(t.name).key("entries").open('[');
    for (size_t i = 0; i < t.entries.size(); ++i) {
      const auto& e = t.entries[i];
      j.open('[').num(uint64_t{i});
      if (e.key) j.str(*e.key); else j.null();
      if (e.user_data) j.hex(*e.user_data); else j.null();
      j.close(']');
    }
    j.close(']').close('}');
  }
  j.close(']');
}

// Unset optionals are left out entirely, key included. A CMsgVector becomes a nested object of its
// set members, and other integers widen by signedness.
template <class T>
void entry_field(Json& j, const char* name, const std::optional<T>& v) {
  if (!v) return;
  j.key(name);
  if constexpr (std::is_same_v<T, bool>) j.boolean(*v);
  else if constexpr (std::is_same_v<T, float>) j.num(*v);
  else if constexpr (std::is_same_v<T, std::string>) j.str(*v);
  else if constexpr (std::is_same_v<T, vesk_proto::proto::CMsgVector>) {
    j.open('{');
    entry_field(j, "x", v->x);
    entry_field(j, "y", v->y);
    entry_field(j, "z", v->z);
    entry_field(j, "w", v->w);
    j.close('}');
  } else if constexpr (std::is_signed_v<T>) j.num(int64_t{*v});
  else j.num(uint64_t{*v});
}

// Entries are sorted by serial for a stable order, and the serials become the object keys.
void modifiers(Json& j, const EffectiveModifierState& m) {
  std::vector<std::pair<uint32_t, const CModifierTableEntry*>> sorted;
  for (const auto& [serial, e] : m.state.entries()) sorted.emplace_back(serial, &e);
  std::sort(sorted.begin(), sorted.end());
  j.key("modifiers").open('{');
  for (const auto& [serial, e] : sorted) {
    j.key(std::to_string(serial)).open('{');
// Expands to one entry_field call per named member, using the member name as the JSON key.
#define VESK_DUMP_FIELD(name) entry_field(j, #name, e->name);
    VESK_DUMP_FIELD(entry_type) VESK_DUMP_FIELD(parent) VESK_DUMP_FIELD(serial_number)
    VESK_DUMP_FIELD(modifier_subclass) VESK_DUMP_FIELD(stack_count) VESK_DUMP_FIELD(max_stack_count)
    VESK_DUMP_FIELD(last_applied_time) VESK_DUMP_FIELD(duration) VESK_DUMP_FIELD(caster)
    VESK_DUMP_FIELD(ability) VESK_DUMP_FIELD(aura_provider_serial_number)
    VESK_DUMP_FIELD(aura_provider_ehandle) VESK_DUMP_FIELD(ability_subclass)
    VESK_DUMP_FIELD(in_aura_range) VESK_DUMP_FIELD(creation_time) VESK_DUMP_FIELD(attributes)
    VESK_DUMP_FIELD(bool1) VESK_DUMP_FIELD(bool2) VESK_DUMP_FIELD(bool3) VESK_DUMP_FIELD(bool4)
    VESK_DUMP_FIELD(int1) VESK_DUMP_FIELD(int2) VESK_DUMP_FIELD(int3) VESK_DUMP_FIELD(int4)
    VESK_DUMP_FIELD(float1) VESK_DUMP_FIELD(float2) VESK_DUMP_FIELD(float3) VESK_DUMP_FIELD(float4)
    VESK_DUMP_FIELD(uint1) VESK_DUMP_FIELD(uint2) VESK_DUMP_FIELD(uint3) VESK_DUMP_FIELD(uint4)
    VESK_DUMP_FIELD(vec1) VESK_DUMP_FIELD(vec2) VESK_DUMP_FIELD(vec3) VESK_DUMP_FIELD(vec4)
    VESK_DUMP_FIELD(string1) VESK_DUMP_FIELD(string2) VESK_DUMP_FIELD(string3)
    VESK_DUMP_FIELD(string4) VESK_DUMP_FIELD(float5) VESK_DUMP_FIELD(float6) VESK_DUMP_FIELD(float7)
    VESK_DUMP_FIELD(float8) VESK_DUMP_FIELD(float9) VESK_DUMP_FIELD(float10) VESK_DUMP_FIELD(float11)
    VESK_DUMP_FIELD(float12) VESK_DUMP_FIELD(float13) VESK_DUMP_FIELD(float14) VESK_DUMP_FIELD(float15)
    VESK_DUMP_FIELD(float16)
#undef VESK_DUMP_FIELD
    j.close('}');
  }
  j.close('}');
}

// Each event is an object with its tick, message type, name, key/value pairs as two-item lists,
// and its payload in hex.
void events(Json& j, const char* name, const std::vector<GameEvent>& list) {
  j.key(name).open('[');
  for (const auto& e : list) {
    j.open('{').key("tick").num(int64_t{e.tick}).key("type").num(int64_t{e.message_type});
    j.key("name").str(e.name).key("keys").open('[');
    for (const auto& [k, v] : e.keys) j.open('[').str(k).str(v).close(']');
    j.close(']').key("payload").hex(e.payload).close('}');
  }
  j.close(']');
}

// One object per line, in the order tick, entities, tables, modifiers and then events, which
// appear only when a queue is passed.
void state_line(Json& j, const ParserState& state, const EffectiveModifierState& mods,
                const std::vector<GameEvent>* queued) {
  j.open('{').key("tick").num(int64_t{state.tick});
  entities(j, state);
  tables(j, state);
  modifiers(j, mods);
  if (queued) events(j, "events", *queued);
  j.close('}').print_line();
}

// Splits on commas and requires each item to be a whole decimal number: "5,12" gives {5, 12}. An
// empty item, as in "5,,12" or ",5", or text such as "5x" gives nullopt. A trailing comma simply
// ends the loop and is accepted.
std::optional<EventTypes> parse_types(const char* text) {
  EventTypes types;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t comma = std::min(rest.find(','), rest.size());
    const std::string item(rest.substr(0, comma));
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0') return std::nullopt;
    types.insert(static_cast<int32_t>(v));
    rest.remove_prefix(std::min(comma + 1, rest.size()));
  }
  return types;
}

// On failure, prints the message on stderr with the tool's name and exits with status 1.
int fail(const std::string& what) {
  std::fprintf(stderr, "demo_dump: %s\n", what.c_str());
  return 1;
}

// Bad arguments exit with 2, which sets them apart from decoder failures, which give 1.
int usage() {
  std::fprintf(stderr, "usage: demo_dump DEMO [--seek TICK] [--events TYPE,...] [--scan TYPE,...]\n");
  return 2;
}

int run(const std::vector<uint8_t>& bytes, std::optional<int32_t> seek,
        const std::optional<EventTypes>& queue, const std::optional<EventTypes>& scan) {
  Parser parser(bytes);
  Json j;
  // The index line comes first in both modes; failing to read it ends the run before any state
  // line.
  auto offsets = parser.full_packet_offsets();
  if (!offsets) return fail(offsets.error().to_string());
  j.open('{').key("full_packets").open('[');
  for (const auto& [offset, tick] : *offsets) j.open('[').num(offset).num(int64_t{tick}).close(']');
  j.close(']').close('}').print_line();

  if (seek) {
    // With --seek, only the state after parse_to_tick is printed, with no events and no per-tick
    // lines.
    auto state = parser.parse_to_tick(*seek);
    if (!state) return fail(state.error().to_string());
    EffectiveModifierState mods;
    // Modifiers are rebuilt from that state's string tables.
    mods.rebuild(state->string_tables, std::nullopt);
    state_line(j, *state, mods, nullptr);
  } else {
    // The session behind Parser::decode_segment, opened here so that its adapter can queue events.
    auto demo = zentrel::playback::DemoParser::open(bytes);
    if (!demo) return fail(demo.error().to_string());
    // session() then checks that the demo opened here matches the prepared playback's buffer and
    // limits.
    auto prepared = parser.prepared();
    if (!prepared) return fail(prepared.error().to_string());
    auto session = (*prepared)->session(*demo);
    if (!session) return fail(session.error().to_string());
    if (queue) session->adapter().enable_event_types(*queue);
    EffectiveModifierState mods;
    // Modifiers start from the prepared sign-on state, and each visit then updates them from that
    // visit's tables.
    mods.rebuild((*prepared)->state.string_tables, std::nullopt);
    auto& adapter = session->adapter();
    // nullopt starts at the sign-on end and the largest tick sets no end, so every tick the loop
    // visits gets a line.
    auto done = session->decode_segment(
        std::nullopt, std::numeric_limits<int32_t>::max(), nullptr, [&](const ParserState& state) {
          (void)mods.update(state.string_tables, std::nullopt);
          state_line(j, state, mods, queue ? &adapter.events : nullptr);
          // Cleared after each line, so each line holds only the events queued for its own tick.
          adapter.events.clear();
        });
    if (!done) return fail(done.error().to_string());
  }

  // The scan runs separately after the dump and prints its own last line.
  if (scan) {
    auto found = parser.events_filtered(*scan);
    if (!found) return fail(found.error().to_string());
    j.open('{');
    events(j, "scan", *found);
    j.close('}').print_line();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::optional<int32_t> seek;
  std::optional<EventTypes> queue, scan;
  // Options come in pairs after the demo path. An option without a value, an unknown option or a
  // bad type list prints usage, and a repeated option keeps its last value.
  for (int i = 2; i < argc; ++i) {
    const std::string_view opt(argv[i]);
    if (i + 1 >= argc) return usage();
    const char* arg = argv[++i];
    if (opt == "--seek") {
      seek = static_cast<int32_t>(std::strtol(arg, nullptr, 10));
    } else if (opt == "--events" || opt == "--scan") {
      auto types = parse_types(arg);
      if (!types) return usage();
      (opt == "--events" ? queue : scan) = std::move(types);
    } else {
      return usage();
    }
  }
  // The whole file is read into memory before any decoding starts.
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return fail(std::string("cannot read ") + argv[1]);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return run(bytes, seek, queue, scan);
}
