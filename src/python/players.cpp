/*
 * Implements the player lookup by replaying the parser up to the tick; a failed replay returns the
 * mapped error before any rows are read.
 */
#include "python/players.h"

#include "python/to_py_err.h"

namespace vesk::python {

vesk::util::Expected<PlayerRows, PyErrSpec> collect_players_at(
    const vesk::demo::parser::Parser& parser, int32_t tick) {
  auto state = parser.parse_to_tick(tick);
  if (!state) return vesk::util::unexpected(to_py_err(state.error()));
  return read_players(*state);
}

}  // namespace vesk::python
