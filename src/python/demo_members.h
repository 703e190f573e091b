// The entry points of the members of `Demo`, listed together in one table by demo_type.cpp.
#pragma once

#include "python/pyref.h"

namespace vesk::python {

// demo_members.cpp: construction, release, verify, header facts, players and banned heroes.
extern const char* const kDemoClassDoc;
PyObject* demo_new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs);
void demo_dealloc_entry(PyObject* self);
PyObject* demo_verify(PyObject* self, PyObject* unused);
PyObject* get_path(PyObject* self, void*);
PyObject* get_total_ticks(PyObject* self, void*);
PyObject* get_total_seconds(PyObject* self, void*);
PyObject* get_total_clock_time(PyObject* self, void*);
PyObject* get_build(PyObject* self, void*);
PyObject* get_map_name(PyObject* self, void*);
PyObject* get_match_id(PyObject* self, void*);
PyObject* get_game_mode(PyObject* self, void*);
PyObject* get_tick_rate(PyObject* self, void*);
PyObject* get_players(PyObject* self, void*);
PyObject* get_banned_heroes(PyObject* self, void*);

// game_over_members.cpp: the text form and the game-over facts.
PyObject* demo_text_entry(PyObject* self);
PyObject* get_winning_team_num(PyObject* self, void*);
PyObject* get_game_over_tick(PyObject* self, void*);

// dataset_members.cpp: the dataset listing, `load` and every dataset property (the closure is
// the `Dataset` value).
PyObject* demo_available_datasets(PyObject* unused_self, PyObject* unused);
PyObject* demo_load(PyObject* self, PyObject* args);
PyObject* get_dataset(PyObject* self, void* kind);

// summary.cpp: the post-match summary.
PyObject* demo_summary(PyObject* self, PyObject* unused);
// player_states.cpp: `_player_states`.
PyObject* demo_player_states(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames);
// snapshot_request.cpp: `_snapshots`; positions.cpp: `_player_positions`.
PyObject* demo_snapshots(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* demo_player_positions(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames);
// clock_members.cpp: the tick and match-clock conversions.
PyObject* demo_tick_to_seconds(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* demo_tick_to_clock_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* demo_tick_to_match_seconds(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* demo_tick_to_match_clock(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* get_pregame_seconds(PyObject* self, void*);
PyObject* get_game_start_tick(PyObject* self, void*);
PyObject* get_regulation_seconds(PyObject* self, void*);
PyObject* get_regulation_ticks(PyObject* self, void*);
PyObject* get_regulation_clock_time(PyObject* self, void*);

}  // namespace vesk::python
