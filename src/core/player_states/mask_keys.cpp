/*
 * Finds, for a serializer, the field key of every 32-bit word of each of the pawn's three
 * state-mask fixed arrays, and later reads those words from an entity's field map. resolve turns
 * the dotted name into a field path and walks to the field to check that it is a fixed array. It
 * then adds each word index to the path to get one key per word. StateEvidenceKeys resolves all
 * three masks and ORs their words together.
 */
#include "core/player_states/mask_keys.h"

#include <algorithm>
#include <limits>

#include "zentrel/entity/field_metadata.h"

namespace vesk::player_states {

namespace {

using zentrel::entity::field_decoder::FieldSpecial;
using zentrel::entity::field_value::FieldValue;
using zentrel::entity::serializers::SerializerField;

using zentrel::entity::field_path::FieldPath;
using zentrel::entity::field_path::kNoFieldKey;

// The path of a dotted name, split at its dots the way keys are resolved.
std::optional<FieldPath> path_of(const Serializer& serializer, std::string_view name) {
  std::vector<std::string_view> parts;
  while (true) {
    // For example, "m_pModifierProp.m_bvEnabledStateMask" splits into two parts. A name without
    // dots stays one part.
    const size_t dot = name.find('.');
    parts.push_back(name.substr(0, dot));
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  auto path = serializer.resolve_parts(parts, 0);
  if (!path || path->key() == kNoFieldKey) return std::nullopt;
  return path;
}

// The field a path names, walking each further component into the nested serializer.
const SerializerField* field_of(const Serializer& serializer, const FieldPath& path) {
  const Serializer* current = &serializer;
  const SerializerField* field = nullptr;
  for (const uint32_t c : path.components()) {
    // The first component indexes the given serializer. Each later component indexes the nested
    // serializer of the field just found, and a field without one ends the walk with null.
    if (field != nullptr) current = field->serializer.get();
    if (current == nullptr || c >= current->field_count()) return nullptr;
    field = &current->field_at(c);
  }
  return field;
}

std::optional<uint32_t> word_of(const FieldValue& value) {
  constexpr uint64_t kTop = std::numeric_limits<uint32_t>::max();
  // Any of the four integer kinds is accepted when its value lies in 0..4294967295. A signed -1 or
  // an int64 of 4294967296 gives none, and so does any other kind of value.
  if (const auto* v = value.get_if<uint32_t>()) return *v;
  if (const auto* v = value.get_if<int32_t>()) {
    if (*v >= 0) return static_cast<uint32_t>(*v);
  } else if (const auto* v = value.get_if<int64_t>()) {
    if (*v >= 0 && static_cast<uint64_t>(*v) <= kTop) return static_cast<uint32_t>(*v);
  } else if (const auto* v = value.get_if<uint64_t>()) {
    if (*v <= kTop) return static_cast<uint32_t>(*v);
  }
  return std::nullopt;
}

}  // namespace

std::optional<MaskKeys> MaskKeys::resolve(const Serializer& serializer, std::string_view name) {
  const auto path = path_of(serializer, name);
  if (!path) return std::nullopt;
  // One component is added per word below, so the array's own path must be at least one component
  // short of the limit.
  if (path->size() >= FieldPath::kMaxComponents) return std::nullopt;  // no room for the word index
  const SerializerField* field = field_of(serializer, *path);
  if (field == nullptr || !field->metadata.special) return std::nullopt;
  const auto* fixed = field->metadata.special->get_if<FieldSpecial::FixedArray>();
  if (fixed == nullptr || fixed->length < 1 || fixed->length > kMaxWords) return std::nullopt;
  const Serializer* elements = field->serializer.get();
  // The element serializer must have a field for each declared element.
  if (elements == nullptr || elements->field_count() < fixed->length) return std::nullopt;

  std::vector<FieldKey> keys;
  keys.reserve(fixed->length);
  for (size_t i = 0; i < fixed->length; ++i) {
    // Each word key is the array's path plus the word index: a length of 4 gives the keys of
    // path+0 through path+3, in order.
    FieldPath word = *path;
    if (!word.push(static_cast<uint32_t>(i))) return std::nullopt;
    const FieldKey key = word.key();
    if (key == kNoFieldKey) return std::nullopt;
    keys.push_back(key);
  }
  return MaskKeys(std::move(keys));
}

bool MaskKeys::read(const FieldMap& fields, std::vector<uint32_t>& words) const {
  words.clear();
  for (const FieldKey key : keys_) {
    const auto it = fields.find(key);
    if (it == fields.end()) return false;
    const auto word = word_of(it->second);
    if (!word) return false;
    words.push_back(*word);
  }
  return true;
}

std::optional<StateEvidenceKeys> StateEvidenceKeys::resolve(const Serializer& pawn) {
  // The masks are resolved in kMaskFields order, and the first failure makes the whole result
  // none.
  auto enabled_predicted = MaskKeys::resolve(pawn, kMaskFields[0]);
  if (!enabled_predicted) return std::nullopt;
  auto enabled = MaskKeys::resolve(pawn, kMaskFields[1]);
  if (!enabled) return std::nullopt;
  auto disabled = MaskKeys::resolve(pawn, kMaskFields[2]);
  if (!disabled) return std::nullopt;
  return StateEvidenceKeys{std::move(*enabled_predicted), std::move(*enabled), std::move(*disabled)};
}

std::optional<std::vector<uint32_t>> StateEvidenceKeys::read(const FieldMap& fields) const {
  std::vector<uint32_t> evidence;
  std::vector<uint32_t> words;
  for (const MaskKeys* mask : {&enabled_predicted, &enabled, &disabled}) {
    if (!mask->read(fields, words)) return std::nullopt;
    // Shorter masks count as zero past their end: the words [1, 2] and then [4] give [5, 2].
    if (evidence.size() < words.size()) evidence.resize(words.size(), 0);
    for (size_t i = 0; i < words.size(); ++i) evidence[i] |= words[i];
  }
  return evidence;
}

}  // namespace vesk::player_states
