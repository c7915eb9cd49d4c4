// Result<T>: either a value or an Error. Status is Result<void>.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/core/error.h"

namespace platform {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}      // NOLINT
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, Error> &&
                                              !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : err_(std::move(error)) {}  // NOLINT

  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    assert(!ok());
    return *err_;
  }

 private:
  std::optional<Error> err_;
};

using Status = Result<void>;

inline Status Ok() { return {}; }

}  // namespace platform

// Returns the error of a failed Status or Result from the enclosing function.
// The result is bound by reference, so testing a named Result copies nothing.
#define PLATFORM_TRY(expr)                                                                      \
  do {                                                                                          \
    if (auto&& platform_try_r_ = (expr); !platform_try_r_.ok()) return platform_try_r_.error(); \
  } while (0)

#define PLATFORM_TRY_CONCAT_INNER_(a, b) a##b
#define PLATFORM_TRY_CONCAT_(a, b) PLATFORM_TRY_CONCAT_INNER_(a, b)

// Evaluates expr, a Result<T>; on failure returns its error from the enclosing
// function, otherwise moves the value into lhs, which may declare a variable:
//   PLATFORM_ASSIGN_OR_RETURN(auto rows, db->Query(ctx, kList));
//   PLATFORM_ASSIGN_OR_RETURN(form.Tags, ReadTags(ctx));
// It expands to several statements, so it cannot be the body of an unbraced if.
#define PLATFORM_ASSIGN_OR_RETURN(lhs, expr) \
  PLATFORM_ASSIGN_OR_RETURN_IMPL_(PLATFORM_TRY_CONCAT_(platform_assign_r_, __LINE__), lhs, expr)
#define PLATFORM_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                                    \
  if (!tmp.ok()) return tmp.error();                    \
  lhs = std::move(tmp).value()
