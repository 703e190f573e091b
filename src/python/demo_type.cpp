#include "python/demo_type.h"

#include "python/demo_members.h"
#include "python/demo_object.h"

namespace vesk::python {

namespace {

// Every member of the class, in one place.
PyMethodDef kMethods[] = {
    {"verify", demo_verify, METH_NOARGS,
     "verify($self)\n--\n\nCheck that the file is still a demo file: True, or the error raised "
     "when opening it."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kProperties[] = {
    {"path", get_path, nullptr, "The demo file's path, as given.", nullptr},
    {"total_ticks", get_total_ticks, nullptr,
     "Number of ticks recorded (playback ticks of the file info).", nullptr},
    {"total_seconds", get_total_seconds, nullptr,
     "Recorded length in seconds (playback time of the file info).", nullptr},
    {"total_clock_time", get_total_clock_time, nullptr,
     "Recorded length as a clock text, for example \"31:05\".", nullptr},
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
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject* build_type() {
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
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

}  // namespace

PyTypeObject* demo_type() {
  static PyTypeObject* type = nullptr;  // built with the interpreter lock held
  if (type == nullptr) type = build_type();
  return type;
}

}  // namespace vesk::python
