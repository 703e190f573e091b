// The per-tick snapshot frames of a demo (player_ticks, world_ticks, troopers): what a snapshot
// pass hands back to the demo object.
#pragma once

#include "core/snapshots/segments.h"
#include "python/exceptions.h"
#include "python/pyref.h"

namespace vesk::python {

// The frames of one snapshot pass, in frame order; a frame not requested stays null.
struct SnapshotFrames {
  PyRef player_ticks;
  PyRef world_ticks;
  PyRef troopers;
};

// The Python exception of a failed snapshot pass: core errors through to_py_err, an internal
// fault (a segment thread that ended abnormally) as the internal-fault exception.
PyErrSpec pass_error(const vesk::snapshots::PassError& error);

}  // namespace vesk::python
