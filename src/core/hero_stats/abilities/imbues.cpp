/*
 * For each requested tick, reports every selected player's imbuements and the item effects that
 * apply only when imbued. imbues checks, sorts and deduplicates the ticks, then replays the demo
 * through run_stat_ticks. Any player-selection or per-player failure is stored on the tick pass.
 * player_imbues reads the player's item-to-ability bindings and names both sides from the catalog.
 * It appends one binding row per pair and one effect for each "EApplyFilter_OnlyIfImbued" change
 * of the item, valued through a Resolver. imbues_json loads the catalog, checks the ticks, runs
 * the pass and renders the result as JSON text.
 */
#include "core/hero_stats/abilities/imbues.h"

#include <algorithm>

#include "core/hero_stats/abilities/ability_json.h"
#include "core/hero_stats/abilities/apply_filter.h"
#include "core/hero_stats/abilities/bindings.h"
#include "core/hero_stats/abilities/player_calculation.h"
#include "core/hero_stats/abilities/players.h"
#include "core/hero_stats/stat_change.h"
#include "core/hero_stats/stat_pass.h"

namespace vesk::hero_stats::abilities {
namespace {

using zentrel::playback::ParserState;

constexpr std::string_view kOnlyIfImbued = "EApplyFilter_OnlyIfImbued";
constexpr std::string_view kCatalogMiss = "imbue is recorded; catalog source or target is missing";

// Pointer into the catalog's ability map, or nullptr when the id is unknown.
const Record* ability_record(const StatCatalog& catalog, uint32_t id) {
  const auto it = catalog.abilities.find(id);
  return it == catalog.abilities.end() ? nullptr : &it->second;
}

std::optional<std::string> member_text(const json::Value& change, std::string_view name) {
  const std::string* value = stat_change::text(change, name);
  return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

// The bindings of one player at this tick and the item's imbue-only effects.
CalculationResult<void> player_imbues(const ParserState& state, const StatCatalog& catalog, int64_t hero_id,
                                      const zentrel::entity::entities::Entity& controller, ImbueResult& result) {
  // Passed by reference to the resolver, so it lives in this scope as long as r.
  std::vector<Contribution> scratch;
  Resolver r = resolver(state, catalog, controller, hero_id, scratch);
  // A failure to read the bindings ends this player and, through the caller, the tick.
  VESK_TRY_ASSIGN(const ImbueBindings pairs, bindings(state, controller));
  for (const auto& [item_id, ability_id] : pairs) {
    const Record* item = ability_record(catalog, item_id);
    const Record* ability = ability_record(catalog, ability_id);
    ImbueBinding b;
    b.tick = state.tick;
    b.steam_id = r.steam_id;
    b.hero_id = hero_id;
    b.item_id = item_id;
    if (item != nullptr) b.item_name = record_name(*item);
    b.ability_id = ability_id;
    if (ability != nullptr) b.ability_name = record_name(*ability);
    // A binding is emitted even when a catalog lookup fails, marked unresolved; a missing item
    // yields no effects.
    if (item != nullptr && ability != nullptr) {
      b.status = "recorded";
    } else {
      b.status = "unresolved";
      b.diagnostic = std::string(kCatalogMiss);
    }
    result.bindings.push_back(b);
    if (item == nullptr) continue;
    for (const auto& change : item->stat_changes) {
      // Only changes whose apply filter is exactly the imbue-only filter become imbue effects.
      const std::string* filter = apply_filter(catalog, *item, change);
      if (filter == nullptr || *filter != kOnlyIfImbued) continue;
      ImbueEffect e;
      e.binding = b;
      // Valued without an active entry. A failure keeps the effect, with its own unresolved status
      // and diagnostic, while the binding row keeps "recorded".
      const auto value = r.effect(change, *item, nullptr);
      if (value) {
        e.value = *value;
      } else {
        e.binding.status = "unresolved";
        e.binding.diagnostic = value.error().to_string();
      }
      e.stat = member_text(change, "stat");
      e.property_name = member_text(change, "property_name");
      // The percent unit is given only when the stat symbol names a known ability stat.
      if (e.stat && ability_stat_from_symbol(*e.stat)) e.unit = "%";
      e.apply_filter = kOnlyIfImbued;
      e.source = item->record_key;
      // The change's definition path wins over the item's.
      e.definition_path = member_text(change, "definition_path").value_or(item->definition_path);
      result.effects.push_back(std::move(e));
    }
  }
  return {};
}

}  // namespace

CalculationResult<ImbueResult> imbues(const demo::parser::Parser& parser, const ImbueQuery& query,
                                      const StatCatalog& catalog, AbilityMetadata metadata) {
  // An empty list or any negative tick rejects the whole query before replay.
  if (query.ticks.empty() ||
      std::any_of(query.ticks.begin(), query.ticks.end(), [](int32_t t) { return t < 0; })) {
    return util::unexpected(CalculationError::message("provide nonnegative ticks"));
  }
  // Sorted and deduplicated for the tick pass. Example: {30, 10, 30} becomes {10, 30}.
  std::vector<int32_t> requested = query.ticks;
  std::sort(requested.begin(), requested.end());
  requested.erase(std::unique(requested.begin(), requested.end()), requested.end());
  ImbueResult result{{}, {}, std::move(metadata)};
  // Errors are stored in pass.error and the callback returns, so the remaining players of that
  // tick are not processed.
  VESK_TRY(run_stat_ticks(parser, catalog, std::move(requested), [&](const ParserState& state, StatTickSkeleton& pass) {
    auto selected = players(state, query.steam_ids);
    if (!selected) {
      pass.error = std::move(selected).error();
      return;
    }
    for (const auto& [hero, controller] : *selected) {
      auto done = player_imbues(state, catalog, hero, *controller, result);
      if (!done) {
        pass.error = std::move(done).error();
        return;
      }
    }
  }));
  return result;
}

CalculationResult<std::string> imbues_json(const demo::parser::Parser& parser, const std::filesystem::path& directory,
                                           const ImbueQuery& query) {
  // The catalog is read first, so a catalog failure is reported even for an invalid tick list.
  VESK_TRY_ASSIGN(const StatCatalog catalog, StatCatalog::from_directory(directory));
  if (query.ticks.empty() ||
      std::any_of(query.ticks.begin(), query.ticks.end(), [](int32_t t) { return t < 0; })) {
    return util::unexpected(CalculationError::message("provide nonnegative ticks"));
  }
  // Metadata is built from the catalog only, with its other inputs left empty.
  AbilityMetadata metadata(catalog, {}, std::nullopt);
  VESK_TRY_ASSIGN(const ImbueResult result, imbues(parser, query, catalog, std::move(metadata)));
  return ability_json::imbues(result);
}

}  // namespace vesk::hero_stats::abilities
