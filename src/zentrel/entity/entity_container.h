// The entities of one decoder state and the entity delta stream that changes them: one slot per
// entity index, the class of every index whose entity is read past rather than stored, and what
// happened to entities during the current tick, in order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "proto/net_messages.h"
#include "zentrel/entity/baseline_cache.h"
#include "zentrel/entity/class_info.h"
#include "zentrel/entity/entity.h"
#include "zentrel/entity/serializer_bindings.h"
#include "zentrel/entity/serializers.h"
#include "zentrel/entity/string_tables.h"

namespace zentrel::entity::entities {

// Entity indices are below this (the engine's MAX_EDICTS: 14-bit handles).
inline constexpr uint32_t kMaxEntities = 16384;

enum class EntityChangeKind : uint8_t { Created = 0, Updated = 1, Entered = 2, Left = 3, Deleted = 4 };

// A record of this tick. `class_name` is the entity's own name text, valid until the container's
// changes are cleared: a record stores no reference count (one atomic increment and decrement per
// record otherwise), so the container keeps the names of the entities it drops until then.
struct EntityChange {
  const std::string* class_name = nullptr;
  EntityId id;
  int32_t class_id = 0;
  EntityChangeKind kind = EntityChangeKind::Created;
};

// The class names whose entities a pass keeps; others are read past.
using EntityClassSet = absl::flat_hash_set<std::string>;

class EntityContainer {
 public:
  // Stores an entity at its index, recording Deleted for a replaced one, then Created.
  void put_entity(uint32_t index, Entity entity);
  // Applies one update record to the entity at the index; Updated, or Entered when it had left.
  Result<void> handle_update(uint32_t index, BitReader& reader,
                             const serializers::SerializerContainer& serializers,
                             FieldDecodeContext& ctx, std::vector<FieldPath>& paths);
  // The entity leaves the update stream (Left), or with `remove` is deleted.
  void handle_leave(uint32_t index, bool remove);
  void delete_entity(uint32_t index);
  void set_skipped(uint32_t index, int32_t class_id);
  void clear_entity_changes() {
    changes_.clear();
    dropped_names_.clear();
  }
  // Empties this tick's touched indices and change records (capacity kept).
  void clear_tick_changes() {
    touched_.clear();
    clear_entity_changes();
  }

  // Applies one CsvcMsgPacketEntities (owning or borrowing its delta stream). With a keep-set only
  // entities of those classes are stored. A failure leaves the entries before the failing one
  // applied.
  template <class EntityData>
  Result<void> handle_packet_entities(
      const vesk_proto::proto::BasicCsvcMsgPacketEntities<EntityData>& msg,
      const class_info::ClassInfo& classes, const string_tables::StringTableContainer& tables,
      const serializers::SerializerContainer& serializers, FieldDecodeContext& ctx,
      std::vector<FieldPath>& paths, const EntityClassSet* keep) {
    return handle_entity_stream(msg.updated_entries.value_or(0),
                                msg.entity_data ? std::span<const uint8_t>(*msg.entity_data)
                                                : std::span<const uint8_t>(),
                                msg.has_pvs_vis_bits_deprecated.value_or(0) != 0, classes, tables,
                                serializers, ctx, paths, keep);
  }

  const serializer_bindings::SerializerBindings& serializer_bindings() const { return bindings_; }
  const std::vector<std::optional<Entity>>& slots() const { return slots_; }
  // The entity at an index, if any.
  const Entity* get(uint32_t index) const {
    return index < slots_.size() && slots_[index] ? &*slots_[index] : nullptr;
  }
  const std::vector<int32_t>& skipped_classes() const { return skipped_classes_; }
  const std::vector<uint32_t>& touched() const { return touched_; }
  const std::vector<EntityChange>& changes() const { return changes_; }
  uint64_t live_count() const { return live_count_; }

 private:
  // The message's `count` entries of the delta stream `data`; `pvs_bits`: two visibility bits
  // per update entry.
  Result<void> handle_entity_stream(int32_t count, std::span<const uint8_t> data, bool pvs_bits,
                                    const class_info::ClassInfo& classes,
                                    const string_tables::StringTableContainer& tables,
                                    const serializers::SerializerContainer& serializers,
                                    FieldDecodeContext& ctx, std::vector<FieldPath>& paths,
                                    const EntityClassSet* keep);
  Result<const Serializer*> find_serializer(int32_t class_id, const SharedText& class_name,
                                            const serializers::SerializerContainer& serializers) const;
  struct CreateHeader {
    int32_t class_id = 0;
    uint32_t serial = 0;
    const class_info::ClassEntry* entry = nullptr;
    const Serializer* serializer = nullptr;
  };
  Result<CreateHeader> read_create_header(BitReader& reader, const class_info::ClassInfo& classes,
                                          const serializers::SerializerContainer& serializers) const;
  // Builds the entity, applies baseline and create delta; `wrap` adds the context texts.
  Result<Entity> build_entity(uint32_t index, const CreateHeader& h, BitReader& reader,
                              const string_tables::StringTableContainer& tables,
                              const serializers::SerializerToken& token, FieldDecodeContext& ctx,
                              std::vector<FieldPath>& paths, bool wrap);
  Result<void> handle_create(uint32_t index, BitReader& reader,
                             const class_info::ClassInfo& classes,
                             const string_tables::StringTableContainer& tables,
                             const serializers::SerializerContainer& serializers,
                             FieldDecodeContext& ctx, std::vector<FieldPath>& paths,
                             const EntityClassSet* keep);
  Result<void> handle_kept_update(uint32_t index, BitReader& reader,
                                  const class_info::ClassInfo& classes,
                                  const serializers::SerializerContainer& serializers,
                                  FieldDecodeContext& ctx, std::vector<FieldPath>& paths);
  // handle_update's body, for this class's own loops.
  Result<void> update_record(uint32_t index, BitReader& reader,
                             const serializers::SerializerContainer& serializers,
                             FieldDecodeContext& ctx, std::vector<FieldPath>& paths);
  // Forced inline: it runs once per entity record, and the compiler would keep it out of line.
  [[gnu::always_inline]] void record(const Entity& e, EntityChangeKind kind) {
    changes_.push_back(EntityChange{e.class_name.get(), e.id, e.class_id, kind});
  }
  // Records Deleted for an entity leaving its slot and keeps its name for the record.
  void record_dropped(Entity& e) {
    record(e, EntityChangeKind::Deleted);
    dropped_names_.push_back(std::move(e.class_name));
  }

  serializer_bindings::SerializerBindings bindings_;
  BaselineCache baselines_;
  std::vector<std::optional<Entity>> slots_;
  std::vector<int32_t> skipped_classes_;
  std::vector<uint32_t> touched_;
  std::vector<EntityChange> changes_;
  std::vector<SharedText> dropped_names_;  // of the entities dropped since the changes were cleared
  uint64_t live_count_ = 0;
};

}  // namespace zentrel::entity::entities
