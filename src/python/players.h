// The players table at one tick of a demo (the rows are read in core/datasets/players.h).
#pragma once

#include <cstdint>
#include <vector>

#include "core/demo/parser.h"
#include "python/exceptions.h"
#include "core/datasets/players.h"
#include "util/expected.h"
#include "zentrel/playback/parser_state.h"

namespace vesk::python {

using vesk::datasets::PlayerRows;
using vesk::datasets::read_players;

// Replays the demo to `tick` and reads its players; core errors are mapped with `to_py_err`.
// Needs no interpreter lock.
vesk::util::Expected<PlayerRows, PyErrSpec> collect_players_at(
    const vesk::demo::parser::Parser& parser, int32_t tick);

}  // namespace vesk::python
