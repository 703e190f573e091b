// A small result type: a value or a typed error, returned by every fallible call of the decoder,
// the message readers and the game library. (std::expected is C++23; the project is C++20.)
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk::util {

// The error half of a result. The constructor is explicit, so a plain value never turns into an
// error by accident.
template <class E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

// Decays its argument, so unexpected(text) on a const std::string& gives Unexpected<std::string>.
// Expected then converts the stored type to its own E.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

// Variant index 0 holds the value and index 1 the error.
template <class T, class E>
class [[nodiscard]] Expected {
 public:
  using value_type = T;
  using error_type = E;

  // Available only for a default-constructible T, and starts as a success holding T().
  Expected() requires std::default_initializable<T> : v_(std::in_place_index<0>) {}
  // Excludes Expected itself and Unexpected<E>, so copies and errors take their own constructors
  // instead of this one.
  template <class U = T>
    requires std::constructible_from<T, U&&> && (!std::same_as<std::remove_cvref_t<U>, Expected>) &&
             (!std::same_as<std::remove_cvref_t<U>, Unexpected<E>>)
  Expected(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  // Accepts an Unexpected of any type E can be built from. This is what lets VESK_TRY return one
  // result's error from a function whose result has another value or error type.
  template <class G>
    requires std::constructible_from<E, G&&>
  Expected(Unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}
  template <class G>
    requires std::constructible_from<E, const G&>
  Expected(const Unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}

  bool has_value() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // Precondition: has_value(). None of the value accessors check it.
  T& value() & { return *std::get_if<0>(&v_); }
  const T& value() const& { return *std::get_if<0>(&v_); }
  T&& value() && { return std::move(*std::get_if<0>(&v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return std::get_if<0>(&v_); }
  const T* operator->() const { return std::get_if<0>(&v_); }

  // Precondition: !has_value().
  E& error() & { return *std::get_if<1>(&v_); }
  const E& error() const& { return *std::get_if<1>(&v_); }
  E&& error() && { return std::move(*std::get_if<1>(&v_)); }

 private:
  std::variant<T, E> v_;
};

// Success is an empty optional, so a default-constructed Expected<void, E> is a success.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  template <class G>
    requires std::constructible_from<E, G&&>
  Expected(Unexpected<G>&& u) : error_(std::in_place, std::move(u).error()) {}
  template <class G>
    requires std::constructible_from<E, const G&>
  Expected(const Unexpected<G>& u) : error_(std::in_place, u.error()) {}

  bool has_value() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }
  // Does nothing; it exists so generic code can call value() on either form.
  void value() const {}

  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace vesk::util

// Propagation helpers: return the error of a failed result from the enclosing function, which
// may return a result of another value type (and an error type constructible from this one).
#define VESK_CONCAT_INNER(a, b) a##b
// The extra level makes __LINE__ expand to its number before the tokens are pasted.
#define VESK_CONCAT(a, b) VESK_CONCAT_INNER(a, b)

// Evaluates `expr` once and binds it with auto&& so a temporary result lives through the check.
// The do-while(0) makes the macro a single statement.
#define VESK_TRY(expr)                                                       \
  do {                                                                       \
    auto&& vesk_try_result = (expr);                                         \
    if (!vesk_try_result)                                                    \
      return ::vesk::util::unexpected(std::move(vesk_try_result).error());   \
  } while (0)

// Unlike VESK_TRY, this has no enclosing block, so a declaration in `lhs` stays visible after the
// macro. The temporary's name is made unique with __LINE__, so two uses on one line would clash.
#define VESK_TRY_ASSIGN_IMPL(tmp, lhs, expr)                  \
  auto&& tmp = (expr);                                        \
  if (!tmp) return ::vesk::util::unexpected(std::move(tmp).error()); \
  lhs = std::move(tmp).value()

// VESK_TRY_ASSIGN(auto x, f()); or VESK_TRY_ASSIGN(x, f());
#define VESK_TRY_ASSIGN(lhs, expr) VESK_TRY_ASSIGN_IMPL(VESK_CONCAT(vesk_try_, __LINE__), lhs, expr)
