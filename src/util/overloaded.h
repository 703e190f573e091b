// A visitor built from lambdas, one per variant alternative.
#pragma once

namespace vesk::util {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace vesk::util
