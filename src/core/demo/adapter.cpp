// Command handling of the game adapter: sign-on installs, packets and full packets. The packet
// loop itself is in adapter_packet.cpp.
#include "core/demo/adapter.h"

#include "proto/demo.h"
#include "proto/signon.h"
#include "proto/wire/message.h"
#include "zentrel/demo/stream.h"
#include "zentrel/entity/class_info.h"
#include "zentrel/entity/serializers.h"

namespace vesk::demo::adapter {

namespace {

using vesk::util::unexpected;
using zentrel::playback::CommandContext;
namespace proto = vesk_proto::proto;
namespace wire = vesk_proto::wire;

// Demo command kinds the adapter acts on.
using zentrel::demo::stream::kClassInfoKind;
using zentrel::demo::stream::kFullPacketKind;
using zentrel::demo::stream::kPacketKind;
using zentrel::demo::stream::kSendTablesKind;
using zentrel::demo::stream::kSignonPacketKind;

// An absent field becomes an empty span, so the decoders see zero bytes rather than nothing.
template <class Data>  // wire::Bytes or wire::ByteView
std::span<const uint8_t> bytes_or_empty(const std::optional<Data>& bytes) {
  return bytes ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>();
}

// Moves the symbol table and field index lists out of the message. A field is marked polymorphic
// when its list of polymorphic types is non-empty.
zentrel::entity::serializers::FlattenedSerializer flatten(proto::CsvcMsgFlattenedSerializer&& msg) {
  zentrel::entity::serializers::FlattenedSerializer out;
  out.symbols = std::move(msg.symbols);
  out.serializers.reserve(msg.serializers.size());
  for (auto& s : msg.serializers)
    out.serializers.push_back({s.serializer_name_sym, std::move(s.fields_index)});
  out.fields.reserve(msg.fields_.size());
  for (const auto& f : msg.fields_) {
    out.fields.push_back({f.var_type_sym, f.var_name_sym, f.bit_count, f.low_value, f.high_value,
                          f.encode_flags, f.field_serializer_name_sym, f.send_node_sym,
                          f.var_encoder_sym, !f.polymorphic_types.empty()});
  }
  return out;
}

}  // namespace

// Only the descriptors are set. All other members keep their defaults, and event collection stays
// off.
CitadelAdapter CitadelAdapter::session_adapter(const EventDescriptors& prepared) {
  CitadelAdapter adapter;
  adapter.descriptors = prepared;
  return adapter;
}

// Built on the first call by a function-local static initializer. Every later call returns the
// same object.
const zentrel::entity::field_decoder::FieldDecoderConfig& CitadelAdapter::field_decoder_config() {
  static const auto config = [] {
    zentrel::entity::field_decoder::FieldDecoderConfig c;
    c.ammo_field = std::nullopt;
    c.array_length_constants = {{"MAX_ABILITY_DRAFT_ABILITIES", 48},
                                {"DOTA_ABILITY_DRAFT_HEROES_PER_GAME", 10}};
    c.pointer_types = {"CBodyComponentDCGBaseAnimating"};
    c.serializer_vector_types = {"m_SpeechBubbles", "DOTA_CombatLogQueryProgress"};
    c.char_as_integer = true;
    c.pitch_yaw_angles = true;
    c.raw_precise_angles = true;
    return c;
  }();
  return config;
}

void CitadelAdapter::enable_event_types(const EventTypes& types) {
  // This is the only place shown that turns collect_events on.
  event_types = types;
  collect_events = true;
}

Result<void> CitadelAdapter::handle_command(int32_t kind, int32_t tick,
                                            std::span<const uint8_t> body, CommandContext& ctx) {
  switch (kind) {
    case kSendTablesKind:
      return install_send_tables(body, ctx);
    case kClassInfoKind:
      return install_class_info(body, ctx);
    case kPacketKind:
    case kSignonPacketKind: {
      // Packet and sign-on packet commands are decoded and handled the same way.
      VESK_TRY_ASSIGN(const auto packet, proto::CDemoPacketView::decode(body));
      return handle_packet(bytes_or_empty(packet.data), tick, ctx);
    }
    case kFullPacketKind:
      return handle_full_packet(body, tick, ctx);
    // Unknown command kinds are skipped with success.
    default:
      return {};
  }
}

Result<void> CitadelAdapter::install_send_tables(std::span<const uint8_t> body,
                                                 CommandContext& ctx) {
  VESK_TRY_ASSIGN(const auto tables, wire::decode<proto::CDemoSendTablesView>(body));
  const std::span<const uint8_t> data = bytes_or_empty(tables.data);
  // The flattened serializers follow a varint (their length, not needed here) of at most ten
  // bytes; the tenth byte ends it whatever its top bit.
  size_t at = 0;
  for (;;) {
    // Data that ends inside the varint gives an end-of-input error.
    if (at >= data.size()) return unexpected(Error(zentrel::error::Error::eof(8, 0)));
    const uint8_t byte = data[at++];
    // For example, the bytes 0x96 0x01 end the varint at offset 2, and the serializers are decoded
    // from there.
    if (byte < 0x80 || at == 10) break;
  }
  VESK_TRY_ASSIGN(auto flattened,
                  wire::decode<proto::CsvcMsgFlattenedSerializer>(data.subspan(at)));
  // The serializers are installed together with the shared field decoder settings.
  VESK_TRY(ctx.install_serializers(flatten(std::move(flattened)), field_decoder_config()));
  return {};
}

Result<void> CitadelAdapter::install_class_info(std::span<const uint8_t> body,
                                                CommandContext& ctx) {
  VESK_TRY_ASSIGN(auto info, wire::decode<proto::CDemoClassInfo>(body));
  std::vector<zentrel::entity::class_info::ClassEntry> entries;
  entries.reserve(info.classes.size());
  for (auto& c : info.classes) {
    // The decoded texts are moved into the entry: no copy of a name.
    entries.push_back({c.table_name ? std::move(*c.table_name) : std::string(),
                       std::make_shared<const std::string>(
                           c.network_name ? std::move(*c.network_name) : std::string()),
                       c.class_id.value_or(0)});
  }
  VESK_TRY(ctx.install_class_info(std::move(entries)));
  // The instance baselines are refreshed after each class info install, as they are after a string
  // table snapshot.
  ctx.state.string_tables.update_instance_baselines();
  return {};
}

Result<void> CitadelAdapter::handle_full_packet(std::span<const uint8_t> body, int32_t tick,
                                                CommandContext& ctx) {
  VESK_TRY_ASSIGN(const auto full, proto::CDemoFullPacket::decode(body));
  if (full.string_table) {
    // The snapshot is applied with skip_active_modifiers and the context's limits. An error stops
    // the command before the embedded packet is handled.
    VESK_TRY(ctx.state.string_tables.apply_snapshot(*full.string_table, skip_active_modifiers,
                                                    ctx.limits));
    ctx.state.string_tables.update_instance_baselines();
  }
  // The embedded packet is handled like a normal packet at the same tick. A full packet without
  // one succeeds with no further work.
  if (full.packet) return handle_packet(bytes_or_empty(full.packet->data), tick, ctx);
  return {};
}

}  // namespace vesk::demo::adapter
