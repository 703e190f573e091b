// The record behind the Python class `Demo`: one opened demo file and what is known about it.
#pragma once

#include <cstdint>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "core/datasets/dataset.h"
#include "core/datasets/load_plan.h"
#include "core/datasets/game_facts.h"
#include "core/demo/parser.h"
#include "core/snapshots/barrier.h"
#include "core/snapshots/clock.h"
#include "core/snapshots/kinds.h"
#include "python/demo_header.h"
#include "python/exceptions.h"
#include "python/mapped_file.h"
#include "python/pyref.h"
#include "python/summary_frames.h"
#include "python/snapshots.h"
#include "util/expected.h"

namespace vesk::python {

using vesk::datasets::GameOver;

// Whether a member runs a long scan with the interpreter lock released or holds it throughout.
enum class LockMode { Hold, Release };

class Demo {
 public:
  // Opens and checks the file at `path` and reads its header facts; every cache starts empty.
  static vesk::util::Expected<std::unique_ptr<Demo>, PyErrSpec> open(std::string path,
                                                                      bool preload);

  // True when the file's bytes still have a demo's length and magic; otherwise the error that
  // construction would have raised.
  vesk::util::Expected<void, PyErrSpec> verify() const;

  // "Demo(path="...", ticks=N)" with the canonical path when it can be resolved.
  std::string display_text() const;

  const std::string& path() const { return path_; }
  const HeaderFacts& facts() const { return facts_; }
  std::span<const uint8_t> bytes() const { return file_.bytes(); }
  const vesk::demo::parser::Parser& parser() const { return parser_; }

  // Game-over facts (game_over.cpp). The members below need the interpreter lock on entry and
  // hold it again on return; `LockMode::Release` lets the scan run without it.

  // Reads the GameOver and BannedHeroes messages once; a failed scan stores nothing.
  vesk::util::Expected<void, PyErrSpec> ensure_always_events_scanned(LockMode lock);
  const std::optional<GameOver>& game_over() const { return game_over_; }
  const std::optional<std::vector<uint32_t>>& banned_hero_ids() const { return banned_hero_ids_; }

  // Datasets (datasets.cpp). Each needs the interpreter lock on entry and holds it on return.

  // Loads every missing kind of `kinds` (and the kinds loaded with them) into the dataset cache:
  // the per-tick kinds through the snapshot pass, all others in one load pass.
  vesk::util::Expected<void, PyErrSpec> load_datasets(std::span<const vesk::datasets::Dataset> kinds);
  // A clone of the kind's cached frame, loading it first when missing.
  vesk::util::Expected<PyRef, PyErrSpec> dataset(vesk::datasets::Dataset kind);

  // A clone of the players frame, built and cached on first use.
  vesk::util::Expected<PyRef, PyErrSpec> players();
  // A new banned-heroes frame; names come from the companion package's `hero_names`.
  vesk::util::Expected<PyRef, PyErrSpec> banned_heroes();

  // The post-match summary (summary.cpp): a dict of clones of the six cached summary frames.
  vesk::util::Expected<PyRef, PyErrSpec> summary();
  // Tick and match-clock conversions (clock.cpp). Each needs the interpreter lock on entry and
  // holds it on return.

  // The paused ticks, ascending, from the world_ticks frame (loaded when missing).
  vesk::util::Expected<std::span<const int32_t>, PyErrSpec> paused_ticks();
  // The facts the match clock derives from; looks the game-over match clock up once.
  vesk::util::Expected<vesk::snapshots::MatchClockInputs, PyErrSpec> match_clock_inputs();

  // Snapshots (snapshots.cpp).

  // The barrier timeline when player rows are requested (none otherwise), built by one replay on
  // first use and kept. Needs no interpreter lock.
  vesk::util::Expected<const vesk::snapshots::BarrierTimeline*, PyErrSpec> barrier_timeline(
      const vesk::snapshots::SnapshotKinds& kinds);
  // The requested frames at the ticks the predicate selects, from the keyframe-segmented replay.
  // Needs the interpreter lock on entry, releases it for the replay and holds it on return.
  vesk::util::Expected<SnapshotFrames, PyErrSpec> build_snapshots_parallel(
      const vesk::snapshots::SnapshotKinds& kinds, const vesk::snapshots::TickPredicate& predicate);
  // The requested frames at each of the ascending ticks, by a seek per tick on the calling
  // thread. Needs the interpreter lock on entry, releases it for the seeks and holds it on return.
  vesk::util::Expected<SnapshotFrames, PyErrSpec> seek_snapshots(
      const vesk::snapshots::SnapshotKinds& kinds, std::span<const int32_t> ascending);
  // The ticks of the named event datasets (snapshot_request.cpp): from cached frames and one light
  // scan of recorded messages, or through the loader when a dataset needs entities. Needs the
  // interpreter lock on entry and holds it on return.
  vesk::util::Expected<absl::flat_hash_set<int32_t>, PyErrSpec> event_ticks(
      std::span<const std::string> names);

 private:
  Demo(std::string path, FileBytes file)
      : path_(std::move(path)), file_(std::move(file)), parser_(file_.bytes()) {}

  std::string path_;  // as passed to the constructor
  FileBytes file_;    // read once at construction, read-only for the record's life
  // Borrows the file's bytes, so it is declared after them and destroyed before them.
  vesk::demo::parser::Parser parser_;
  HeaderFacts facts_;

  // The per-tick kinds (player_ticks, world_ticks, troopers) of `kinds` whose slots are empty, from
  // one snapshot pass over every tick (snapshots.cpp); a failure stores nothing.
  vesk::util::Expected<void, PyErrSpec> ensure_snapshots(const vesk::datasets::Needed& kinds);

  // Filled at most once, on first use, and kept for the record's life.
  std::array<PyRef, vesk::datasets::kDatasetCount> dataset_cache_;
  PyRef players_cache_;
  std::optional<std::vector<uint32_t>> banned_hero_ids_;
  std::optional<GameOver> game_over_;
  bool always_events_scanned_ = false;

  // Fills `summary_cache_` on first success; a failure leaves it empty.
  vesk::util::Expected<void, PyErrSpec> ensure_summary();
  std::optional<SummaryFrames> summary_cache_;
  std::optional<std::vector<int32_t>> paused_ticks_;
  std::optional<float> game_over_match_clock_;
  bool match_clock_scanned_ = false;
  // Set once, by the first successful build, then only read.
  std::unique_ptr<const vesk::snapshots::BarrierTimeline> barrier_timeline_cache_;
  std::mutex barrier_lock_;
};

// The clock text "m:ss" of a number of seconds, truncated toward zero into the unsigned 32-bit
// range (negative and NaN give 0).
std::string clock_text(double seconds);

}  // namespace vesk::python
