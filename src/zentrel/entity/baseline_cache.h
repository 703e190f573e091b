// Decoded class baselines. Every entity of a class starts from the same baseline record, so a
// replay decodes each record once and lays every new entity of the class over the resulting field
// map (shared, see FieldMap::layer_on) instead of reading the record's paths and values again per
// create.
//
// An entry is reused only while everything its decode depended on is unchanged: the record's bytes
// (compared in full, as string-table updates may replace them), the serializer (same install and
// object), the field-decoding limits and the tick interval. A failed decode is not kept, so a bad
// baseline fails every create exactly as decoding it afresh would. Entries are immutable once
// stored and shared by copies of the decoder state.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "zentrel/entity/entity.h"
#include "zentrel/entity/serializers.h"

namespace zentrel::entity::entities {

class BaselineCache {
 public:
  // The decoded baseline record of `class_id` (an entity's fields after it alone), decoding and
  // storing it when no valid entry exists. Fails with the decode error of the record (values
  // decoded before the failure are dropped).
  // The map is shared: entities of the class lie over it (FieldMap::layer_on), and it outlives
  // the entry while any of them does.
  Result<std::shared_ptr<const FieldMap>> get(int32_t class_id, std::span<const uint8_t> record,
                                              const Serializer& serializer,
                                              const serializers::SerializerToken& token,
                                              FieldDecodeContext& ctx,
                                              std::vector<FieldPath>& paths);

 private:
  struct Entry {
    std::vector<uint8_t> record;
    const Serializer* serializer = nullptr;
    serializers::SerializerToken token;  // held so the install cannot be mistaken for a later one
    DecodeLimits limits;
    float tick_interval = 0;
    FieldMap fields;

    bool matches(std::span<const uint8_t> bytes, const Serializer& s,
                 const serializers::SerializerToken& t, const FieldDecodeContext& ctx) const;
  };

  absl::flat_hash_map<int32_t, std::shared_ptr<const Entry>> entries_;
};

}  // namespace zentrel::entity::entities
