// In-memory decoder states for the snapshot readers: serializers built from dotted field names
// and entities whose fields are set by name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/trackers/entity_fixture.h"
#include "zentrel/playback/parser_state.h"

namespace vesk_test::snapshot_fixture {

using namespace game_fixture;
using zentrel::playback::ParserState;

// A serializer whose fields are the given dotted names, nested structs built from their prefixes.
inline std::shared_ptr<const Serializer> dotted(const std::string& name,
                                                const std::vector<std::string>& fields) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::string>> nested;
  for (const auto& field : fields) {
    const auto dot = field.find('.');
    const std::string head = field.substr(0, dot);
    if (!nested.contains(head)) order.push_back(head);
    auto& rest = nested[head];
    if (dot != std::string::npos) rest.push_back(field.substr(dot + 1));
  }
  std::vector<SharedField> out;
  for (const auto& head : order) {
    const auto& rest = nested[head];
    out.push_back(rest.empty() ? plain(head) : plain(head, dotted(head + "_t", rest)));
  }
  return serializer(name, std::move(out));
}

class StateBuilder {
 public:
  StateBuilder& add_class(const std::string& name, const std::vector<std::string>& fields) {
    map_.emplace(name, dotted(name, fields));
    return *this;
  }
  ParserState build() const {
    ParserState state;
    state.serializers = SerializerContainer(map_);
    return state;
  }

 private:
  SerializerContainer::Map map_;
};

// Sets `name` of `entity` to `value`, resolved on the state's serializer of the entity's class.
template <class T>
void set(const ParserState& state, Entity& entity, std::string_view name, T value) {
  const auto* s = state.serializers.find(*entity.class_name);
  const auto key = s ? s->resolve_field_key(name) : std::nullopt;
  if (!key) throw std::logic_error("unknown field " + std::string(name));
  entity.fields.insert_or_assign(*key, FieldValue(value));
}

}  // namespace vesk_test::snapshot_fixture
