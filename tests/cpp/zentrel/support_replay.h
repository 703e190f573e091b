// A minimal test-side replay of a whole demo into a ParserState: frames commands, decodes bodies
// and, for send tables, class information, packets and full packets, decodes the messages and
// calls the decoder state's installs, string-table and entity operations. Protobuf failures are
// reported as parse errors. Header-only so that the benchmarks can use it too.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "proto/demo.h"
#include "proto/net_messages.h"
#include "proto/signon.h"
#include "proto/wire/message.h"
#include "zentrel/demo/packet_messages.h"
#include "zentrel/playback/demo_parser.h"
#include "zentrel/playback/parser_state.h"

namespace vesk_test {

// Counters filled by Replay::run and handle_packet; the stop command is not counted in commands.
struct ReplayStats {
  uint64_t commands = 0;
  uint64_t packets = 0;
  uint64_t ticks = 0;  // distinct ticks seen (changes of tick)
  uint64_t entity_messages = 0;
  uint64_t entity_changes = 0;  // EntityChange records over the whole replay
};

// The decoder settings the game passes with every serializer install.
inline zentrel::entity::field_decoder::FieldDecoderConfig citadel_decoder_config() {
  // A fresh config is built on every call, so callers may change their copy freely.
  zentrel::entity::field_decoder::FieldDecoderConfig c;
  c.array_length_constants = {{"MAX_ABILITY_DRAFT_ABILITIES", 48},
                              {"DOTA_ABILITY_DRAFT_HEROES_PER_GAME", 10}};
  c.pointer_types = {"CBodyComponentDCGBaseAnimating"};
  c.serializer_vector_types = {"m_SpeechBubbles", "DOTA_CombatLogQueryProgress"};
  c.char_as_integer = c.pitch_yaw_angles = c.raw_precise_angles = true;
  return c;
}

// Replays commands into the caller's ParserState through a CommandContext built with default
// DecodeLimits and the optional class set keep.
class Replay {
 public:
  using Error = zentrel::error::Error;
  template <class T>
  using Result = zentrel::Result<T>;

  Replay(zentrel::playback::ParserState& state,
         const zentrel::entity::entities::EntityClassSet* keep = nullptr)
      : ctx_(state, zentrel::DecodeLimits{}, keep) {}

  const ReplayStats& stats() const { return stats_; }
  zentrel::playback::CommandContext& context() { return ctx_; }

  // The whole stream from byte 16 to the stop command or the end. `on_tick`, when given, sees the
  // state at the end of every tick (before its changes are cleared) and after the last command.
  Result<void> run(std::span<const uint8_t> file, const std::function<void()>& on_tick = {}) {
    // Opening parses the header. Commands are then read from kHeaderSize onward, so the whole
    // stream is replayed whatever sign-on end the demo has.
    VESK_TRY_ASSIGN(auto demo, zentrel::playback::DemoParser::open(file));
    VESK_TRY_ASSIGN(auto iter, demo.commands_from(zentrel::demo::stream::kHeaderSize));
    while (true) {
      VESK_TRY_ASSIGN(auto frame, iter.next());
      // A null frame is the end of the data; a stop command ends the replay without being counted
      // or handled.
      if (!frame || frame->kind == zentrel::demo::stream::kStopKind) break;
      ++stats_.commands;
      // A tick change closes the previous tick: on_tick sees its state, its changes are added to
      // the totals and then cleared, so each change is counted once. The first frame also counts
      // as a change when its tick differs from the state's starting tick.
      if (frame->tick != ctx_.state.tick) {
        if (on_tick) on_tick();
        stats_.entity_changes += ctx_.state.entities.changes().size();
        ctx_.state.clear_tick_changes();
        ++stats_.ticks;
      }
      // Set before the body is handled, so handlers see the tick of their own command.
      ctx_.state.tick = frame->tick;
      // body_ is reused for every command's decoded body.
      VESK_TRY(frame->decode_body(body_));
      VESK_TRY(handle_command(frame->kind, body_));
    }
    // The last tick is never followed by a change, so it is reported and counted here without
    // clearing, which leaves its changes in the state.
    if (on_tick) on_tick();
    stats_.entity_changes += ctx_.state.entities.changes().size();
    return {};
  }

  // Dispatches one decoded command body by kind; kinds with no case are ignored and succeed.
  Result<void> handle_command(int32_t kind, std::span<const uint8_t> body) {
    namespace p = vesk_proto::proto;
    switch (kind) {
      case zentrel::demo::stream::kSendTablesKind: {
        VESK_TRY_ASSIGN(const auto tables, decode<p::CDemoSendTables>(body));
        const std::vector<uint8_t> empty;
        const auto& data = tables.data ? *tables.data : empty;
        // The send-tables data starts with a varint length prefix: bytes with the high bit set
        // continue it, for up to 10 bytes. With 0x85 0x02 first, at ends at 2 and the serializer
        // message is decoded from byte 2. Data that ends inside the prefix, including empty data,
        // gives an eof error.
        size_t at = 0;
        while (true) {
          if (at >= data.size()) return vesk::util::unexpected(Error::eof(8, 0));
          if (!(data[at++] & 0x80) || at == 10) break;
        }
        VESK_TRY_ASSIGN(auto flat, decode<p::CsvcMsgFlattenedSerializer>(
                                       std::span<const uint8_t>(data).subspan(at)));
        return ctx_.install_serializers(convert(flat), citadel_decoder_config());
      }
      case zentrel::demo::stream::kClassInfoKind: {
        VESK_TRY_ASSIGN(const auto info, decode<p::CDemoClassInfo>(body));
        std::vector<zentrel::entity::class_info::ClassEntry> entries;
        for (const auto& c : info.classes)
          entries.push_back({c.table_name.value_or(""),
                             zentrel::entity::class_info::make_shared_text(c.network_name.value_or("")),
                             c.class_id.value_or(0)});
        // Instance baselines are refreshed once the class list is in, as they are again after a
        // full packet's string-table snapshot.
        VESK_TRY(ctx_.install_class_info(std::move(entries)));
        ctx_.state.string_tables.update_instance_baselines();
        return {};
      }
      case zentrel::demo::stream::kPacketKind:
      case zentrel::demo::stream::kSignonPacketKind: {
        VESK_TRY_ASSIGN(const auto packet, decode<p::CDemoPacket>(body));
        // A packet without data is walked as zero bytes.
        return handle_packet(packet.data ? std::span<const uint8_t>(*packet.data)
                                         : std::span<const uint8_t>());
      }
      case zentrel::demo::stream::kFullPacketKind: {
        VESK_TRY_ASSIGN(const auto full, decode<p::CDemoFullPacket>(body));
        // The snapshot and its baseline refresh come before the nested packet, so that packet is
        // handled against the restored tables.
        if (full.string_table) {
          VESK_TRY(ctx_.state.string_tables.apply_snapshot(*full.string_table, false, ctx_.limits));
          ctx_.state.string_tables.update_instance_baselines();
        }
        if (full.packet)
          return handle_packet(full.packet->data ? std::span<const uint8_t>(*full.packet->data)
                                                 : std::span<const uint8_t>());
        return {};
      }
      default:
        return {};
    }
  }

  // Counts the packet, then walks its messages with packet_messages::walk. The walk is given the
  // limits, the reused payload_ buffer, the admit filter and the handler.
  Result<void> handle_packet(std::span<const uint8_t> data) {
    namespace p = vesk_proto::proto;
    ++stats_.packets;
    // Only these four message ids are admitted, and handle has a case for each of them and nothing
    // else.
    const auto admit = [](int32_t type) {
      return type == p::CsvcMsgServerInfo::kId || type == p::CsvcMsgCreateStringTable::kId ||
             type == p::CsvcMsgUpdateStringTable::kId || type == p::CsvcMsgPacketEntities::kId;
    };
    const auto handle = [&](int32_t type, std::span<const uint8_t> payload) -> Result<void> {
      switch (type) {
        case p::CsvcMsgServerInfo::kId: {
          VESK_TRY_ASSIGN(const auto info, decode<p::CsvcMsgServerInfo>(payload));
          // The interval is set only when the message carries one.
          if (info.tick_interval) VESK_TRY(ctx_.set_tick_interval(*info.tick_interval));
          break;
        }
        case p::CsvcMsgCreateStringTable::kId: {
          VESK_TRY_ASSIGN(const auto msg, decode<p::CsvcMsgCreateStringTable>(payload));
          VESK_TRY(ctx_.state.string_tables.create_table(msg, ctx_.limits));
          break;
        }
        case p::CsvcMsgUpdateStringTable::kId: {
          VESK_TRY_ASSIGN(const auto msg, decode<p::CsvcMsgUpdateStringTable>(payload));
          VESK_TRY(ctx_.state.string_tables.update_table(msg, ctx_.limits));
          break;
        }
        case p::CsvcMsgPacketEntities::kId: {
          VESK_TRY_ASSIGN(const auto msg, decode<p::CsvcMsgPacketEntities>(payload));
          ++stats_.entity_messages;
          auto& s = ctx_.state;
          // Entity updates use the class info, string tables, serializers and decoder state
          // installed by earlier commands.
          VESK_TRY(s.entities.handle_packet_entities(msg, s.class_info, s.string_tables,
                                                     s.serializers, ctx_.decode, ctx_.field_paths,
                                                     ctx_.entity_classes));
          break;
        }
      }
      return {};
    };
    return zentrel::demo::packet_messages::walk(data, ctx_.limits, payload_, admit, handle);
  }

 private:
  // Turns a wire decoding failure into a parse error with the same text, so every failure comes
  // back as zentrel's Error.
  template <class M>
  static Result<M> decode(std::span<const uint8_t> bytes) {
    auto r = vesk_proto::wire::decode<M>(bytes);
    if (!r) return vesk::util::unexpected(Error::parse(r.error().to_string()));
    return std::move(*r);
  }

  // Copies the wire message into the decoder's FlattenedSerializer field by field; a field counts
  // as polymorphic when it lists any polymorphic types.
  static zentrel::entity::serializers::FlattenedSerializer convert(
      const vesk_proto::proto::CsvcMsgFlattenedSerializer& m) {
    zentrel::entity::serializers::FlattenedSerializer f;
    f.symbols = m.symbols;
    for (const auto& s : m.serializers) f.serializers.push_back({s.serializer_name_sym, s.fields_index});
    for (const auto& d : m.fields_)
      f.fields.push_back({d.var_type_sym, d.var_name_sym, d.bit_count, d.low_value, d.high_value,
                          d.encode_flags, d.field_serializer_name_sym, d.send_node_sym,
                          d.var_encoder_sym, !d.polymorphic_types.empty()});
    return f;
  }

  zentrel::playback::CommandContext ctx_;
  // Both buffers are reused across commands and packets rather than allocated each time.
  std::vector<uint8_t> body_;
  std::vector<uint8_t> payload_;
  ReplayStats stats_;
};

}  // namespace vesk_test
