/*
 * Renders the error as the text of whichever alternative it holds, unchanged and with no prefix
 * naming the kind.
 */
#include "core/player_states/state_error.h"

namespace vesk::player_states {

std::string StateError::to_string() const {
  struct Render {
    std::string operator()(const Io& e) const { return e.error.text; }
    std::string operator()(const Json& e) const { return e.error.message; }
    std::string operator()(const Demo& e) const { return e.error.to_string(); }
    std::string operator()(const Message& e) const { return e.text; }
  };
  return std::visit(Render{}, v_);
}

}  // namespace vesk::player_states
