// The damage matrix of the post-match message flattened into the damage table (one row per
// recorded value: dealer, source, target, interval), and the healing table taken from it.
#pragma once

#include <optional>
#include <string>

#include "core/summary/roster.h"
#include "core/summary/table.h"
#include "proto/match_metadata.h"
#include "util/expected.h"

namespace vesk::summary {

using DamageMatrix = vesk_proto::proto::CMsgMatchPlayerDamageMatrix;

// Rows in the order dealer, source, target, value; no matrix gives the columns and no rows. Fails
// when the sample times do not strictly increase or a target holds more values than there are
// sample times.
vesk::util::Expected<Table, std::string> build_damage_table(const std::optional<DamageMatrix>& matrix,
                                                            const SlotMaps& slots);

// The healing and regeneration rows of the damage table without category rows, renamed for
// healing and sorted by interval end, healer, target, source name and stat type. Fails when the
// damage table lacks a column it reads or holds it with another type.
vesk::util::Expected<Table, std::string> build_healing_table(const Table& damage);

}  // namespace vesk::summary
