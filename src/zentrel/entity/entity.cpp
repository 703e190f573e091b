#include "zentrel/entity/entity.h"

#include <algorithm>
#include <cstdio>

#include "zentrel/entity/field_decoder_unchecked.h"
#include "zentrel/entity/field_path_lookup.h"
#include "zentrel/entity/field_path_reader.h"

namespace zentrel::entity::entities {

using error::Error;
using field_value::QAngle;
using vesk::util::unexpected;

namespace {

[[gnu::cold]] Error value_error(size_t number, FieldKey key, const serializers::SerializerField& f,
                                const BitReader& reader, const Error& inner) {
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(key));
  return Error::parse("field #" + std::to_string(number) + " key=" + hex + " (type: " +
                      std::string(f.var_type) + ", decoder: " + f.metadata.decoder.debug_string() +
                      ", pos: " + std::to_string(reader.position()) +
                      ", remaining: " + std::to_string(reader.remaining()) +
                      "): " + inner.to_string());
}

}  // namespace

Entity Entity::make(SharedText class_name, EntityId id, int32_t class_id, size_t reserve) {
  Entity e;
  e.class_name = std::move(class_name);
  e.id = id;
  e.class_id = class_id;
  if (reserve) e.fields.reserve(reserve);
  return e;
}

// The update loop with the checked readers only (see force_checked_decoding).
Result<void> Entity::apply_update_checked(BitReader& reader, const Serializer& serializer,
                                          FieldDecodeContext& ctx, std::vector<FieldPath>& paths) {
  VESK_TRY(field_path::read_field_paths_checked(reader, paths, ctx.limits));
  for (size_t i = 0; i < paths.size(); ++i) {
    const serializers::SerializerField* field = serializers::find_field_path(serializer, paths[i]);
    if (!field) return unexpected(serializers::field_path_range_error(serializer));
    VESK_TRY(store_checked(i, paths[i].key(), *field, reader, ctx));
  }
  return {};
}

Result<void> Entity::store_checked(size_t number, FieldKey key, const serializers::SerializerField& field,
                                   BitReader& reader, FieldDecodeContext& ctx) {
  auto value = field.metadata.decoder.decode(ctx, reader);
  if (!value) [[unlikely]]
    return unexpected(value_error(number, key, field, reader, value.error()));
  // A path without a key of its own is read past rather than stored over another field.
  if (key != field_path::kNoFieldKey) [[likely]]
    fields.insert_or_assign(key, std::move(*value));
  return {};
}

Result<void> Entity::apply_update(BitReader& reader, const Serializer& serializer,
                                  FieldDecodeContext& ctx, std::vector<FieldPath>& paths) {
  if (ctx.checked_only) [[unlikely]]
    return apply_update_checked(reader, serializer, ctx, paths);
  size_t count = 0;
  {  // the result ends here rather than living through the loop
    auto listed = field_path::read_field_paths_into(reader, paths, ctx.limits);
    if (!listed) [[unlikely]]
      return unexpected(std::move(listed).error());
    count = *listed;
  }
  // Walked by pointer: value decoding may write anywhere as far as the compiler knows, and the
  // list's bounds would be reloaded for every field. For the same reason the values are read
  // through a local copy of the reader (kept in registers), written back before every checked
  // step and every return so that positions stay exactly those of the caller's reader.
  const FieldPath* const first = paths.data();
  const FieldPath* const last = first + count;
  BitReader r = reader;
  // The fast loop never moves past `end`, so `end - position` is the bits left (an end below the
  // position counts as none left, as remaining() does).
  const uint64_t end = std::max(r.end(), r.position());
  serializers::UpdatePathLookup lookup(serializer);
  if (first != last) fields.prepare_stores(count);
  for (const FieldPath* at = first; at != last; ++at) {
    const auto [field, key] = lookup(*at);
    if (!field) [[unlikely]] {
      reader = r;
      return unexpected(serializers::field_path_range_error(serializer));
    }
    const field_decoder::Decoder& decoder = field->metadata.decoder;
    // While the value's widest form fits in the bits left, it cannot fail: read it unchecked,
    // straight into its slot. Near the end of the data the checked decoder gives the exact error.
    if (decoder.unchecked_bits() <= end - r.position()) [[likely]] {
      if (key != field_path::kNoFieldKey) [[likely]] {
        decoder.decode_unchecked(ctx, r, fields.store_slot(key));
      } else {
        FieldValue unkept;
        decoder.decode_unchecked(ctx, r, unkept);
      }
      continue;
    }
    reader = r;
    VESK_TRY(store_checked(static_cast<size_t>(at - first), key, *field, reader, ctx));
    r = reader;
  }
  reader = r;
  return {};
}

Result<void> Entity::skip_update(BitReader& reader, const Serializer& serializer,
                                 FieldDecodeContext& ctx, std::vector<FieldPath>& paths) {
  size_t count = 0;
  if (ctx.checked_only) [[unlikely]] {
    VESK_TRY(field_path::read_field_paths_checked(reader, paths, ctx.limits));
    count = paths.size();
  } else {
    VESK_TRY_ASSIGN(count, field_path::read_field_paths_into(reader, paths, ctx.limits));
  }
  for (const FieldPath& path : std::span<const FieldPath>(paths.data(), count)) {
    const serializers::SerializerField* field = serializers::find_field_path(serializer, path);
    if (!field) [[unlikely]]
      return unexpected(serializers::field_path_range_error(serializer));
    VESK_TRY(field->metadata.decoder.skip(reader));
  }
  return {};
}

const FieldValue* Entity::field_value(std::optional<FieldKey> key) const {
  if (!key) return nullptr;
  const auto it = fields.find(*key);
  return it == fields.end() ? nullptr : &it->second;
}

const FieldValue* Entity::get_by_name(std::string_view name, const Serializer& serializer) const {
  return field_value(serializer.resolve_field_key(name));
}

bool Entity::get_bool(std::optional<FieldKey> key) const {
  const FieldValue* v = field_value(key);
  if (!v) return false;
  const bool* b = v->get_if<bool>();
  return b ? *b : false;
}

int64_t Entity::get_i64(std::optional<FieldKey> key) const {
  const FieldValue* v = field_value(key);
  if (!v) return 0;
  if (const auto* x = v->get_if<int32_t>()) return *x;
  if (const auto* x = v->get_if<int64_t>()) return *x;
  if (const auto* x = v->get_if<uint32_t>()) return static_cast<int64_t>(*x);
  if (const auto* x = v->get_if<uint64_t>()) return static_cast<int64_t>(*x);
  return 0;
}

uint32_t Entity::get_u32(std::optional<FieldKey> key) const {
  return get_handle(key).value_or(0);
}

std::optional<uint64_t> Entity::get_u64(std::optional<FieldKey> key) const {
  const FieldValue* v = field_value(key);
  if (!v) return std::nullopt;
  if (const auto* x = v->get_if<int32_t>()) return static_cast<uint64_t>(static_cast<int64_t>(*x));
  if (const auto* x = v->get_if<uint32_t>()) return *x;
  if (const auto* x = v->get_if<int64_t>()) return static_cast<uint64_t>(*x);
  if (const auto* x = v->get_if<uint64_t>()) return *x;
  return std::nullopt;
}

float Entity::get_f32(std::optional<FieldKey> key) const {
  const FieldValue* v = field_value(key);
  if (!v) return 0.0f;
  const float* f = v->get_if<float>();
  return f ? *f : 0.0f;
}

std::optional<uint32_t> Entity::get_handle(std::optional<FieldKey> key) const {
  const FieldValue* v = field_value(key);
  if (!v) return std::nullopt;
  if (const auto* x = v->get_if<int32_t>()) return static_cast<uint32_t>(*x);
  if (const auto* x = v->get_if<uint32_t>()) return *x;
  if (const auto* x = v->get_if<int64_t>()) return static_cast<uint32_t>(*x);
  if (const auto* x = v->get_if<uint64_t>()) return static_cast<uint32_t>(*x);
  return std::nullopt;
}

std::array<float, 3> Entity::get_qangle(std::optional<FieldKey> key) const {
  const FieldValue* v = field_value(key);
  if (!v) return {0.0f, 0.0f, 0.0f};
  const QAngle* a = v->get_if<QAngle>();
  if (!a) return {0.0f, 0.0f, 0.0f};
  return {a->pitch, a->yaw, a->roll};
}

}  // namespace zentrel::entity::entities
