// The per-player evaluator of catalog-driven stat values: one is built for one player at one tick
// and holds who the player is, the decoded entities, the stat catalog, the sink that explained
// contributions go to, and the soft diagnostics that the calculations collect while they work.
// Its value operations are spread over resolver_*.cpp by theme.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/hero_stats/vocabulary.h"
#include "core/hero_stats/catalog.h"
#include "core/hero_stats/player_inputs.h"
#include "core/json/value.h"
#include "zentrel/entity/entity.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::hero_stats {

// Engine distance units (inches) per metre factor.
inline constexpr double kMetresPerInch = 0.0254;

// The two MODIFIER_VALUE names whose catalog values are engine distances.
bool is_speed_stat(std::string_view stat);

// A stat-change entry counts in the mode: baseline leaves out conditionally applied ones.
bool includes_effect(StatMode mode, const json::Value& entry);

// "post_multiplier_flat" for a post-multiplier spirit-power change, else `kind`.
std::string_view contribution_kind(std::string_view kind, const json::Value& entry);

// A message error holding a copy of the text.
CalculationError invalid(std::string_view text);

// A catalog or replay value given as a number, or a speed written in metres ("3.5m"), in engine
// units; none otherwise.
std::optional<double> speed_property_number(const json::Value& value, std::string_view stat);

// The entry declares nothing that could produce a value.
bool empty_declaration(const Record& record, const json::Value& entry);

// Accepts a counter that is finite, not negative and whole, else "invalid runtime count {}".
CalculationResult<double> checked_runtime_count(std::string_view field, double x);

// A sum of values and the number of non-zero ones.
struct StatTotal {
  double total = 0;
  uint64_t count = 0;
};

// How the items and abilities the player owns contribute to a walk.
enum class OwnedPhase : uint8_t {
  none,    // not walked
  totals,  // conditional properties infer their activation; unflagged ones are reported
  bound,   // only intrinsic properties count; unbound conditional ones are reported
};

// What the modifier walk does with the ability that owns an active modifier.
enum class OwnerHandling : uint8_t {
  none,
  join,                     // the ability's conditional properties count while its effect modifier is on
  report,                   // they are reported as unbound
  report_unless_intrinsic,  // reported, except for the ability's own intrinsic modifiers
};

// Which of the player's lists a walk visits.
struct WalkLists {
  bool recorded = true;
  bool owned = true;
  bool modifiers = true;
};

// The action a walk runs on each value it would add to a total: the value and the stat change it
// came from (null for a recorded stat-viewer value). Its failure ends the walk.
using ValueVisitor = std::function<CalculationResult<void>(double value, const json::Value* entry)>;

// Resistance reductions combine multiplicatively, each taking its share of what is left.
struct ResistanceReduction {
  double reduction = 0;
  CalculationResult<void> operator()(double v);
};

// Slide distance compounds its percentage bonuses; bullet evasion sums and counts them.
struct MovementPercent {
  HeroStat stat = HeroStat::slide_distance;
  double compounded = 0;
  double sum = 0;
  uint64_t count = 0;
  CalculationResult<void> operator()(double x);
};

class Resolver {
 public:
  Resolver(const zentrel::playback::ParserState& state, const StatCatalog& catalog,
           const zentrel::entity::entities::Entity& controller, std::vector<Contribution>& contributions,
           int64_t hero_id, StatMode mode, bool explain, HeroStat stat)
      : state(state), catalog(catalog), controller(controller), contributions(contributions),
        hero_id(hero_id), mode(mode), explain(explain), stat(stat) {}

  std::optional<uint64_t> steam_id;
  std::optional<double> game_time;
  std::optional<double> game_start_time;
  const zentrel::playback::ParserState& state;
  const StatCatalog& catalog;
  const zentrel::entity::entities::Entity& controller;
  std::vector<Contribution>& contributions;
  int64_t hero_id = 0;
  std::map<uint32_t, std::string> lookup_failures;  // modifier ID -> first failure text
  std::set<std::string> inferred_activations;
  std::set<std::string> unmapped_inputs;
  StatMode mode = StatMode::current;
  bool explain = false;
  HeroStat stat = HeroStat::clip_size;

  // Appends one contribution when explaining, stamped with the player, tick, mode and stat.
  void record(std::string_view input, std::string_view kind, std::string_view source,
              std::string_view definition_path, double value, std::optional<uint32_t> modifier_serial);

  // Notes that a conditional property was taken as active through an inferred binding.
  void infer_binding(const json::Value& entry, const Record& owner, const Record& modifier);
  // The text telling that an owned item's bought corrupted upgrade is left out, if it applies.
  CalculationResult<std::optional<std::string>> corruption_diagnostic(const json::Value& entry,
                                                                       std::optional<uint32_t> owner,
                                                                       const CModifierTableEntry* modifier);

  // --- Modifier and effect resolution ---
  // The catalog record of an active modifier; a failed lookup goes into `lookup_failures`.
  const Record* modifier(uint32_t id, std::optional<uint32_t> owner);
  // The entry applies without a special condition (its apply filter is none).
  bool global_effect(const Record& record, const json::Value& entry);
  // The entry's value for the player, ability upgrades included.
  CalculationResult<double> effect(const json::Value& entry, const Record& record,
                                   const CModifierTableEntry* modifier);
  // Purchased tier bits of an ability, from the player or from the modifier's caster.
  CalculationResult<uint32_t> upgrades(const zentrel::entity::entities::Entity& controller,
                                       const CModifierTableEntry* modifier, std::optional<uint32_t> ability_id);
  // Reports properties of `stat` that have a value but no modifier binding.
  CalculationResult<void> unbound_property(const Record& record, std::string_view stat,
                                           const CModifierTableEntry* modifier);
  // Reports properties of owned records whose intrinsic modifiers are not active.
  CalculationResult<void> missing_intrinsics(const PlayerInputs& inputs, std::string_view stat);
  // A live counter that scales a value.
  CalculationResult<double> runtime_count(std::optional<uint32_t> owner, const CModifierTableEntry* modifier,
                                          const json::Value& declaration);
  // The player's ability entity of that ID.
  CalculationResult<const zentrel::entity::entities::Entity*> owned_ability(std::optional<uint32_t> ability_id);
  // The MODIFIER_VALUE name of a recorded stat-viewer value.
  CalculationResult<std::optional<std::string>> recorded_stat(const RecordedStat& value);
  // The contribution source text of a recorded value's source modifier.
  std::string recorded_source(uint32_t modifier_id) const;

  // --- Stat totals ---
  // Everything the player's state adds to `stat`: recorded values, owned records (conditional
  // properties counting while the ability's effect modifier is active) and active modifiers.
  CalculationResult<StatTotal> total_and_count(const PlayerInputs& inputs, std::string_view stat,
                                               std::string_view input, std::string_view kind);
  // The same, counting conditional properties only through explicit bindings and reporting the
  // rest, then the properties whose intrinsic modifiers are inactive.
  CalculationResult<StatTotal> bound_total(const PlayerInputs& inputs, std::string_view stat,
                                           std::string_view input, std::string_view kind);
  // The walk with a visitor in place of the sum; `owned_phase` is none or bound, `owners` none,
  // report or report_unless_intrinsic (the latter checks reduction casters).
  CalculationResult<void> visit_values(const PlayerInputs& inputs, std::string_view stat, std::string_view input,
                                       std::string_view kind, WalkLists lists, OwnedPhase owned_phase,
                                       OwnerHandling owners, const ValueVisitor& visitor);
  // The walk behind all three (also the spirit-power sums).
  CalculationResult<void> walk(const PlayerInputs& inputs, std::string_view stat, std::string_view input,
                               std::string_view kind, WalkLists lists, OwnedPhase owned_phase,
                               OwnerHandling owners, const ValueVisitor& visitor);

  // --- Bonuses ---
  // The bonus that gold spent on items gives `stat`.
  CalculationResult<double> purchase_bonus(const PlayerInputs& inputs, std::string_view stat,
                                           std::string_view input, std::string_view kind);
  // The hero's starting value of `key` plus its spirit scaling.
  CalculationResult<double> hero_base(const PlayerInputs& inputs, std::string_view key, std::string_view input,
                                      std::string_view kind);
  // What the standard level-up upgrades added to `key` by the player's level.
  CalculationResult<double> level_bonus(const PlayerInputs& inputs, std::string_view key, std::string_view input,
                                        std::string_view kind);
  // The hero's spirit scaling of `key` times the player's spirit power.
  CalculationResult<double> spirit_scaled_bonus(const PlayerInputs& inputs, std::string_view key,
                                                std::string_view input, std::string_view kind);
  // The player's spirit power.
  CalculationResult<double> spirit(const PlayerInputs& inputs);

  // --- Stats with computations of their own ---
  // The current pawn's recorded gravity scale (refused in baseline mode).
  CalculationResult<double> gravity_scale();
  // Bonuses add, reductions and slows multiply; floored at -50.
  CalculationResult<double> fire_rate(const PlayerInputs& inputs);
  // The sum of weapon-damage percentages that reach the player.
  CalculationResult<double> weapon_damage(const PlayerInputs& inputs);
  // bullet_resist, spirit_resist or melee_resist (the resolver's current stat).
  CalculationResult<double> resistance(const PlayerInputs& inputs);
  // slide_distance or bullet_evasion (the resolver's current stat).
  CalculationResult<double> movement_percent(const PlayerInputs& inputs);

  // The walk of `bound_total` without its closing intrinsic check, with an action per value.
  CalculationResult<void> bound_walk(const PlayerInputs& inputs, std::string_view stat, std::string_view input,
                                     std::string_view kind, const ValueVisitor& action);
  // Recorded values and active modifiers only, owners neither visited nor reported.
  CalculationResult<void> modifier_visit(const PlayerInputs& inputs, std::string_view stat, std::string_view input,
                                         std::string_view kind, const ValueVisitor& action);

 private:
  CalculationResult<void> check_scaling(const json::Value& entry);
  CalculationResult<double> base_value(const json::Value& entry, const Record& record,
                                       const CModifierTableEntry* modifier);
  CalculationResult<double> add_upgrades(double value, const json::Value& entry, const Record& record,
                                         const CModifierTableEntry* modifier);
  CalculationResult<void> walk_recorded(const PlayerInputs& inputs, std::string_view stat, std::string_view input,
                                        std::string_view kind, const ValueVisitor& visitor);
  CalculationResult<void> walk_owned(const PlayerInputs& inputs, std::string_view stat, std::string_view input,
                                     std::string_view kind, OwnedPhase phase, const ValueVisitor& visitor);
  CalculationResult<void> walk_modifiers(const PlayerInputs& inputs, std::string_view stat, std::string_view input,
                                         std::string_view kind, OwnerHandling owners, const ValueVisitor& visitor);
};

}  // namespace vesk::hero_stats
