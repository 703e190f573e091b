/*
 * Keeps a replay's entities by slot index and applies the packet-entities stream to them.
 * handle_entity_stream decodes each record's index delta and command, then routes the record to
 * leave/delete, create or update. A create reads a class header, resolves the serializer through
 * the class bindings or the serializer container, lays the entity over the class's cached baseline
 * and applies its create delta. With a keep set, entities of other classes are read past instead
 * of built, and skipped_classes_ remembers their class id so later updates can be skipped with the
 * right serializer.
 */
#include "absl/strings/string_view.h"
#include "zentrel/entity/entity_container.h"

#include <new>

namespace zentrel::entity::entities {

using error::Error;
using vesk::util::unexpected;

namespace {

// Serial numbers of entity handles (the engine's NUM_SERIAL_NUM_BITS).
constexpr uint32_t kSerialBits = 17;

[[gnu::cold]] vesk::util::Unexpected<Error> parse_error(std::string text) {
  return unexpected(Error::parse(std::move(text)));
}

// The debug form of an optional class name: Some("name") or None.
std::string debug_name(const Entity* e) {
  // Quotes and backslashes in the name get a backslash in front, so the output stays one quoted
  // string.
  if (!e) return "None";
  std::string out = "Some(\"";
  for (char c : *e->class_name) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\")";
}

}  // namespace

void EntityContainer::put_entity(uint32_t index, Entity entity) {
  if (index >= slots_.size()) slots_.resize(static_cast<size_t>(index) + 1);
  // The old occupant is taken out first so it can be reported as dropped before the new one is
  // recorded as created. The live count only rises when the slot was empty.
  std::optional<Entity> previous = std::move(slots_[index]);
  slots_[index] = std::move(entity);
  if (!previous) ++live_count_;
  if (previous) record_dropped(*previous);
  record(*slots_[index], EntityChangeKind::Created);
  touched_.push_back(index);
}

Result<const Serializer*> EntityContainer::find_serializer(
    int32_t class_id, const SharedText& class_name,
    const serializers::SerializerContainer& serializers) const {
  if (const auto* b = bindings_.get(class_id)) {
    // The binding is reused only when its name is this class's name, either the same shared text
    // by pointer or equal text.
    if (b->class_name == class_name || *b->class_name == *class_name) return b->serializer.get();
  }
  if (const Serializer* s = serializers.find(*class_name)) return s;
  return parse_error("no serializer for " + *class_name);
}

// Inlined into the entity stream's loop and the kept-class update: a call and a result object
// less per record.
[[gnu::always_inline]] inline Result<void> EntityContainer::update_record(
    uint32_t index, BitReader& reader, const serializers::SerializerContainer& serializers,
    FieldDecodeContext& ctx, std::vector<FieldPath>& paths) {
  // Updating an empty or never-used slot is an error; it never creates an entity.
  if (index >= slots_.size() || !slots_[index])
    return parse_error("tried to update non-existent entity #" + std::to_string(index));
  Entity& e = *slots_[index];
  // The entity is marked active before decoding. The change recorded afterwards is Entered if it
  // had left the stream and Updated otherwise.
  const bool was_active = e.active;
  e.active = true;
  // The class's binding shares the entity's name text in the common case: no call, no result.
  const Serializer* serializer = nullptr;
  // This fast path compares name pointers only. A binding whose text is equal but separately
  // allocated falls to find_serializer, which accepts it.
  if (const auto* b = bindings_.get(e.class_id); b && b->class_name == e.class_name) [[likely]] {
    serializer = b->serializer.get();
  } else {
    VESK_TRY_ASSIGN(serializer, find_serializer(e.class_id, e.class_name, serializers));
  }
  // A failed decode returns before touched_ and record, leaving the entity active with whatever
  // values were stored before the failure.
  VESK_TRY(e.apply_update(reader, *serializer, ctx, paths));
  touched_.push_back(index);
  record(e, was_active ? EntityChangeKind::Updated : EntityChangeKind::Entered);
  return {};
}

Result<void> EntityContainer::handle_update(uint32_t index, BitReader& reader,
                                            const serializers::SerializerContainer& serializers,
                                            FieldDecodeContext& ctx, std::vector<FieldPath>& paths) {
  return update_record(index, reader, serializers, ctx, paths);
}

void EntityContainer::handle_leave(uint32_t index, bool remove) {
  if (remove) {
    delete_entity(index);
    return;
  }
  // Leaving without removal only clears active. An absent or already inactive entity records
  // nothing, so a repeated leave yields one Left change.
  if (index >= slots_.size() || !slots_[index] || !slots_[index]->active) return;
  slots_[index]->active = false;
  record(*slots_[index], EntityChangeKind::Left);
}

void EntityContainer::delete_entity(uint32_t index) {
  if (index >= slots_.size() || !slots_[index]) return;
  std::optional<Entity> gone = std::move(slots_[index]);
  slots_[index].reset();
  --live_count_;
  record_dropped(*gone);
}

void EntityContainer::set_skipped(uint32_t index, int32_t class_id) {
  if (index >= skipped_classes_.size()) skipped_classes_.resize(static_cast<size_t>(index) + 1, -1);
  skipped_classes_[index] = class_id;
}

Result<EntityContainer::CreateHeader> EntityContainer::read_create_header(
    BitReader& reader, const class_info::ClassInfo& classes,
    const serializers::SerializerContainer& serializers) const {
  CreateHeader h;
  // The class id takes class_id_bits() bits, followed by 17 serial bits and a varint that is read
  // and dropped.
  VESK_TRY_ASSIGN(const uint64_t raw_class, reader.read_bits(classes.class_id_bits()));
  h.class_id = static_cast<int32_t>(static_cast<uint32_t>(raw_class));
  VESK_TRY_ASSIGN(const uint64_t serial, reader.read_bits(kSerialBits));
  h.serial = static_cast<uint32_t>(serial);
  VESK_TRY(reader.read_uvarint32());  // not used by the game
  h.entry = classes.by_id(h.class_id);
  if (!h.entry) return parse_error("unknown class_id " + std::to_string(h.class_id));
  VESK_TRY_ASSIGN(h.serializer, find_serializer(h.class_id, h.entry->network_name, serializers));
  return h;
}

Result<Entity> EntityContainer::build_entity(uint32_t index, const CreateHeader& h,
                                             BitReader& reader,
                                             const string_tables::StringTableContainer& tables,
                                             const serializers::SerializerToken& token,
                                             FieldDecodeContext& ctx,
                                             std::vector<FieldPath>& paths, bool wrap) {
  const auto context = [&](const char* what, const Error& inner) {
    return Error::parse(std::string(what) + " for " + *h.entry->network_name + " (class_id " +
                        std::to_string(h.class_id) + "): " + inner.to_string());
  };
  const auto baseline = tables.instance_baseline(h.class_id);
  Entity e;
  // Only allocation failures while making the entity and laying the baseline become an allocation
  // error. The size reported is field_count times the entry size.
  try {
    // With a baseline the map starts as a copy of the decoded baseline instead.
    e = Entity::make(h.entry->network_name, EntityId{index, h.serial}, h.class_id,
                     baseline ? 0 : h.serializer->field_count());
    if (baseline) {
      auto fields = baselines_.get(h.class_id, *baseline, *h.serializer, token, ctx, paths);
      // With wrap, the error is prefixed with the step and class; the kept-class path passes false
      // and returns the bare error.
      if (!fields)
        return unexpected(wrap ? context("baseline", fields.error()) : std::move(fields.error()));
      // The entity's own entries start empty: the create delta makes room for its fields.
      e.fields.layer_on(std::move(*fields), 0);
    }
  } catch (const std::bad_alloc&) {
    return unexpected(Error::allocation(h.serializer->field_count() * sizeof(FieldMap::value_type),
                                        "entity fields"));
  }
  auto r = e.apply_update(reader, *h.serializer, ctx, paths);
  if (!r) return unexpected(wrap ? context("create delta", r.error()) : std::move(r.error()));
  return e;
}

Result<void> EntityContainer::handle_create(uint32_t index, BitReader& reader,
                                            const class_info::ClassInfo& classes,
                                            const string_tables::StringTableContainer& tables,
                                            const serializers::SerializerContainer& serializers,
                                            FieldDecodeContext& ctx, std::vector<FieldPath>& paths,
                                            const EntityClassSet* keep) {
  if (!keep) {
    // The lambda gathers header and build errors, so both get the single "entity create #index"
    // prefix.
    auto created = [&]() -> Result<Entity> {
      VESK_TRY_ASSIGN(const CreateHeader h, read_create_header(reader, classes, serializers));
      return build_entity(index, h, reader, tables, serializers.token(), ctx, paths, true);
    }();
    if (!created)
      return parse_error("entity create #" + std::to_string(index) + ": " +
                         created.error().to_string());
    put_entity(index, std::move(*created));
    return {};
  }
  VESK_TRY_ASSIGN(const CreateHeader h, read_create_header(reader, classes, serializers));
  // An empty keep set keeps nothing, so every create is skipped.
  if (!keep->empty() && keep->contains(absl::string_view(*h.entry->network_name))) {
    VESK_TRY_ASSIGN(Entity e, build_entity(index, h, reader, tables, serializers.token(), ctx, paths, false));
    // A kept create clears any skipped mark left by an earlier entity of a skipped class in this
    // slot.
    if (index < skipped_classes_.size()) skipped_classes_[index] = -1;
    put_entity(index, std::move(e));
    return {};
  }
  // A skipped create is still read through so the reader lands on the next record. Any entity
  // already in the slot is deleted, and the slot remembers the class for later updates.
  VESK_TRY(Entity::skip_update(reader, *h.serializer, ctx, paths));
  delete_entity(index);
  set_skipped(index, h.class_id);
  return {};
}

Result<void> EntityContainer::handle_kept_update(uint32_t index, BitReader& reader,
                                                 const class_info::ClassInfo& classes,
                                                 const serializers::SerializerContainer& serializers,
                                                 FieldDecodeContext& ctx,
                                                 std::vector<FieldPath>& paths) {
  // A live entity is updated normally. Otherwise the slot must hold a skipped class, whose
  // serializer is found again so the record can be read past.
  if (get(index)) return update_record(index, reader, serializers, ctx, paths);
  const int32_t skipped = index < skipped_classes_.size() ? skipped_classes_[index] : -1;
  if (skipped < 0)
    return parse_error("tried to update non-existent entity #" + std::to_string(index));
  const class_info::ClassEntry* entry = classes.by_id(skipped);
  if (!entry) return parse_error("unknown class_id " + std::to_string(skipped));
  VESK_TRY_ASSIGN(const Serializer* serializer,
                  find_serializer(skipped, entry->network_name, serializers));
  return Entity::skip_update(reader, *serializer, ctx, paths);
}

Result<void> EntityContainer::handle_entity_stream(
    int32_t count, std::span<const uint8_t> data, bool pvs_bits,
    const class_info::ClassInfo& classes, const string_tables::StringTableContainer& tables,
    const serializers::SerializerContainer& serializers, FieldDecodeContext& ctx,
    std::vector<FieldPath>& paths, const EntityClassSet* keep) {
  if (count < 0) return parse_error("negative packet-entity update count " + std::to_string(count));
  VESK_TRY(DecodeLimits::check(ctx.limits.packet_entity_updates, static_cast<uint64_t>(count),
                               "packet entity updates"));
  bindings_.refresh(classes, serializers);

  BitReader reader(data);
  // Indices are delta-coded: each record's index is the previous one plus delta plus one, starting
  // from -1, so deltas 0, 0, 4 give indices 0, 1, 6.
  int64_t previous = -1;
  for (int32_t n = 0; n < count; ++n) {
    uint32_t delta;
    uint64_t command;
    // The record header: the index delta (a ubitvar of at most 34 bits) and two command bits. With
    // 36 bits left both reads take the forms the checked reads take there, from one load (a bad
    // index then fails with the command already read, which nothing can observe).
    const bool whole_header = reader.remaining() >= 36;
    if (whole_header) [[likely]] {
      const uint64_t w = reader.peek_bits_unchecked(36);
      const BitReader::Taken t = BitReader::ubitvar_of(w);
      delta = t.value;
      // The command bits sit just above the bits the ubitvar used: with t.bits of 6 they are bits
      // 6 and 7 of the peeked word.
      command = (w >> t.bits) & 3;
      reader.skip_bits_unchecked(t.bits + 2);
    } else {
      VESK_TRY_ASSIGN(delta, reader.read_ubitvar());
    }
    const int64_t next = previous + static_cast<int64_t>(delta) + 1;
    // Indices only grow within a stream, so one at or beyond kMaxEntities ends the whole stream
    // with an error.
    if (next >= kMaxEntities) return parse_error("entity index " + std::to_string(next) + " out of range");
    previous = next;
    const auto index = static_cast<uint32_t>(next);

    if (!whole_header) [[unlikely]] {
      VESK_TRY_ASSIGN(command, reader.read_bits(2));
    }
    // Bit 0 marks a leave, and bit 1 together with it a delete; bit 1 alone is a create; neither
    // bit means an update.
    if (command & 1) {
      const bool remove = command & 2;
      if (!keep) {
        handle_leave(index, remove);
      } else if (get(index)) {
        handle_leave(index, remove);
      } else if (remove && index < skipped_classes_.size()) {
        skipped_classes_[index] = -1;
      }
      continue;
    }
    if (command & 2) {
      VESK_TRY(handle_create(index, reader, classes, tables, serializers, ctx, paths, keep));
      continue;
    }
    // With PVS bits, each update carries two more bits; bit 0 set means this entry has no field
    // data and the entity is left untouched.
    if (pvs_bits) {
      VESK_TRY_ASSIGN(const uint64_t vis, reader.read_bits(2));
      if (vis & 1) continue;  // no field data in this entry
    }
    if (keep) {
      VESK_TRY(handle_kept_update(index, reader, classes, serializers, ctx, paths));
      continue;
    }
    auto r = update_record(index, reader, serializers, ctx, paths);
    if (!r) [[unlikely]]
      return parse_error("entity update #" + std::to_string(index) + " (class: " +
                         debug_name(get(index)) + "): " + r.error().to_string());
  }
  return {};
}

}  // namespace zentrel::entity::entities
