/*
 * Decodes a class's baseline record once and hands out its field map, reusing the stored entry for
 * the class id only while matches finds the same record bytes, serializer object, token, limits
 * and tick interval. The returned pointer shares ownership with the entry, so the map lives on
 * while any caller holds it, even after the entry is replaced.
 */
#include "zentrel/entity/baseline_cache.h"

#include <algorithm>
#include <bit>

namespace zentrel::entity::entities {

bool BaselineCache::Entry::matches(std::span<const uint8_t> bytes, const Serializer& s,
                                   const serializers::SerializerToken& t,
                                   const FieldDecodeContext& ctx) const {
  // Bitwise, so that a NaN interval never matches and -0.0 is told from 0.0.
  return serializer == &s && token == t && limits == ctx.limits &&
         std::bit_cast<uint32_t>(tick_interval) == std::bit_cast<uint32_t>(ctx.tick_interval) &&
         std::ranges::equal(record, bytes);
}

Result<std::shared_ptr<const FieldMap>> BaselineCache::get(
    int32_t class_id, std::span<const uint8_t> record, const Serializer& serializer,
    const serializers::SerializerToken& token, FieldDecodeContext& ctx,
    std::vector<FieldPath>& paths) {
  // One entry per class id; a stale entry is left for insert_or_assign below to replace.
  if (const auto it = entries_.find(class_id); it != entries_.end()) {
    if (it->second->matches(record, serializer, token, ctx))
      return std::shared_ptr<const FieldMap>(it->second, &it->second->fields);
  }
  Entity scratch;
  scratch.fields.reserve(serializer.field_count());
  BitReader reader(record);
  // A failed decode returns before anything is stored, so the old entry stays and the next call
  // decodes again.
  VESK_TRY(scratch.apply_update(reader, serializer, ctx, paths));
  auto entry = std::make_shared<Entry>();
  entry->fields = std::move(scratch.fields);
  entry->record.assign(record.begin(), record.end());
  entry->serializer = &serializer;
  entry->token = token;
  entry->limits = ctx.limits;
  entry->tick_interval = ctx.tick_interval;
  std::shared_ptr<const Entry> stored(std::move(entry));
  entries_.insert_or_assign(class_id, stored);
  return std::shared_ptr<const FieldMap>(stored, &stored->fields);
}

}  // namespace zentrel::entity::entities
