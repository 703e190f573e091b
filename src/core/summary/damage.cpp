/*
 * Flattens a match's damage matrix into a column table and derives the healing table from it.
 * build_damage_table walks dealers, then each dealer's sources, then each source's targets. It
 * turns a target's running totals into one row per value, each matched to a sample time counted
 * from the end of the sample list. Source facts are worked out once per source, and slot lookups
 * once per dealer and per target. build_healing_table reads only the finished damage table, so it
 * relies on that table's column names and types.
 */
#include "core/summary/damage.h"

#include <array>
#include <string_view>

#include "core/summary/names.h"

namespace vesk::summary {

namespace {

// What one damage source contributes to each of its rows, computed once per source.
struct SourceFacts {
  std::string name;
  bool is_category = false;
  std::string stat_type;
};

// An absent details index reads as 0. An index past the name list leaves the name empty, which is
// never a category, and one past the stat-type list gives "damage".
SourceFacts source_facts(const vesk_proto::proto::c_msg_match_player_damage_matrix::DamageSource& source,
                         const vesk_proto::proto::c_msg_match_player_damage_matrix::SourceDetails& details) {
  const uint32_t index = source.source_details_index.value_or(0);
  SourceFacts facts;
  if (index < details.source_name.size()) facts.name = details.source_name[index];
  facts.is_category = is_category_name(facts.name);
  facts.stat_type = index < details.stat_type.size() ? stat_type_name(details.stat_type[index]) : "damage";
  return facts;
}

// Returns a copy of the mapped value, or none when the key is absent, so a slot without a player
// yields null ids.
template <class K, class V>
std::optional<V> lookup(const absl::flat_hash_map<K, V>& map, K key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

struct DamageColumns {
  Nullable<uint64_t> dealer_steam_id;
  Nullable<uint64_t> target_steam_id;
  Nullable<uint32_t> dealer_hero_id;
  Nullable<uint32_t> target_hero_id;
  std::vector<std::string> source_name;
  std::vector<bool> is_category;
  std::vector<std::string> stat_type;
  std::vector<uint32_t> sample_time_s;
  std::vector<uint32_t> damage;
  std::vector<uint32_t> total;
  std::vector<uint32_t> interval_start_s;

  // Rvalue-qualified, so it is called as std::move(rows).into_table() and the columns are moved
  // out; the add order is the table's column order.
  Table into_table() && {
    Table table;
    table.add("dealer_steam_id", std::move(dealer_steam_id));
    table.add("target_steam_id", std::move(target_steam_id));
    table.add("dealer_hero_id", std::move(dealer_hero_id));
    table.add("target_hero_id", std::move(target_hero_id));
    table.add("source_name", std::move(source_name));
    table.add("is_category", std::move(is_category));
    table.add("stat_type", std::move(stat_type));
    table.add("sample_time_s", std::move(sample_time_s));
    table.add("damage", std::move(damage));
    table.add("total", std::move(total));
    table.add("interval_start_s", std::move(interval_start_s));
    return table;
  }
};

}  // namespace

vesk::util::Expected<Table, std::string> build_damage_table(const std::optional<DamageMatrix>& matrix,
                                                            const SlotMaps& slots) {
  DamageColumns rows;
  // Without a matrix the table still has all eleven columns, each empty.
  if (!matrix) return std::move(rows).into_table();

  const std::vector<uint32_t>& samples = matrix->sample_time_s;
  // This check runs before any row is made, so a bad sample list fails the whole table; equal
  // neighbours fail too.
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i] <= samples[i - 1]) {
      return vesk::util::unexpected(std::string("damage matrix sample times are not strictly increasing"));
    }
  }
  // With no source details, every lookup in source_facts falls outside the empty lists.
  static const vesk_proto::proto::c_msg_match_player_damage_matrix::SourceDetails kNoDetails;
  const auto& details = matrix->source_details ? *matrix->source_details : kNoDetails;

  for (const auto& dealer : matrix->damage_dealers) {
    const uint32_t dealer_slot = dealer.dealer_player_slot.value_or(0);
    const std::optional<uint32_t> dealer_hero = lookup(slots.hero_by_slot, dealer_slot);
    const std::optional<uint64_t> dealer_steam = lookup(slots.steam_id_by_slot, dealer_slot);
    for (const auto& source : dealer.damage_sources) {
      const SourceFacts facts = source_facts(source, details);
      for (const auto& target : source.damage_to_players) {
        const uint32_t target_slot = target.target_player_slot.value_or(0);
        const std::optional<uint32_t> target_hero = lookup(slots.hero_by_slot, target_slot);
        const std::optional<uint64_t> target_steam = lookup(slots.steam_id_by_slot, target_slot);
        const size_t n = target.damage.size();
        const size_t m = samples.size();
        // The values line up with the end of the samples, so a list longer than the samples would
        // have no time for its first values.
        if (n > m) {
          return vesk::util::unexpected(std::string("damage matrix has more values than sample times"));
        }
        // The values are running totals along the last n sample times.
        uint32_t previous = 0;
        for (size_t i = 0; i < n; ++i) {
          // Example: with samples {10, 20, 30, 40} and values {5, 12}, n = 2 and m = 4, so j is 2
          // then 3; the rows get sample times 30 and 40, interval starts 20 and 30, damage 5 and
          // 7, and totals 5 and 12.
          const size_t j = m - n + i;
          const uint32_t value = target.damage[i];
          rows.dealer_steam_id.push_back(dealer_steam);
          rows.target_steam_id.push_back(target_steam);
          rows.dealer_hero_id.push_back(dealer_hero);
          rows.target_hero_id.push_back(target_hero);
          rows.source_name.push_back(facts.name);
          rows.is_category.push_back(facts.is_category);
          rows.stat_type.push_back(facts.stat_type);
          rows.sample_time_s.push_back(samples[j]);
          // The first value counts in full because previous starts at 0. A total lower than the
          // one before gives 0 rather than a wrapped unsigned difference.
          rows.damage.push_back(value < previous ? 0 : value - previous);
          rows.total.push_back(value);
          // Only a row at the very first sample time has an interval starting at 0.
          rows.interval_start_s.push_back(j == 0 ? 0 : samples[j - 1]);
          previous = value;
        }
      }
    }
  }
  return std::move(rows).into_table();
}

vesk::util::Expected<Table, std::string> build_healing_table(const Table& damage) {
  VESK_TRY_ASSIGN(const std::vector<std::string>* stat_type, damage.get<std::vector<std::string>>("stat_type"));
  VESK_TRY_ASSIGN(const std::vector<bool>* is_category, damage.get<std::vector<bool>>("is_category"));

  std::vector<bool> keep(damage.height());
  for (size_t row = 0; row < keep.size(); ++row) {
    const std::string& type = (*stat_type)[row];
    // Category rows are dropped even when their stat type is healing or regen.
    keep[row] = (type == "healing" || type == "regen") && !(*is_category)[row];
  }
  Table healing = damage.filter(keep);
  // The renames come before the select and the sort, which name the columns by their new names.
  VESK_TRY(healing.rename("sample_time_s", "interval_end_s"));
  VESK_TRY(healing.rename("dealer_steam_id", "healer_steam_id"));
  VESK_TRY(healing.rename("dealer_hero_id", "healer_hero_id"));
  VESK_TRY(healing.rename("damage", "amount"));

  static constexpr std::array<std::string_view, 10> kColumns = {
      "interval_start_s", "interval_end_s", "healer_steam_id", "healer_hero_id", "target_steam_id",
      "target_hero_id",   "source_name",    "stat_type",       "amount",         "total"};
  // Selecting also drops is_category and fixes the column order.
  VESK_TRY_ASSIGN(Table selected, healing.select(kColumns));
  static constexpr std::array<std::string_view, 5> kSortKeys = {
      "interval_end_s", "healer_steam_id", "target_steam_id", "source_name", "stat_type"};
  VESK_TRY(selected.sort_by(kSortKeys));
  return selected;
}

}  // namespace vesk::summary

