// One networked game object of a replay: its class, identity, whether it is in the update stream,
// and every field value decoded for it so far, keyed by packed field path. Readers resolve a
// dotted name to a FieldKey once per class and then read any entity of that class through the
// typed getters, which answer a neutral default for a missing key or an unexpected value kind.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "absl/hash/hash.h"
#include "zentrel/entity/class_info.h"
#include "zentrel/entity/field_decoder.h"
#include "zentrel/entity/field_map.h"
#include "zentrel/entity/field_path.h"
#include "zentrel/entity/field_value.h"
#include "zentrel/entity/serializers.h"
#include "zentrel/error.h"
#include "zentrel/io/bitreader.h"

namespace zentrel::entity::entities {

using class_info::SharedText;
using field_decoder::FieldDecodeContext;
using field_path::FieldKey;
using field_path::FieldPath;
using field_value::FieldValue;
using io::bitreader::BitReader;
using serializers::Serializer;

struct EntityId {
  uint32_t index = 0;   // 0 to 16,383: the slot in the container
  uint32_t serial = 0;  // sent with the creation (17 bits)

  bool operator==(const EntityId&) const = default;
  template <typename H>
  friend H AbslHashValue(H h, const EntityId& id) {
    return H::combine(std::move(h), id.index, id.serial);
  }
};

struct Entity {
  SharedText class_name;  // shared with the class table and change records, never copied
  FieldMap fields;        // the union of the baseline and every update so far
  EntityId id;
  int32_t class_id = 0;
  bool active = true;  // false after it left the update stream without being deleted

  // In-memory construction (also for tests and tools): an active entity without values whose
  // field map has room for `reserve` entries. Fields can then be set directly in `fields`.
  static Entity make(SharedText class_name, EntityId id, int32_t class_id, size_t reserve = 0);

  // Applies one entity-update record: its field paths (read into the caller's reusable list),
  // then one value per path. A value that fails to decode gives "field #{} key={:#x} (type: {},
  // decoder: {:?}, pos: {}, remaining: {}): {}"; values stored before the failure stay.
  Result<void> apply_update(BitReader& reader, const Serializer& serializer,
                            FieldDecodeContext& ctx, std::vector<FieldPath>& paths);
  // Reads past one record without an entity, leaving the reader where apply_update would.
  static Result<void> skip_update(BitReader& reader, const Serializer& serializer,
                                  FieldDecodeContext& ctx, std::vector<FieldPath>& paths);

  // Typed reads. None converts between booleans, integers and floats; an absent key answers the
  // default without a lookup.
  bool get_bool(std::optional<FieldKey> key) const;
  int64_t get_i64(std::optional<FieldKey> key) const;
  uint32_t get_u32(std::optional<FieldKey> key) const;
  std::optional<uint64_t> get_u64(std::optional<FieldKey> key) const;
  float get_f32(std::optional<FieldKey> key) const;
  // An entity handle: the raw 32 bits (the index is the low 14).
  std::optional<uint32_t> get_handle(std::optional<FieldKey> key) const;
  std::array<float, 3> get_qangle(std::optional<FieldKey> key) const;
  const FieldValue* field_value(std::optional<FieldKey> key) const;
  // Resolves the name on every call: for names read once, not per tick.
  const FieldValue* get_by_name(std::string_view name, const Serializer& serializer) const;

 private:
  [[gnu::cold]] Result<void> apply_update_checked(BitReader& reader, const Serializer& serializer,
                                                  FieldDecodeContext& ctx, std::vector<FieldPath>& paths);
  // Decodes field number `number` with the checked decoder and stores it under `key`.
  [[gnu::noinline]] Result<void> store_checked(size_t number, FieldKey key,
                                               const serializers::SerializerField& field,
                                               BitReader& reader, FieldDecodeContext& ctx);
};

}  // namespace zentrel::entity::entities
