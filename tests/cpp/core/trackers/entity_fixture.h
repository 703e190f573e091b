// In-memory serializers and entities of the game classes the trackers and readers look at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zentrel/entity/class_info.h"
#include "zentrel/entity/entity.h"
#include "zentrel/entity/field_decoder.h"
#include "zentrel/entity/serializers.h"

namespace vesk_test {

namespace game_fixture {

using zentrel::entity::entities::Entity;
using zentrel::entity::field_decoder::Decoder;
using zentrel::entity::field_value::FieldValue;
using zentrel::entity::serializers::Serializer;
using zentrel::entity::serializers::SerializerContainer;
using zentrel::entity::serializers::SerializerField;
using zentrel::entity::serializers::SharedField;

// Every field decodes as U64; when a nested serializer is given, the field type becomes "Nested*"
// and its own fields are reached through it by a dotted path such as
// "m_pGameRules.m_nTotalPausedTicks".
inline SharedField plain(std::string name, std::shared_ptr<const Serializer> nested = {}) {
  return SerializerField::make(std::move(name), nested ? "Nested*" : "uint32",
                               {Decoder(Decoder::Kind::U64), std::nullopt}, std::move(nested));
}

// Serializers are shared and const, so one instance can sit in a container and also be compared
// against by tests.
inline std::shared_ptr<const Serializer> serializer(std::string name, std::vector<SharedField> fields) {
  return std::make_shared<const Serializer>(std::move(name), std::move(fields));
}

// The controller, with a filler first so that keys are not all zero.
inline std::shared_ptr<const Serializer> controller_serializer() {
  // The field order decides each field's key, so tests resolve keys by name instead of assuming
  // positions.
  return serializer("CCitadelPlayerController", {plain("m_iszPlayerName"), plain("m_nTickBase"),
                                                 plain("m_hHeroPawn"), plain("m_hPawn"),
                                                 plain("m_nHeroID")});
}

inline std::shared_ptr<const Serializer> game_rules_serializer() {
  // Paused ticks live one level down, under the proxy's m_pGameRules field, not directly on the
  // proxy.
  const auto rules = serializer("CCitadelGameRules", {plain("m_bFreezePeriod"), plain("m_nTotalPausedTicks")});
  return serializer("CCitadelGameRulesProxy", {plain("m_pGameRules", rules)});
}

inline std::shared_ptr<const Serializer> pawn_serializer() {
  // The pawn's position fields sit three levels down: CBodyComponent, then m_skeletonInstance,
  // then m_vecOrigin.
  const auto origin = serializer("CGameSceneNodeHandle",
                                 {plain("m_cellX"), plain("m_cellY"), plain("m_cellZ"), plain("m_vecX"),
                                  plain("m_vecY"), plain("m_vecZ")});
  const auto skeleton = serializer("CSkeletonInstance", {plain("m_vecOrigin", origin)});
  const auto body = serializer("CBodyComponent", {plain("m_skeletonInstance", skeleton)});
  return serializer("CCitadelPlayerPawn", {plain("m_iHealth"), plain("CBodyComponent", body)});
}

inline SerializerContainer container(std::vector<std::shared_ptr<const Serializer>> list) {
  SerializerContainer::Map map;
  // Each serializer is stored under its own name, which is how state_of later finds it from an
  // entity's class name.
  for (auto& s : list) map.emplace(s->name(), std::move(s));
  return SerializerContainer(std::move(map));
}

inline Entity make_entity(const std::string& class_name, uint32_t index) {
  // The entity starts with no fields; state_of fills its field map from resolved keys.
  return Entity::make(zentrel::entity::class_info::make_shared_text(class_name), {index, 1}, 0);
}

}  // namespace game_fixture

}  // namespace vesk_test
