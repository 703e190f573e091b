// The decoder state of one replay (classes, string tables with the class baselines, entities,
// serializers, tick interval and tick) and the command context through which a command handler
// changes it. Copies share the immutable serializers, class names and identity tokens and copy
// everything else, so sessions of one demo start from one prepared state.
#pragma once

#include <cstdint>
#include <vector>

#include "zentrel/entity/class_info.h"
#include "zentrel/entity/entity_container.h"
#include "zentrel/entity/field_decoder.h"
#include "zentrel/entity/field_metadata.h"
#include "zentrel/entity/field_path.h"
#include "zentrel/entity/serializers.h"
#include "zentrel/entity/string_tables.h"
#include "zentrel/error.h"

namespace zentrel::playback {

struct ParserState {
  entity::class_info::ClassInfo class_info;
  entity::string_tables::StringTableContainer string_tables;
  entity::entities::EntityContainer entities;
  entity::serializers::SerializerContainer serializers;
  float tick_interval = 1.0f / 30.0f;  // seconds per tick until the server information says
  int32_t tick = -1;                   // set by the replay loops, never by the sign-on pass
  bool serializers_installed = false;
  bool class_info_installed = false;

  // A fresh state is default-constructed; tests and tools can fill its members directly (for
  // example `entities.put_entity(...)` and `serializers = SerializerContainer(map)`).

  // Deep copy, except for serializers, class names and identity tokens, which are shared.
  ParserState clone() const { return *this; }
  // Empties every per-tick list: string-table changed entries, touched entities, change records.
  void clear_tick_changes();
};

// What a command handler gets: exclusive use of the state for one command, plus the replay's
// reusable decoding scratch.
struct CommandContext {
  ParserState& state;
  entity::field_decoder::FieldDecodeContext decode;
  std::vector<entity::field_path::FieldPath> field_paths;  // reused by every entity update
  DecodeLimits limits;
  const entity::entities::EntityClassSet* entity_classes = nullptr;  // keep-set, owned by the caller

  // A context over `state` whose field decoding uses its tick interval.
  CommandContext(ParserState& state, const DecodeLimits& limits,
                 const entity::entities::EntityClassSet* entity_classes = nullptr);

  // Accepts a finite value above 0 (subnormals too) for the state and the decoding context;
  // otherwise "invalid tick interval {}" and nothing changes.
  Result<void> set_tick_interval(float interval);
  // Replaces the state's serializers; a failure leaves them and the flag as they were.
  Result<void> install_serializers(entity::serializers::FlattenedSerializer flattened,
                                   const entity::field_decoder::FieldDecoderConfig& config);
  // Replaces the state's class information; a failure leaves it and the flag as they were.
  Result<void> install_class_info(std::vector<entity::class_info::ClassEntry> entries);
};

}  // namespace zentrel::playback
