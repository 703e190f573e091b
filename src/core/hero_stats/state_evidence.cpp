/*
 * Turns mask field names on a pawn serializer into per-word field keys and reads them back.
 * MaskWordKeys::resolve walks the serializer tree along the name's key and appends each word index
 * as one more key component. StateEvidenceKeys::resolve does this for all three masks, and its
 * read ORs the masks word by word from one pawn.
 */
#include "core/hero_stats/state_evidence.h"

#include <limits>

namespace vesk::hero_stats {
namespace {

using zentrel::entity::field_path::FieldPath;
using zentrel::entity::serializers::Serializer;
using zentrel::entity::serializers::SerializerField;

constexpr size_t kMaxMaskWords = 256;

// The top byte holds the component count minus one, and component i sits in byte i; a top byte of
// 1 means two components, in bytes 0 and 1.
size_t components_of(FieldKey key) { return static_cast<size_t>(key >> 56) + 1; }
uint8_t component(FieldKey key, size_t i) { return static_cast<uint8_t>(key >> (8 * i)); }

// The key with one more component `c` after the last.
FieldKey appended(FieldKey key, size_t n, uint8_t c) {
  // Keeps the low seven bytes, puts c in byte n and sets the top byte to n: a two-component key
  // plus word 3 gets byte 2 = 3 and top byte 2.
  const FieldKey components = key & ((FieldKey{1} << 56) - 1);
  return components | (FieldKey{c} << (8 * n)) | (FieldKey{n} << 56);
}

}  // namespace

std::optional<MaskWordKeys> MaskWordKeys::resolve(const Serializer& serializer, std::string_view name) {
  const auto key = serializer.resolve_field_key(name);
  if (!key) return std::nullopt;
  const size_t n = components_of(*key);
  if (n >= FieldPath::kMaxComponents) return std::nullopt;  // no room for the word index
  const Serializer* at = &serializer;
  const SerializerField* field = nullptr;
  for (size_t i = 0; i < n; ++i) {
    if (at == nullptr) return std::nullopt;
    const size_t c = component(*key, i);
    if (c >= at->field_count()) return std::nullopt;
    field = &at->field_at(c);
    at = field->serializer.get();
  }
  const auto count = field->field_type.count;
  // The 256 cap keeps every word index inside the single byte a component holds.
  if (!count || *count < 1 || *count > kMaxMaskWords) return std::nullopt;
  // The element serializer must have a field for each word, since the word keys index into it.
  if (at == nullptr || at->field_count() < *count) return std::nullopt;
  MaskWordKeys keys;
  keys.words.reserve(*count);
  for (size_t i = 0; i < *count; ++i) keys.words.push_back(appended(*key, n, static_cast<uint8_t>(i)));
  return keys;
}

bool MaskWordKeys::read(const zentrel::entity::entities::Entity& entity, std::vector<uint32_t>& out) const {
  // out is cleared first, so after a false return it holds only the words read so far.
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
    // The evidence grows to the longest mask; with masks of 2 and 4 words, words 2 and 3 come from
    // the longer mask alone.
    if (evidence.size() < words.size()) evidence.resize(words.size(), 0);
    for (size_t i = 0; i < words.size(); ++i) evidence[i] |= words[i];
  }
  return evidence;
}

}  // namespace vesk::hero_stats
