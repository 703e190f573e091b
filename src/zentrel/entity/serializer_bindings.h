// Per entity container: the table from class id to (class name, serializer), rebuilt only when
// an install replaced the class information or the serializers, so that entity decoding reaches
// a class's serializer by indexing rather than by hashing its name.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "zentrel/entity/class_info.h"
#include "zentrel/entity/serializers.h"

namespace zentrel::entity::serializer_bindings {

using class_info::SharedText;
using serializers::Serializer;

struct Binding {
  SharedText class_name;
  std::shared_ptr<const Serializer> serializer;
};

class SerializerBindings {
 public:
  // Brings the table up to date; does nothing while both tokens are the ones it was built from.
  void refresh(const class_info::ClassInfo& classes,
               const serializers::SerializerContainer& serializers);

  // The binding of a class id, if any.
  const Binding* get(int64_t class_id) const {
    if (class_id < 0 || static_cast<uint64_t>(class_id) >= bindings_.size()) return nullptr;
    const auto& b = bindings_[static_cast<size_t>(class_id)];
    return b ? &*b : nullptr;
  }
  const std::vector<std::optional<Binding>>& bindings() const { return bindings_; }

 private:
  std::vector<std::optional<Binding>> bindings_;
  class_info::ClassInfoToken class_info_token_;
  serializers::SerializerToken serializers_token_;
};

}  // namespace zentrel::entity::serializer_bindings
