/*
 * Builds the Python class `Demo` from two static tables and caches the resulting type object.
 * kMethods binds each method name to its entry point, calling convention and docstring.
 * kProperties binds each read-only attribute to a getter, and every dataset property shares
 * get_dataset, telling them apart only by the closure that kind() packs. build_type hands both
 * tables, with the new, dealloc and text entries, to PyType_FromSpec as a heap type whose
 * instances are DemoObject-sized. demo_type builds that type on its first successful call and
 * returns the same pointer afterwards.
 */
#include "python/demo_type.h"

#include <cstdint>

#include "core/datasets/dataset.h"

#include "python/ability_stats.h"
#include "python/demo_members.h"
#include "python/hero_stats.h"
#include "python/demo_object.h"

namespace vesk::python {

namespace {

// Every member of the class, in one place.
PyMethodDef kMethods[] = {
    {"verify", demo_verify, METH_NOARGS,
     "verify($self)\n--\n\nCheck that the file is still a demo file: True, or the error raised "
     "when opening it."},
    {"available_datasets", demo_available_datasets, METH_NOARGS | METH_STATIC,
     "available_datasets()\n--\n\nThe names of every dataset, street-brawl ones included, in a fixed "
     "order."},
    {"load", demo_load, METH_VARARGS,
     "load($self, *datasets)\n--\n\nLoad the named datasets (and those loaded with them) in one "
     "pass; each is then returned by its property without another pass."},
    {"summary", demo_summary, METH_NOARGS,
     "summary($self)\n--\n\n"
     "Read the post-match summary from the recorded PostMatchDetails message.\n\n"
     "Returns a dict of six DataFrames:\n"
     "    snapshots: one row per player stats snapshot (time, player, damage, healing, kills,\n"
     "        net worth, gold and orbs by source), by time and then player.\n"
     "    last_hits: one row per player: steam_id, hero_id, last_hits.\n"
     "    objectives: one row per objective: id, team, destroyed and first-damage times, damage.\n"
     "    damage: the damage matrix, one row per dealer, source, target and sample interval.\n"
     "    healing: the healing and regeneration rows of the damage matrix, without categories.\n"
     "    gold_sources: one row per player snapshot and gold source.\n\n"
     "Raises:\n"
     "    DemoMessageError: If the post-match message is absent or invalid."},
    {"_player_states",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&demo_player_states)),
     METH_FASTCALL | METH_KEYWORDS,
     "_player_states($self, directory, *, ticks=None, steam_ids=None)\n--\n\n"
     "One row per player with a hero at every tick (or at `ticks`): tick, steam_id, hero_id and "
     "the pawn's three modifier-state masks as state names (from modifiers.json in `directory`) "
     "and unnamed bit numbers."},
    {"_calculate_hero_stats",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&demo_calculate_hero_stats)),
     METH_FASTCALL | METH_KEYWORDS, kCalculateHeroStatsDoc},
    {"_calculate_ability_stats",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&demo_calculate_ability_stats)),
     METH_FASTCALL | METH_KEYWORDS, kCalculateAbilityStatsDoc},
    {"_imbues", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&demo_imbues)),
     METH_FASTCALL | METH_KEYWORDS, kImbuesDoc},
    {"_snapshots", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&demo_snapshots)),
     METH_FASTCALL | METH_KEYWORDS,
     "_snapshots($self, datasets=None, *, ticks=None, every=None, seconds=None, events=None, "
     "start_tick=None, end_tick=None)\n--\n\n"
     "Snapshot per-tick state at selected ticks in a single parallel pass.\n\n"
     "Args:\n"
     "    datasets: \"player_ticks\" (default), \"world_ticks\", \"troopers\", or a list of them;\n"
     "        one name returns a DataFrame, several a dict keyed by name.\n"
     "    ticks: a tick or a list of ticks.\n"
     "    every: a stride in ticks, counted from the demo's first tick.\n"
     "    seconds: a stride in seconds (not with `every`).\n"
     "    events: event dataset names (for example \"kills\"); their event ticks are selected.\n"
     "    start_tick, end_tick: an inclusive window bounding the selected ticks.\n\n"
     "A window without another selector returns each tick in the window. "
     "A request without a selector is an error."},
    {"_player_positions",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&demo_player_positions)),
     METH_FASTCALL | METH_KEYWORDS,
     "_player_positions($self, ticks)\n--\n\n"
     "Return only player positions at the selected ticks for analysis helpers."},
    {"tick_to_seconds", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(demo_tick_to_seconds)),
     METH_FASTCALL | METH_KEYWORDS,
     "tick_to_seconds($self, tick)\n--\n\nRecording seconds at the tick, paused ticks not counted."},
    {"tick_to_clock_time", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(demo_tick_to_clock_time)),
     METH_FASTCALL | METH_KEYWORDS,
     "tick_to_clock_time($self, tick)\n--\n\ntick_to_seconds as a clock text, for example \"3:14\"."},
    {"tick_to_match_seconds", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(demo_tick_to_match_seconds)),
     METH_FASTCALL | METH_KEYWORDS,
     "tick_to_match_seconds($self, tick)\n--\n\nThe match clock at the tick in seconds (negative "
     "before the game starts), or None when the pre-game length is unknown."},
    {"tick_to_match_clock", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(demo_tick_to_match_clock)),
     METH_FASTCALL | METH_KEYWORDS,
     "tick_to_match_clock($self, tick)\n--\n\nThe match clock at the tick as text (\"-0:12\" before "
     "the start), or None."},
    {nullptr, nullptr, 0, nullptr},
};

// The closure of a dataset property: its kind.
void* kind(vesk::datasets::Dataset dataset) {
  // The closure carries the enum's integer value and points at nothing. Going through uintptr_t
  // gives a pointer-sized integer for the cast, so a reader turns the closure back into the kind
  // by casting it to uintptr_t and then to Dataset.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(dataset));
}
using vesk::datasets::Dataset;

// Every entry has a null setter, so each property can only be read, and assigning to one raises
// AttributeError. The fixed-value properties pass a null closure because each has a getter of its
// own. The dataset entries all name get_dataset and differ only in their kind() closure. The table
// is static because the type keeps pointing into it for as long as it lives. The all-null entry at
// the end is the sentinel that marks where the table stops, just as in kMethods.
PyGetSetDef kProperties[] = {
    {"path", get_path, nullptr, "The demo file's path, as given.", nullptr},
    {"total_ticks", get_total_ticks, nullptr,
     "Number of ticks recorded (playback ticks of the file info).", nullptr},
    {"total_seconds", get_total_seconds, nullptr,
     "Recorded length in seconds (playback time of the file info).", nullptr},
    {"total_clock_time", get_total_clock_time, nullptr,
     "Recorded length as a clock text, for example \"31:05\".", nullptr},
    {"pregame_seconds", get_pregame_seconds, nullptr,
     "Recording seconds (without pauses) before the match clock started, or None.", nullptr},
    {"game_start_tick", get_game_start_tick, nullptr, "Tick at which the match clock started, or None.",
     nullptr},
    {"regulation_seconds", get_regulation_seconds, nullptr,
     "The match clock at game over in seconds, or None without a game-over message.", nullptr},
    {"regulation_ticks", get_regulation_ticks, nullptr, "regulation_seconds in ticks, or None.", nullptr},
    {"regulation_clock_time", get_regulation_clock_time, nullptr,
     "regulation_seconds as a clock text, or None.", nullptr},
    {"build", get_build, nullptr, "Build number of the game that recorded it.", nullptr},
    {"map_name", get_map_name, nullptr, "Name of the map.", nullptr},
    {"match_id", get_match_id, nullptr, "Match ID, or None when not recorded.", nullptr},
    {"game_mode", get_game_mode, nullptr, "Game mode ID (see game_mode_names()); 0 when unknown.",
     nullptr},
    {"tick_rate", get_tick_rate, nullptr, "Ticks per second; 0 when unknown.", nullptr},
    {"players", get_players, nullptr,
     "The players at game over (or at the end of the recording): player_name, steam_id, "
     "hero_id, team_num, start_lane, rank.",
     nullptr},
    {"banned_heroes", get_banned_heroes, nullptr,
     "The heroes banned in the match, in message order: hero_id, hero_name.", nullptr},
    {"winning_team_num", get_winning_team_num, nullptr,
     "Team number of the winners (see team_names()), or None without a game-over message.",
     nullptr},
    {"game_over_tick", get_game_over_tick, nullptr,
     "Tick of the game-over message, or None without one.", nullptr},
    {"kills", get_dataset, nullptr,
     "Hero kills (preloaded): tick, victim_hero_id, attacker_hero_id, assister_hero_ids.",
     kind(Dataset::kills)},
    {"damage", get_dataset, nullptr,
     "Damage events (preloaded): tick, damage, pre_damage, victim_hero_id, attacker_hero_id, "
     "victim_health_new, hitgroup_id, crit_damage, attacker_class, victim_class, victim_entity_id, "
     "ability_id, damage_type, citadel_type, damage_flags, is_melee, melee_type, damage_absorbed, "
     "victim_shield_new, victim_shield_max, server_tick.",
     kind(Dataset::damage)},
    {"abilities", get_dataset, nullptr, "Important ability uses (preloaded): tick, hero_id, ability.",
     kind(Dataset::abilities)},
    {"ability_upgrades", get_dataset, nullptr,
     "Ability upgrades (skill points spent): tick, hero_id, ability_id, tier.",
     kind(Dataset::ability_upgrades)},
    {"ability_ticks", get_dataset, nullptr,
     "Ability cooldown and charge changes: tick, hero_id, ability_id, slot, cooldown_start, "
     "cooldown_end, remaining_charges, charge_recharge_start, charge_recharge_end.",
     kind(Dataset::ability_ticks)},
    {"chat", get_dataset, nullptr, "Chat messages: tick, hero_id, text, chat_type.",
     kind(Dataset::chat)},
    {"mid_boss", get_dataset, nullptr, "Mid-boss and rejuvenator events: tick, team_num, event.",
     kind(Dataset::mid_boss)},
    {"objectives", get_dataset, nullptr,
     "Objective health changes, one row whenever a walker, patron, mid-boss, barracks boss or "
     "shrine changes its health, max health or phase: tick, objective_type (\"walker\", "
     "\"patron\", \"mid_boss\", \"barracks\" or \"shrine\"), team_num, lane (0 for shrines), "
     "health, max_health, phase (0 but for patrons), x, y, z (world position), entity_id.",
     kind(Dataset::objectives)},
    {"player_ticks", get_dataset, nullptr,
     "Per-tick player state, one row per player with a hero at every recorded tick: tick, "
     "steam_id (null when unknown), ammo_fraction (null when unknown), hero_id, x, y, z (world "
     "position), pitch, yaw, roll (camera angle), in_regen_zone, in_item_shop, death_time, "
     "last_spawn_time, respawn_time, health, max_health, barrier, lifestate (0 alive, 1 dying, "
     "2 dead, 3 respawnable, 4 respawning), souls, spent_souls, in_combat_end_time, "
     "in_combat_last_damage_time, in_combat_start_time, player_damage_dealt_end_time, "
     "player_damage_dealt_last_damage_time, player_damage_dealt_start_time, "
     "player_damage_taken_end_time, player_damage_taken_last_damage_time, "
     "player_damage_taken_start_time, time_revealed_by_npc, build_id, is_alive, has_rebirth, "
     "has_rejuvenator, has_ultimate_trained, health_regen, ultimate_cooldown_start, "
     "ultimate_cooldown_end, ap_net_worth, gold_net_worth, denies, hero_damage, hero_healing, "
     "objective_damage, self_healing, kill_streak, last_hits, level, kills, deaths, assists. "
     "The times are game times in seconds, as the game keeps them.",
     kind(Dataset::player_ticks)},
    {"world_ticks", get_dataset, nullptr,
     "Per-tick world state, one row per recorded tick with game rules: tick, is_paused, "
     "next_midboss (game time of the next mid-boss spawn, in seconds).",
     kind(Dataset::world_ticks)},
    {"flex_slots", get_dataset, nullptr, "Flex slot unlocks: tick, team_num.",
     kind(Dataset::flex_slots)},
    {"_item_purchases", get_dataset, nullptr,
     "Item and ability changes: tick, steam_id, hero_id, ability_id, change.",
     kind(Dataset::item_purchases)},
    {"troopers", get_dataset, nullptr,
     "Per-tick lane trooper state, one row per living trooper at every recorded tick: tick, "
     "trooper_type (\"trooper\" or \"trooper_boss\"), team_num, lane, health, max_health, x, y, "
     "z (world position), entity_id.",
     kind(Dataset::troopers)},
    {"neutrals", get_dataset, nullptr,
     "Neutral creep changes, one row whenever a living neutral creep appears or changes its "
     "health, max health or position (a death gives no row): tick, team_num, health, max_health, "
     "x, y, z (world position), entity_id.",
     kind(Dataset::neutrals)},
    {"breakables", get_dataset, nullptr,
     "Breakable props broken in the match, one row per prop that vanished and did not come back: "
     "tick (when it vanished), event (\"broken\"), entity_id, entity_serial, subclass_id, subclass_name "
     "(\"BREAKABLE_NOT_FOUND\" when the catalog has no name), team_num, x, y, z (last world "
     "position).",
     kind(Dataset::breakables)},
    {"sinners_sacrifice", get_dataset, nullptr,
     "Sinner's Sacrifice machines spawned, hit and reset: tick, event, entity_id, entity_serial, "
     "attacker_hero_id, damage, health, max_health, team_num, x, y, z.",
     kind(Dataset::sinners_sacrifice)},
    {"stat_modifier_events", get_dataset, nullptr,
     "Permanent stat bonuses, one row per change of a stat total: tick, hero_id, stat_type, "
     "amount.",
     kind(Dataset::stat_modifier_events)},
    {"active_modifiers", get_dataset, nullptr,
     "Modifiers on heroes as events: tick, hero_id, event (\"applied\", \"changed\" or "
     "\"removed\"), serial, modifier_id, ability_id, duration (seconds, -1.0 when it has none), "
     "caster_hero_id (0 when the caster is no hero), stacks.",
     kind(Dataset::active_modifiers)},
    {"urn", get_dataset, nullptr,
     "Urn events: tick, event (\"picked_up\", \"dropped\", \"returned\", \"delivery_active\" "
     "or \"delivery_inactive\"), hero_id (0 for delivery points), team_num (the delivery point's; "
     "0 for hero events), x, y, z (world position of the hero or the delivery point).",
     kind(Dataset::urn)},
    {"rift", get_dataset, nullptr,
     "Rifts, one row per finished rift: rift_num, announce_tick, active_tick, capture_tick, "
     "expire_tick, winning_team, lane, x, y, z.",
     kind(Dataset::rift)},
    {"street_brawl_ticks", get_dataset, nullptr,
     "Street-brawl state per tick (game mode 4 only): tick, round, state, amber_score, "
     "sapphire_score, buy_countdown, next_state_time, state_start_time, non_combat_time.",
     kind(Dataset::street_brawl_ticks)},
    {"street_brawl_rounds", get_dataset, nullptr,
     "Street-brawl rounds (game mode 4 only): round, tick, scoring_team, amber_score, "
     "sapphire_score.",
     kind(Dataset::street_brawl_rounds)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Returns a new type object, or null with the Python error that PyType_FromSpec set. The reference
// is never released, and demo_type relies on that to hand out borrowed pointers for the life of
// the process.
PyTypeObject* build_type() {
  // These slots wire the class to its entry points, and each function is cast to void* because
  // that is the slot field's type. repr and str share demo_text_entry, so repr(demo) and str(demo)
  // give the same text. The member tables go in by pointer rather than by copy, which is why they
  // have static storage.
  static PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(kDemoClassDoc)},
      {Py_tp_new, reinterpret_cast<void*>(demo_new_entry)},
      {Py_tp_dealloc, reinterpret_cast<void*>(demo_dealloc_entry)},
      {Py_tp_repr, reinterpret_cast<void*>(demo_text_entry)},
      {Py_tp_str, reinterpret_cast<void*>(demo_text_entry)},
      {Py_tp_methods, kMethods},
      {Py_tp_getset, kProperties},
      {0, nullptr},
  };
  // No module of its own: the class reports "builtins" and is published only as `_vesk.Demo`.
  static PyType_Spec spec{"builtins.Demo", static_cast<int>(sizeof(DemoObject)), 0,
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
  // The basic size is sizeof(DemoObject) and the item size is 0, so every instance has room for
  // the borrow word and the record pointer. Py_TPFLAGS_IMMUTABLETYPE forbids setting attributes on
  // the class itself. The flags leave out Py_TPFLAGS_BASETYPE, so Python code cannot subclass
  // Demo.
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

}  // namespace

// Every caller gets the same borrowed pointer once a build has succeeded. A failed build returns
// null with the error set and leaves nothing cached.
PyTypeObject* demo_type() {
  static PyTypeObject* type = nullptr;  // built with the interpreter lock held
  // A null result from build_type is stored unchanged, so the next call tries the build again
  // instead of returning a cached failure. Only a successful build makes later calls skip the
  // build.
  if (type == nullptr) type = build_type();
  // The pointer is borrowed: the cache holds the only reference, and it is never dropped, so
  // callers must not decref it.
  return type;
}

}  // namespace vesk::python
