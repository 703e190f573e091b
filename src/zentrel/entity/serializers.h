// Serializers: the engine's description of every networked class as an ordered field list, built
// once per send-tables install into an immutable tree that every session of a demo shares, and
// the two lookups entity reading relies on: a decoded field path to the field whose decoder reads
// it (resolve_field_path), and a dotted field name to its FieldKey (Serializer::resolve_field_key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "zentrel/entity/field_metadata.h"
#include "zentrel/entity/field_path.h"
#include "zentrel/entity/field_type.h"
#include "zentrel/error.h"

namespace zentrel::entity::serializers {

using field_decoder::FieldDecoderConfig;
using field_decoder::FieldMetadata;
using field_path::FieldKey;
using field_path::FieldPath;

// The send tables as handed over by the command handler: every name and type is an index into
// `symbols`; serializer definitions refer to field definitions by position.
struct FlattenedFieldDefinition {
  std::optional<int32_t> var_type_sym;
  std::optional<int32_t> var_name_sym;
  std::optional<int32_t> bit_count;
  std::optional<float> low_value;
  std::optional<float> high_value;
  std::optional<int32_t> encode_flags;
  std::optional<int32_t> field_serializer_name_sym;
  std::optional<int32_t> send_node_sym;
  std::optional<int32_t> var_encoder_sym;
  bool has_polymorphic_types = false;
};

struct FlattenedSerializerDefinition {
  std::optional<int32_t> name_sym;  // absent counts as symbol 0
  std::vector<int32_t> field_indices;
};

struct FlattenedSerializer {
  std::vector<std::string> symbols;
  std::vector<FlattenedSerializerDefinition> serializers;
  std::vector<FlattenedFieldDefinition> fields;
};

class Serializer;

struct SerializerField {
  SerializerField() {}  // members as declared, without zero-filling the whole field first

  // The texts are views of the install's symbol texts (or, for a field made by `make`, of texts
  // the field holds itself): an install copies no text into its fields.
  std::string_view var_type;  // empty when the definition has no type symbol
  std::string_view var_name;  // empty when the definition has no name symbol
  std::optional<std::string_view> field_serializer_name;
  std::optional<std::string_view> send_node;
  std::optional<std::string_view> var_encoder;
  std::optional<int32_t> bit_count;
  std::optional<float> low_value;
  std::optional<float> high_value;
  std::optional<int32_t> encode_flags;
  FieldMetadata metadata;
  // What the field's sub-paths index into: a class serializer, or the synthetic serializer of an
  // array. Absent for plain fields. In an installed container it does not own what it points
  // to (the container's store holds every field, serializer and symbol text of the install):
  // keep the container, or a serializer it hands out, for as long as the pointer or the texts
  // are used.
  std::shared_ptr<const Serializer> serializer;
  // The texts of a field made by `make`; null for an installed field.
  std::shared_ptr<const void> owned_texts;

  // The parsed form of var_type (parsed on each call: decoding never needs it).
  FieldType field_type() const { return parse_type(var_type); }

  // Growable vectors: every element is described by the nested serializer's first field.
  bool is_dynamic_array() const {
    return metadata.special &&
           (metadata.special->is<field_decoder::FieldSpecial::DynamicArray>() ||
            metadata.special->is<field_decoder::FieldSpecial::DynamicSerializerArray>());
  }

  // In-memory construction for tests and tools: a field of that name whose type text is parsed,
  // with the given decoder metadata and nested serializer.
  static std::shared_ptr<const SerializerField> make(std::string var_name, std::string var_type,
                                                     FieldMetadata metadata,
                                                     std::shared_ptr<const Serializer> nested = {},
                                                     std::optional<std::string> send_node = {});
};

using SharedField = std::shared_ptr<const SerializerField>;

// One field as a path walk sees it, made with its serializer (its fields are immutable by then):
// where the next component leads without following a shared pointer, reading the container kind
// or telling fixed arrays apart at every level. The next step is nested_steps[c & step_mask] for
// component c (masked by component_mask) below nested_count.
struct WalkStep {
  const SerializerField* field = nullptr;
  const WalkStep* nested_steps = nullptr;  // the nested serializer's steps; null for plain fields
  size_t nested_count = 0;                 // the nested serializer's field_count()
  size_t component_mask = ~size_t{0};      // 0 for a growable vector: every component reads element 0
  size_t step_mask = ~size_t{0};           // 0 when the nested serializer is a fixed array
};

class Serializer {
 public:
  // A serializer over its fields in order (in-memory construction for tests and tools as well).
  Serializer(std::string name, std::vector<SharedField> fields)
      : owned_name_(std::move(name)), owned_(std::move(fields)), field_count_(owned_.size()),
        step_count_(owned_.size()) {
    own_steps_.reserve(owned_.size());
    for (const SharedField& f : owned_) own_steps_.push_back(walk_step_of(f.get()));
    steps_ = own_steps_.data();
  }
  // Over a name and walk steps (see walk_step_of) kept alive elsewhere, with the fields they
  // point to, for as long as the serializer is used: an install keeps every text, field, step
  // and serializer it builds in one store.
  struct Borrowed {};
  Serializer(std::string_view name, std::span<const WalkStep> steps, Borrowed)
      : borrowed_name_(name), name_is_borrowed_(true), field_count_(steps.size()),
        steps_(steps.data()), step_count_(steps.size()) {}
  // The synthetic serializer of a fixed array: `length` elements all described by one field,
  // held once with its count rather than once per element.
  static Serializer fixed_array(SharedField element, size_t length) {
    Serializer s("", {std::move(element)});
    s.make_fixed_array(length);
    return s;
  }
  // The same over the borrowed walk step of the element.
  static Serializer fixed_array(const WalkStep* element, size_t length, Borrowed) {
    Serializer s(std::string_view(), std::span<const WalkStep>(element, 1), Borrowed{});
    s.make_fixed_array(length);
    return s;
  }

  // How a path walk steps through field `f` of a serializer; its nested serializer must be
  // complete (its steps do not change afterwards).
  static WalkStep walk_step_of(const SerializerField* f) {
    WalkStep step{f};
    if (const Serializer* nested = f->serializer.get()) {
      // Never null for a nested serializer, even one without fields (whose bound fails every
      // component).
      static constexpr WalkStep kNoSteps{};
      step.nested_steps = nested->step_count_ == 0 ? &kNoSteps : nested->steps_;
      step.nested_count = nested->field_count();
      step.step_mask = nested->step_mask_;
      if (f->is_dynamic_array()) step.component_mask = 0;
    }
    return step;
  }

  // A copy holds its own copy of steps the original held itself; a move keeps them where they
  // are (a moved vector keeps its block).
  Serializer(const Serializer& other)
      : owned_name_(other.owned_name_), borrowed_name_(other.borrowed_name_),
        name_is_borrowed_(other.name_is_borrowed_), owned_(other.owned_),
        field_count_(other.field_count_), steps_(other.steps_), step_count_(other.step_count_),
        own_steps_(other.own_steps_), step_mask_(other.step_mask_), repeat_(other.repeat_),
        repeated_(other.repeated_) {
    if (other.steps_ == other.own_steps_.data()) steps_ = own_steps_.data();
  }
  Serializer(Serializer&&) noexcept = default;
  Serializer& operator=(const Serializer& other) {
    if (this != &other) *this = Serializer(other);
    return *this;
  }
  Serializer& operator=(Serializer&&) noexcept = default;

  std::string_view name() const { return name_is_borrowed_ ? borrowed_name_ : owned_name_; }
  size_t field_count() const { return field_count_; }
  // i must be below field_count().
  const SerializerField& field_at(size_t i) const { return *steps_[repeated_ ? 0 : i].field; }
  // The walk step of field_at(i); i must be below field_count().
  const WalkStep& walk_step(size_t i) const { return steps_[i & step_mask_]; }

  // The key of a dotted name such as "m_pGameRules.m_eGameMode", or none when it names no field
  // (or a path too wide for a key of its own, see FieldKey).
  std::optional<FieldKey> resolve_field_key(std::string_view name) const;
  // The recursive worker of resolve_field_key: the path of the name; `depth` counts components
  // already used.
  std::optional<FieldPath> resolve_parts(std::span<const std::string_view> parts, size_t depth) const;


 private:
  void make_fixed_array(size_t length) {
    repeat_ = length;
    repeated_ = true;
    field_count_ = length;
    step_mask_ = 0;
  }

  std::string owned_name_;          // empty for the synthetic serializers of arrays
  std::string_view borrowed_name_;  // the name of an installed serializer
  bool name_is_borrowed_ = false;
  std::vector<SharedField> owned_;  // the fields, when the serializer keeps them alive itself
  size_t field_count_ = 0;          // the array length for a fixed array, else step_count_
  const WalkStep* steps_ = nullptr;  // one per field, in order: in own_steps_ or in an arena
  size_t step_count_ = 0;
  std::vector<WalkStep> own_steps_;
  size_t step_mask_ = ~size_t{0};  // 0 for a fixed array: every index reads its one element
  size_t repeat_ = 0;
  bool repeated_ = false;
};

// The field whose decoder reads the value at `path`, or "field path out of range for serializer
// '{}' ({} fields)" naming the serializer the walk started from.
Result<const SerializerField*> resolve_field_path(const Serializer& serializer,
                                                  const FieldPath& path);

// The walk of resolve_field_path for paths of two or more components; null when out of range.
// Components past a plain field are not looked at; a growable vector reads its one element
// description whatever the component (none when it has no element).
inline const SerializerField* find_nested_field_path(const Serializer& serializer,
                                                     const FieldPath& path) {
  const size_t c0 = path.component(0);
  if (c0 >= serializer.field_count()) [[unlikely]]
    return nullptr;
  const WalkStep* step = &serializer.walk_step(c0);
  const size_t last = path.last();
  for (size_t i = 1; i <= last; ++i) {
    if (!step->nested_steps) return step->field;
    const size_t c = path.component(i) & step->component_mask;
    if (c >= step->nested_count) [[unlikely]]
      return nullptr;
    step = step->nested_steps + (c & step->step_mask);
  }
  return step->field;
}

// resolve_field_path without the error: null when the path is out of range. Most paths of an
// update have one component, so those resolve inline with one bounds check.
inline const SerializerField* find_field_path(const Serializer& serializer, const FieldPath& path) {
  if (path.last() == 0) [[likely]] {
    const size_t c0 = path.component(0);
    return c0 < serializer.field_count() ? serializer.walk_step(c0).field : nullptr;
  }
  return find_nested_field_path(serializer, path);
}

// The error resolve_field_path gives for a path out of range of `serializer`.
[[gnu::cold]] error::Error field_path_range_error(const Serializer& serializer);

struct SerializerTokenTag {};
// Identity of one install: a new object per install, compared by address.
using SerializerToken = std::shared_ptr<const SerializerTokenTag>;

class SerializerContainer {
 public:
  using Map = absl::flat_hash_map<std::string, std::shared_ptr<const Serializer>>;

  // Empty, with its own token.
  SerializerContainer();
  // A container over the given serializers with a new token (in-memory construction for tests).
  explicit SerializerContainer(Map serializers);

  // Checks the send tables as a whole, then builds every serializer in definition order. Fails
  // with the limit and parse errors of a malformed or oversized description.
  static Result<SerializerContainer> build(FlattenedSerializer flattened,
                                           const FieldDecoderConfig& config,
                                           const DecodeLimits& limits);

  std::shared_ptr<const Serializer> get(std::string_view name) const;
  // As get, without touching the reference count.
  const Serializer* find(std::string_view name) const;
  const Map& serializers() const { return *map_; }
  const SerializerToken& token() const { return token_; }
  // Shares the token and every serializer (the map itself is immutable and shared too).
  SerializerContainer clone() const { return *this; }

 private:
  SerializerToken token_;
  std::shared_ptr<const Map> map_;
};

}  // namespace zentrel::entity::serializers
