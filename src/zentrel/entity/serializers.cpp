#include "absl/strings/string_view.h"
#include "zentrel/entity/serializers.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zentrel::entity::serializers {

using error::Error;
using field_decoder::Decoder;
using field_decoder::FieldSpecial;
using vesk::util::unexpected;

namespace {

// ---- checking the send tables ----

Result<void> check_symbol(const char* label, int32_t index, size_t symbol_count) {
  if (index < 0)
    return unexpected(Error::parse(std::string("negative ") + label + " symbol index " +
                                   std::to_string(index)));
  if (static_cast<size_t>(index) >= symbol_count)
    return unexpected(Error::parse(std::string(label) + " symbol index " + std::to_string(index) +
                                   " out of range (" + std::to_string(symbol_count) + " symbols)"));
  return {};
}

Result<void> check_optional_symbol(const char* label, const std::optional<int32_t>& index,
                                   size_t symbol_count) {
  if (!index) return {};
  return check_symbol(label, *index, symbol_count);
}

// Whether an optional symbol index passes check_optional_symbol (a negative index reads as a
// huge one).
bool symbol_in_range(const std::optional<int32_t>& index, size_t symbol_count) {
  return !index || static_cast<size_t>(*index) < symbol_count;
}

Result<void> validate(const FlattenedSerializer& f, const DecodeLimits& limits) {
  VESK_TRY(DecodeLimits::check(limits.flattened_serializers, f.serializers.size(),
                               "flattened serializers"));
  VESK_TRY(DecodeLimits::check(limits.serializer_fields, f.fields.size(),
                               "flattened serializer fields"));
  VESK_TRY(DecodeLimits::check(limits.serializer_symbols, f.symbols.size(),
                               "flattened serializer symbols"));
  for (const auto& symbol : f.symbols)
    VESK_TRY(DecodeLimits::check(limits.decoded_field_bytes, symbol.size(),
                                 "flattened serializer symbol bytes"));
  const size_t n = f.symbols.size();
  for (const auto& s : f.serializers) {
    VESK_TRY(DecodeLimits::check(limits.serializer_fields, s.field_indices.size(),
                                 "fields in one serializer"));
    VESK_TRY(check_symbol("serializer name", s.name_sym.value_or(0), n));
  }
  for (const auto& d : f.fields) {
    if (symbol_in_range(d.var_type_sym, n) && symbol_in_range(d.var_name_sym, n) &&
        symbol_in_range(d.field_serializer_name_sym, n) && symbol_in_range(d.send_node_sym, n) &&
        symbol_in_range(d.var_encoder_sym, n))
      continue;
    // The first failing check names the error.
    VESK_TRY(check_optional_symbol("field type", d.var_type_sym, n));
    VESK_TRY(check_optional_symbol("field name", d.var_name_sym, n));
    VESK_TRY(check_optional_symbol("nested serializer", d.field_serializer_name_sym, n));
    VESK_TRY(check_optional_symbol("send node", d.send_node_sym, n));
    VESK_TRY(check_optional_symbol("field encoder", d.var_encoder_sym, n));
  }
  return {};
}

// ---- building ----

// The inputs get_field_metadata reads, with the field name reduced to its role: definitions
// equal in these get equal metadata, so an install computes each distinct one once.
struct MetadataKey {
  int32_t var_type_sym;     // -1 when absent
  int32_t var_encoder_sym;  // -1 when absent
  std::optional<int32_t> bit_count;
  std::optional<uint32_t> low_bits;   // the floats by their bits: equal bits, equal results
  std::optional<uint32_t> high_bits;
  std::optional<int32_t> encode_flags;
  bool has_field_serializer;
  field_decoder::NameRole name_role;

  bool operator==(const MetadataKey&) const = default;
  template <class H>
  friend H AbslHashValue(H h, const MetadataKey& k) {
    return H::combine(std::move(h), k.var_type_sym, k.var_encoder_sym, k.bit_count, k.low_bits,
                      k.high_bits, k.encode_flags, k.has_field_serializer, k.name_role);
  }
};

std::optional<uint32_t> float_bits(const std::optional<float>& v) {
  if (!v) return std::nullopt;
  uint32_t bits;
  std::memcpy(&bits, &*v, sizeof bits);
  return bits;
}

// Objects at stable addresses, allocated a chunk at a time.
template <class T>
class Chunks {
 public:
  template <class... Args>
  T& emplace(Args&&... args) {
    if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
      chunks_.emplace_back().reserve(64);
    }
    return chunks_.back().emplace_back(std::forward<Args>(args)...);  // never reallocates
  }

 private:
  std::vector<std::vector<T>> chunks_;
};

// Room for the walk steps of every serializer of an install, handed out in runs that stay where
// they are: one block sized for the whole install (thousands of small step lists otherwise), and
// a block of its own for a run past its end.
class StepArena {
 public:
  explicit StepArena(size_t capacity)
      : block_(std::allocator<WalkStep>().allocate(capacity)), capacity_(capacity) {}
  StepArena(const StepArena&) = delete;
  StepArena& operator=(const StepArena&) = delete;
  // WalkStep is trivially destructible: the block is released without destroying its steps.
  ~StepArena() { std::allocator<WalkStep>().deallocate(block_, capacity_); }

  // Room for `n` steps, which the caller constructs.
  WalkStep* take(size_t n) {
    if (capacity_ - used_ >= n) {
      WalkStep* out = block_ + used_;
      used_ += n;
      return out;
    }
    return extra_.emplace_back(n).data();
  }

 private:
  WalkStep* block_;
  size_t capacity_;
  size_t used_ = 0;
  std::vector<std::vector<WalkStep>> extra_;
};

// Every field and serializer of one install, kept alive together by the serializers the
// container hands out. Nested serializer pointers inside it do not own (they would own their
// own store), and serializers reach their fields by plain pointers: no reference counting per
// field reference while building or when the install is released.
struct InstallStore {
  std::vector<std::string> symbols;  // the texts every field and serializer of the install views
  Chunks<SerializerField> fields;
  std::optional<StepArena> steps;  // the walk steps of every serializer
  Chunks<Serializer> serializers;  // declared last: released first, before the fields
};

// A pointer into the store that does not keep it alive.
std::shared_ptr<const Serializer> unowned(const Serializer* s) {
  return std::shared_ptr<const Serializer>(std::shared_ptr<const Serializer>(), s);
}

struct Builder {
  const FlattenedSerializer& flat;  // its symbols are moved into the store before building
  const FieldDecoderConfig& config;
  const DecodeLimits& limits;
  SerializerContainer::Map map;  // unowned pointers until the build is done
  // The walk step of each field definition, by index (no field until built): a field is built
  // once per install and its step made once, then copied into every serializer that uses it.
  std::vector<WalkStep> cache;
  absl::flat_hash_map<MetadataKey, FieldMetadata> metadata_memo;
  std::shared_ptr<InstallStore> store;

  std::optional<std::string_view> symbol(const std::optional<int32_t>& index) const {
    if (!index) return std::nullopt;
    return store->symbols[static_cast<size_t>(*index)];
  }
  // Only serializers defined earlier in this install can be found.
  std::shared_ptr<const Serializer> lookup(const std::optional<std::string_view>& name) const {
    if (!name) return nullptr;
    const auto it = map.find(absl::string_view(name->data(), name->size()));
    return it == map.end() ? nullptr : it->second;
  }

  const FieldMetadata& metadata_of(const FlattenedFieldDefinition& d, const SerializerField& field) {
    const MetadataKey key{d.var_type_sym.value_or(-1),
                          d.var_encoder_sym.value_or(-1),
                          d.bit_count,
                          float_bits(d.low_value),
                          float_bits(d.high_value),
                          d.encode_flags,
                          field.field_serializer_name.has_value(),
                          field_decoder::name_role(config, field.var_name)};
    const auto [it, inserted] = metadata_memo.try_emplace(key);
    if (inserted) {
      it->second = field_decoder::get_field_metadata(
          config, field.var_type, field.var_name, d.bit_count, d.low_value, d.high_value,
          d.encode_flags, field.var_encoder, key.has_field_serializer);
    }
    return it->second;
  }

  Result<const SerializerField*> build_field(const FlattenedFieldDefinition& d) {
    SerializerField& field = store->fields.emplace();
    field.var_type = symbol(d.var_type_sym).value_or(std::string_view());
    field.var_name = symbol(d.var_name_sym).value_or(std::string_view());
    field.field_serializer_name = symbol(d.field_serializer_name_sym);
    field.send_node = symbol(d.send_node_sym);
    field.var_encoder = symbol(d.var_encoder_sym);
    field.bit_count = d.bit_count;
    field.low_value = d.low_value;
    field.high_value = d.high_value;
    field.encode_flags = d.encode_flags;
    field.metadata = metadata_of(d, field);
    if (d.has_polymorphic_types) field.metadata.decoder = Decoder(Decoder::Kind::Poly);

    const auto& special = field.metadata.special;
    if (!special || special->is<FieldSpecial::Pointer>()) {
      field.serializer = lookup(field.field_serializer_name);
    } else if (const auto* fixed = special->get_if<FieldSpecial::FixedArray>()) {
      VESK_TRY(DecodeLimits::check(limits.fixed_array_elements, fixed->length,
                                   "fixed serializer array elements"));
      SerializerField& element = store->fields.emplace(field);
      element.serializer = lookup(field.field_serializer_name);
      WalkStep* step = store->steps->take(1);
      std::construct_at(step, Serializer::walk_step_of(&element));
      field.serializer = unowned(&store->serializers.emplace(
          Serializer::fixed_array(step, fixed->length, Serializer::Borrowed{})));
    } else {
      const auto* dynamic = special->get_if<FieldSpecial::DynamicArray>();
      SerializerField& element = store->fields.emplace();
      element.metadata.decoder = dynamic ? dynamic->element : Decoder(Decoder::Kind::Default);
      if (!dynamic) element.serializer = lookup(field.field_serializer_name);
      WalkStep* step = store->steps->take(1);
      std::construct_at(step, Serializer::walk_step_of(&element));
      field.serializer = unowned(&store->serializers.emplace(
          std::string_view(), std::span<const WalkStep>(step, 1), Serializer::Borrowed{}));
    }
    return &field;
  }

  Result<void> build_serializer(const FlattenedSerializerDefinition& def) {
    const size_t count = def.field_indices.size();
    WalkStep* const steps = store->steps->take(count);
    WalkStep* out = steps;
    // The cache never changes size while building: its bounds stay in registers.
    WalkStep* const cached = cache.data();
    const size_t cached_count = cache.size();
    for (const int32_t index : def.field_indices) {
      // A negative index converts to a huge one: never below the cache size.
      const size_t at = static_cast<size_t>(index);
      if (at < cached_count && cached[at].field) [[likely]] {
        std::construct_at(out++, cached[at]);
        continue;
      }
      if (index < 0)
        return unexpected(Error::parse("negative serializer field index " + std::to_string(index)));
      if (static_cast<size_t>(index) >= flat.fields.size())
        return unexpected(Error::parse("serializer field index " + std::to_string(index) +
                                       " out of range (" + std::to_string(flat.fields.size()) +
                                       " fields)"));
      VESK_TRY_ASSIGN(const SerializerField* field,
                      build_field(flat.fields[static_cast<size_t>(index)]));
      cached[at] = Serializer::walk_step_of(field);
      std::construct_at(out++, cached[at]);
    }
    const std::string_view name = store->symbols[static_cast<size_t>(def.name_sym.value_or(0))];
    const Serializer& serializer = store->serializers.emplace(
        name, std::span<const WalkStep>(steps, count), Serializer::Borrowed{});
    map.insert_or_assign(std::string(name), unowned(&serializer));
    return {};
  }

  // The serializers by name, each now keeping the whole store alive.
  SerializerContainer::Map finish() && {
    for (auto& [name, serializer] : map)
      serializer = std::shared_ptr<const Serializer>(store, serializer.get());
    return std::move(map);
  }
};

// ---- dotted names ----

// The path of the given leading components followed by `rest`; none past seven components.
std::optional<FieldPath> with_prefix(std::initializer_list<uint32_t> prefix, const FieldPath* rest) {
  std::array<uint32_t, FieldPath::kMaxComponents> all{};
  size_t n = 0;
  for (uint32_t p : prefix) all[n++] = p;
  if (rest) {
    if (n + rest->size() > FieldPath::kMaxComponents) return std::nullopt;
    for (uint32_t c : rest->components()) all[n++] = c;
  }
  return FieldPath::of(std::span<const uint32_t>(all.data(), n));
}

// An array index: digits with an optional leading "+", fitting 64 bits.
std::optional<uint64_t> parse_index(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char ch : part) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(ch - '0');
    if (v > (UINT64_MAX - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// How many parts the field's send node and name use up, or none when they do not match.
std::optional<size_t> match_prefix(const SerializerField& f, std::span<const std::string_view> parts) {
  size_t used = 0;
  if (f.send_node && !f.send_node->empty()) {
    std::string_view node = *f.send_node;
    while (true) {
      const size_t dot = node.find('.');
      const std::string_view piece = node.substr(0, dot);
      if (used >= parts.size() || parts[used] != piece) return std::nullopt;
      ++used;
      if (dot == std::string_view::npos) break;
      node.remove_prefix(dot + 1);
    }
  }
  if (!f.var_name.empty()) {
    if (used >= parts.size() || parts[used] != f.var_name) return std::nullopt;
    ++used;
  }
  return used;
}

}  // namespace

std::shared_ptr<const SerializerField> SerializerField::make(
    std::string var_name, std::string var_type, FieldMetadata metadata,
    std::shared_ptr<const Serializer> nested, std::optional<std::string> send_node) {
  struct Texts {
    std::string var_type;
    std::string var_name;
    std::optional<std::string> send_node;
  };
  auto texts = std::make_shared<const Texts>(
      Texts{std::move(var_type), std::move(var_name), std::move(send_node)});
  auto f = std::make_shared<SerializerField>();
  f->var_type = texts->var_type;
  f->var_name = texts->var_name;
  if (texts->send_node) f->send_node = *texts->send_node;
  f->metadata = std::move(metadata);
  f->serializer = std::move(nested);
  f->owned_texts = std::move(texts);
  return f;
}

std::optional<FieldKey> Serializer::resolve_field_key(std::string_view name) const {
  std::vector<std::string_view> parts;
  while (true) {
    const size_t dot = name.find('.');
    parts.push_back(name.substr(0, dot));
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  const auto path = resolve_parts(parts, 0);
  if (!path) return std::nullopt;
  const FieldKey key = path->key();
  if (key == field_path::kNoFieldKey) return std::nullopt;
  return key;
}

std::optional<FieldPath> Serializer::resolve_parts(std::span<const std::string_view> parts,
                                                   size_t depth) const {
  if (depth >= FieldPath::kMaxComponents || parts.empty()) return std::nullopt;
  // The elements of a fixed array are one shared field: if the first gives nothing, none will.
  const size_t count = repeated_ ? std::min<size_t>(repeat_, 1) : step_count_;
  for (size_t i = 0; i < count; ++i) {
    const SerializerField& f = field_at(i);
    const auto used = match_prefix(f, parts);
    if (!used) continue;
    const auto pos = static_cast<uint32_t>(i);
    if (*used == parts.size()) return with_prefix({pos}, nullptr);
    const auto rest = parts.subspan(*used);
    if (!f.is_dynamic_array()) {
      if (!f.serializer) continue;
      const auto inner = f.serializer->resolve_parts(rest, depth + 1);
      if (!inner) continue;
      return with_prefix({pos}, &*inner);
    }
    const auto index = parse_index(rest.front());
    if (!index || *index > UINT32_MAX) continue;
    if (!f.serializer) continue;
    if (f.serializer->field_count() == 0) return std::nullopt;
    const auto idx = static_cast<uint32_t>(*index);
    if (rest.size() == 1) return with_prefix({pos, idx}, nullptr);
    const SerializerField& element = f.serializer->field_at(0);
    if (!element.serializer) continue;
    const auto inner = element.serializer->resolve_parts(rest.subspan(1), depth + 2);
    if (!inner) continue;
    return with_prefix({pos, idx}, &*inner);
  }
  return std::nullopt;
}

Error field_path_range_error(const Serializer& serializer) {
  return Error::parse("field path out of range for serializer '" + std::string(serializer.name()) + "' (" +
                      std::to_string(serializer.field_count()) + " fields)");
}

Result<const SerializerField*> resolve_field_path(const Serializer& serializer,
                                                  const FieldPath& path) {
  const SerializerField* field = find_field_path(serializer, path);
  if (!field) [[unlikely]]
    return unexpected(field_path_range_error(serializer));
  return field;
}

SerializerContainer::SerializerContainer()
    : token_(std::make_shared<const SerializerTokenTag>()), map_(std::make_shared<const Map>()) {}

SerializerContainer::SerializerContainer(Map serializers)
    : token_(std::make_shared<const SerializerTokenTag>()),
      map_(std::make_shared<const Map>(std::move(serializers))) {}

Result<SerializerContainer> SerializerContainer::build(FlattenedSerializer flattened,
                                                       const FieldDecoderConfig& config,
                                                       const DecodeLimits& limits) {
  VESK_TRY(validate(flattened, limits));
  Builder b{flattened, config, limits, {}, {}, {}, std::make_shared<InstallStore>()};
  // Moving the vector keeps every text where it is, so views taken from here on stay valid.
  b.store->symbols = std::move(flattened.symbols);
  try {
    b.cache.resize(flattened.fields.size());
    b.map.reserve(flattened.serializers.size());
  } catch (const std::bad_alloc&) {
    return unexpected(Error::allocation(flattened.fields.size() * sizeof(SharedField),
                                        "flattened serializer fields"));
  }
  // Every field reference of a definition takes a step, and so does the one element of each
  // array serializer (at most one per field definition). The first block is capped (the game's
  // send tables need about 35,000 steps), so that a huge description that fails part way does
  // not allocate for all of it up front.
  constexpr size_t kMaxArenaSteps = size_t{1} << 18;
  size_t step_count = flattened.fields.size();
  for (const auto& def : flattened.serializers) step_count += def.field_indices.size();
  b.store->steps.emplace(std::min(step_count, kMaxArenaSteps));
  for (const auto& def : flattened.serializers) VESK_TRY(b.build_serializer(def));
  return SerializerContainer(std::move(b).finish());
}

std::shared_ptr<const Serializer> SerializerContainer::get(std::string_view name) const {
  const auto it = map_->find(absl::string_view(name.data(), name.size()));
  return it == map_->end() ? nullptr : it->second;
}

const Serializer* SerializerContainer::find(std::string_view name) const {
  const auto it = map_->find(absl::string_view(name.data(), name.size()));
  return it == map_->end() ? nullptr : it->second.get();
}

}  // namespace zentrel::entity::serializers
