/*
 * Rebuilds the class-id-indexed binding table from the class entries and the serializer container,
 * skipping the rebuild while both stored install tokens still match.
 */
#include "zentrel/entity/serializer_bindings.h"

#include <algorithm>

namespace zentrel::entity::serializer_bindings {

void SerializerBindings::refresh(const class_info::ClassInfo& classes,
                                 const serializers::SerializerContainer& serializers) {
  // An empty stored token forces a build, so the first call always fills the table.
  if (class_info_token_ && serializers_token_ && class_info_token_ == classes.token() &&
      serializers_token_ == serializers.token())
    return;
  bindings_.clear();
  int64_t largest = -1;
  for (const auto& entry : classes.entries()) largest = std::max<int64_t>(largest, entry.class_id);
  // Sized by the largest id: ids 0 and 5 give six slots; no entries leaves the table empty.
  bindings_.resize(static_cast<size_t>(largest + 1));
  for (const auto& entry : classes.entries()) {
    auto serializer = serializers.get(*entry.network_name);
    // Classes whose name has no serializer keep an empty slot, so get returns null for them.
    if (serializer)
      bindings_[static_cast<size_t>(entry.class_id)] = Binding{entry.network_name, std::move(serializer)};
  }
  class_info_token_ = classes.token();
  serializers_token_ = serializers.token();
}

}  // namespace zentrel::entity::serializer_bindings
