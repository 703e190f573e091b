#include "core/hero_stats/state_evidence.h"

#include <limits>

namespace vesk::hero_stats {
namespace {

using zentrel::entity::field_path::FieldPath;
using zentrel::entity::serializers::Serializer;
using zentrel::entity::serializers::SerializerField;

constexpr size_t kMaxMaskWords = 256;

// The components of a packed key, in either of its two forms.
std::vector<uint32_t> components_of(FieldKey key) {
  std::vector<uint32_t> out;
  if ((key >> 63) != 0) {
    const size_t n = static_cast<size_t>((key >> 56) & 7) + 1;
    const size_t width = 56 / n;
    const uint64_t mask = (uint64_t{1} << width) - 1;
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint32_t>((key >> (width * i)) & mask));
  } else {
    const size_t n = static_cast<size_t>(key >> 56) + 1;
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(key >> (8 * i)));
  }
  return out;
}

}  // namespace

std::optional<MaskWordKeys> MaskWordKeys::resolve(const Serializer& serializer, std::string_view name) {
  const auto key = serializer.resolve_field_key(name);
  if (!key || *key == zentrel::entity::field_path::kNoFieldKey) return std::nullopt;
  std::vector<uint32_t> path = components_of(*key);
  if (path.size() >= FieldPath::kMaxComponents) return std::nullopt;  // no room for the word index
  const Serializer* at = &serializer;
  const SerializerField* field = nullptr;
  for (const uint32_t c : path) {
    if (at == nullptr || c >= at->field_count()) return std::nullopt;
    field = &at->field_at(c);
    at = field->serializer.get();
  }
  const auto count = field->field_type.count;
  if (!count || *count < 1 || *count > kMaxMaskWords) return std::nullopt;
  if (at == nullptr || at->field_count() < *count) return std::nullopt;
  MaskWordKeys keys;
  keys.words.reserve(*count);
  path.push_back(0);
  for (size_t i = 0; i < *count; ++i) {
    path.back() = static_cast<uint32_t>(i);
    const FieldKey word = zentrel::entity::field_path::pack_field_key(std::span<const uint32_t>(path));
    if (word == zentrel::entity::field_path::kNoFieldKey) return std::nullopt;
    keys.words.push_back(word);
  }
  return keys;
}

bool MaskWordKeys::read(const zentrel::entity::entities::Entity& entity, std::vector<uint32_t>& out) const {
  out.clear();
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  for (const FieldKey key : words) {
    const auto* v = entity.field_value(key);
    if (v == nullptr) return false;
    uint64_t word = 0;
    if (const auto* x = v->get_if<int32_t>()) {
      if (*x < 0) return false;
      word = static_cast<uint64_t>(*x);
    } else if (const auto* x = v->get_if<int64_t>()) {
      if (*x < 0) return false;
      word = static_cast<uint64_t>(*x);
    } else if (const auto* x = v->get_if<uint32_t>()) {
      word = *x;
    } else if (const auto* x = v->get_if<uint64_t>()) {
      word = *x;
    } else {
      return false;
    }
    if (word > kMax) return false;
    out.push_back(static_cast<uint32_t>(word));
  }
  return true;
}

std::optional<StateEvidenceKeys> StateEvidenceKeys::resolve(const Serializer& pawn) {
  static constexpr std::array<std::string_view, 3> kNames = {
      "m_pModifierProp.m_bvEnabledPredictedStateMask", "m_pModifierProp.m_bvEnabledStateMask",
      "m_pModifierProp.m_bvDisabledStateMask"};
  StateEvidenceKeys keys;
  for (size_t i = 0; i < kNames.size(); ++i) {
    auto mask = MaskWordKeys::resolve(pawn, kNames[i]);
    if (!mask) return std::nullopt;
    keys.masks[i] = std::move(*mask);
  }
  return keys;
}

std::optional<std::vector<uint32_t>> StateEvidenceKeys::read(
    const zentrel::entity::entities::Entity& pawn) const {
  std::vector<uint32_t> evidence;
  std::vector<uint32_t> words;
  for (const auto& mask : masks) {
    if (!mask.read(pawn, words)) return std::nullopt;
    if (evidence.size() < words.size()) evidence.resize(words.size(), 0);
    for (size_t i = 0; i < words.size(); ++i) evidence[i] |= words[i];
  }
  return evidence;
}

}  // namespace vesk::hero_stats
