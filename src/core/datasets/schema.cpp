/*
 * Maps each Dtype to the type name given for its columns, for example ListInt64 to "List(Int64)".
 */
#include "core/datasets/schema.h"

namespace vesk::datasets {

std::string_view dtype_name(Dtype dtype) {
  switch (dtype) {
    case Dtype::Boolean: return "Boolean";
    case Dtype::Int32: return "Int32";
    case Dtype::Int64: return "Int64";
    case Dtype::UInt32: return "UInt32";
    case Dtype::UInt64: return "UInt64";
    case Dtype::Float32: return "Float32";
    case Dtype::String: return "String";
    case Dtype::ListInt64: return "List(Int64)";
  }
  // Reached only for a value outside the listed enumerators, which gets an empty name.
  return "";
}

}  // namespace vesk::datasets
