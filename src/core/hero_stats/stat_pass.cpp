/*
 * Drives the hero-stat calculation through one replay of the demo. calculate_hero_stats validates
 * the query and sorts and dedupes its ticks. run_stat_ticks checks those ticks against the demo's
 * index, seeds a StatTickSkeleton on a clone of the sign-on state and decodes up to the last
 * requested tick. On every decoded state, advance updates the modifier trackers before deciding
 * whether the tick is due. Only then does HeroStatTick append one StatRow per selected player and
 * stat; failures wait in the skeleton's error slot until decoding ends.
 */
#include "core/hero_stats/stat_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <absl/container/flat_hash_set.h>

#include "core/hero_stats/compute_stat.h"
#include "core/hero_stats/field_readers.h"
#include "core/hero_stats/player_inputs.h"
#include "core/hero_stats/resolver.h"
#include "core/trackers/game_rules_proxy.h"

namespace vesk::hero_stats {
namespace {

using zentrel::entity::entities::Entity;
using zentrel::playback::ParserState;

CalculationError message(std::string text) { return CalculationError::message(std::move(text)); }

// The caller must check that the list is present first, because the body dereferences it
// unchecked; run calls it only after testing query_.steam_ids or query_.heroes.
template <class T>
bool contains(const std::optional<std::vector<T>>& list, T value) {
  return std::find(list->begin(), list->end(), value) != list->end();
}

// The separator depends on whether out is still empty, so leading empty pieces add none: {"", "a",
// "b"} gives "a; b".
std::string join_pieces(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    if (!out.empty()) out += "; ";
    out += piece;
  }
  return out;
}

// The rows of every selected player at a requested tick.
class HeroStatTick {
 public:
  // Holds references only, so the state, skeleton, query and result must outlive run().
  HeroStatTick(const ParserState& state, StatTickSkeleton& pass, const HeroStatQuery& query, StatResult& result)
      : state_(state), pass_(pass), query_(query), result_(result) {}

  void run() {
    const auto clock = modifier_state::ModifierClock::resolve(state_.serializers);
    const auto time = clock.game_time(state_);
    const std::optional<double> game_time = time ? std::optional<double>(*time) : std::nullopt;
    const auto start = game_start_time(state_);
    absl::flat_hash_set<uint64_t> seen;
    for (const auto& slot : state_.entities.slots()) {
      if (!slot || !slot->class_name || *slot->class_name != "CCitadelPlayerController") continue;
      const Entity& controller = *slot;
      const auto steam = inputs::steam_id(state_, controller);
      if (query_.steam_ids && (!steam || !contains(query_.steam_ids, *steam))) continue;
      auto hero = inputs::hero_id(state_, controller);
      // A hero-id read failure is fatal for the whole pass: it takes the error slot, and the
      // remaining controllers of this tick get no rows.
      if (!hero) {
        pass_.error = std::move(hero).error();
        return;
      }
      // Hero 0 marks a controller with no hero; it is skipped and not added to seen.
      if (*hero == 0) continue;
      if (query_.heroes && !contains(query_.heroes, *hero)) continue;
      if (steam) seen.insert(*steam);
      // front() is valid because calculate_hero_stats rejects an empty stat list; player()
      // reassigns resolver.stat for each stat.
      Resolver resolver(state_, *pass_.catalog, controller, result_.contributions, *hero, query_.mode,
                        query_.explain, query_.stats.front());
      resolver.steam_id = steam;
      resolver.game_time = game_time;
      resolver.game_start_time = start;
      if (!player(resolver, controller, steam, *hero)) return;
    }
    // Reached only when no strict failure ended the loop. The first requested Steam ID, in query
    // order, that matched no controller with a hero fails the pass.
    if (query_.steam_ids) {
      for (const uint64_t id : *query_.steam_ids) {
        if (seen.contains(id)) continue;
        pass_.error = message("Steam ID " + std::to_string(id) + " has no selected hero at tick " +
                              std::to_string(state_.tick));
        return;
      }
    }
  }

 private:
  // False when a strict failure ended the tick.
  bool player(Resolver& resolver, const Entity& controller, std::optional<uint64_t> steam, int64_t hero) {
    // A collection failure does not end the tick: gravity_scale is computed without the inputs,
    // and every other stat becomes a row holding the collection error.
    auto inputs = PlayerInputs::collect(state_, *pass_.catalog, controller, hero, pass_.effective);
    BaselineExclusions exclusions;
    // select_mode narrows inputs->modifiers in place, once, before any stat is computed; in
    // current mode it excludes nothing.
    if (inputs) exclusions = inputs->select_mode(*pass_.catalog, query_.mode);
    for (const HeroStat stat : query_.stats) {
      resolver.stat = stat;
      // The resolver's diagnostics are cleared per stat so each row reports only its own;
      // unmapped_inputs restarts from the baseline exclusions.
      resolver.lookup_failures.clear();
      resolver.inferred_activations.clear();
      resolver.unmapped_inputs = exclusions;
      util::Expected<double, std::string> value = 0.0;
      if (stat == HeroStat::gravity_scale) {
        auto gravity = resolver.gravity_scale();
        value = gravity ? util::Expected<double, std::string>(*gravity)
                        : util::Expected<double, std::string>(util::unexpected(gravity.error().to_string()));
      } else if (!inputs) {
        value = util::unexpected(inputs.error().to_string());
      } else {
        value = compute_stat(stat, resolver, *inputs);
      }
      std::vector<std::string> pieces;
      if (!value) {
        std::string failure = "tick " + std::to_string(state_.tick) + " player " +
                              (steam ? std::to_string(*steam) : std::string("without a Steam ID")) + " hero " +
                              std::to_string(hero) + " " + std::string(hero_stat_name(stat)) + ": " + value.error();
        // In strict mode the first failed stat fills the error slot, which ends this tick and,
        // through advance, every later body call.
        if (query_.strict) {
          pass_.error = message(std::move(failure));
          return false;
        }
        pieces.push_back(std::move(failure));
      }
      if (!resolver.lookup_failures.empty()) {
        std::vector<std::string> texts;
        for (const auto& [id, text] : resolver.lookup_failures) texts.push_back(text);
        pieces.push_back("ignored modifiers: " + join_pieces(texts));
      }
      if (!resolver.inferred_activations.empty()) {
        pieces.push_back("inferred activation: " +
                         join_pieces({resolver.inferred_activations.begin(), resolver.inferred_activations.end()}));
      }
      if (!resolver.unmapped_inputs.empty()) {
        pieces.push_back("unmapped inputs: " +
                         join_pieces({resolver.unmapped_inputs.begin(), resolver.unmapped_inputs.end()}));
      }
      StatRow row;
      row.steam_id = steam;
      if (value) row.value = *value;
      if (!pieces.empty()) row.diagnostic = join_pieces(pieces);
      row.unit = hero_stat_unit(stat);
      row.ruleset = hero_stat_rule(stat).id;
      // A value with any diagnostic piece is "partial". A missing value pushes its failure as a
      // piece, so every unresolved row carries a diagnostic.
      row.status = !value ? "unresolved" : (pieces.empty() ? "calculated" : "partial");
      row.hero_id = hero;
      row.tick = state_.tick;
      row.mode = query_.mode;
      row.stat = stat;
      result_.rows.push_back(std::move(row));
    }
    return true;
  }

  const ParserState& state_;
  StatTickSkeleton& pass_;
  const HeroStatQuery& query_;
  StatResult& result_;
};

}  // namespace

std::optional<double> game_start_time(const ParserState& state) {
  const auto* rules = trackers::game_rules_proxy(state.entities.slots());
  // A missing game-rules proxy and a non-finite field both give no start time rather than an
  // error.
  if (rules == nullptr) return std::nullopt;
  const auto value = inputs::field(state, *rules, "m_pGameRules.m_flGameStartTime");
  if (value && std::isfinite(*value)) return value;
  return std::nullopt;
}

StatTickSkeleton::StatTickSkeleton(const ParserState& sign_on, const StatCatalog& catalog,
                                   std::vector<int32_t> requested)
    : clock(modifier_state::ModifierClock::resolve(sign_on.serializers)),
      catalog(&catalog),
      requested(std::move(requested)) {
  // The body runs after all members are initialized, so clock is ready here. lifetimes is seeded
  // only after effective is rebuilt because it is given effective.effective.
  effective.rebuild(sign_on.string_tables, clock.game_time(sign_on));
  lifetimes.emplace(sign_on, catalog, effective.effective);
}

bool StatTickSkeleton::advance(const ParserState& state) {
  // The trackers are updated before every early return, so they follow each decoded tick even
  // after a failure or once all requested ticks are done.
  const auto time = clock.game_time(state);
  const auto changes = effective.update(state.string_tables, time);
  lifetimes->update(state.entities, *catalog, effective, changes);
  if (error || requested.empty()) return false;
  // binary_search relies on requested being ascending, which calculate_hero_stats ensures by
  // sorting and deduping.
  if (!std::binary_search(requested.begin(), requested.end(), state.tick)) return false;
  // A tick decoded more than once runs the body only at its first visit.
  if (std::find(computed.begin(), computed.end(), state.tick) != computed.end()) return false;
  computed.push_back(state.tick);
  return true;
}

CalculationResult<void> run_stat_ticks(const demo::parser::Parser& parser, const StatCatalog& catalog,
                                       std::vector<int32_t> requested, const StatTickBody& body) {
  auto prepared = parser.prepared();
  if (!prepared) return util::unexpected(CalculationError::demo(std::move(prepared).error()));
  const auto& ticks = (*prepared)->index.ticks;
  for (const int32_t tick : requested) {
    if (!std::binary_search(ticks.begin(), ticks.end(), tick)) {
      return util::unexpected(message("demo has no tick " + std::to_string(tick)));
    }
  }
  std::optional<StatTickSkeleton> pass;
  zentrel::entity::entities::EntityClassSet classes;
  {
    // The sign-on clone lives only in this block; its serializer names form the class set handed
    // to the decoder.
    const ParserState sign_on = (*prepared)->state.clone();
    for (const auto& [name, serializer] : sign_on.serializers.serializers()) classes.insert(name);
    // requested is nonempty and ascending, so back() is the last tick; end_tick adds one to it,
    // which would overflow at INT32_MAX. For example, requested {10, 250} gives end_tick 251.
    if (requested.back() == std::numeric_limits<int32_t>::max()) {
      return util::unexpected(message("tick is too large"));
    }
    pass.emplace(sign_on, catalog, std::move(requested));
  }
  const int32_t end_tick = pass->requested.back() + 1;

  // The callback always reports success; body failures travel through the skeleton's error slot
  // instead.
  auto replay = parser.decode_stat_ticks(end_tick, &classes, [&](const ParserState& state) -> Result<void> {
    if (pass->advance(state)) body(state, *pass);
    return {};
  });
  if (!replay) return util::unexpected(CalculationError::demo(std::move(replay).error()));
  if (pass->error) return util::unexpected(std::move(*pass->error));
  // Every requested tick must have been visited; fewer computed ticks means decoding stopped
  // before reaching one of them.
  if (pass->computed.size() != pass->requested.size()) {
    return util::unexpected(message("requested ticks were not decoded"));
  }
  return {};
}

CalculationResult<StatResult> calculate_hero_stats(const demo::parser::Parser& parser, const HeroStatQuery& query,
                                                   const StatCatalog& catalog) {
  StatResult result;
  result.data_version = catalog.data_version;
  result.snapshot_version = catalog.snapshot_version;
  result.source_commit = catalog.source_commit;
  for (const HeroStat stat : query.stats) result.rulesets.push_back(hero_stat_rule(stat));
  result.mode = query.mode;
  // Negative ticks and an empty tick list are refused before any demo work.
  if (query.ticks.empty() || std::any_of(query.ticks.begin(), query.ticks.end(), [](int32_t t) { return t < 0; })) {
    return util::unexpected(message("provide nonnegative ticks"));
  }
  if (query.stats.empty()) return util::unexpected(message("provide at least one stat"));
  // Sorting and deduping fixes the row order by tick: query ticks {300, 100, 300} become {100,
  // 300}.
  std::vector<int32_t> requested = query.ticks;
  std::sort(requested.begin(), requested.end());
  requested.erase(std::unique(requested.begin(), requested.end()), requested.end());

  VESK_TRY(run_stat_ticks(parser, catalog, std::move(requested), [&](const ParserState& state, StatTickSkeleton& pass) {
    HeroStatTick(state, pass, query, result).run();
  }));
  result.finish();
  return result;
}

}  // namespace vesk::hero_stats
