// Statement arguments and scan targets of the SQL client.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/nullable_text.h"

namespace platform::sql {

// One value bound to a "?" placeholder: a 64-bit integer, a text, NULL, or a
// boolean (sent as 1 or 0). An unset NullableText is sent as NULL.
//
// Texts given as views (string_view, const char*, const std::string&) are not
// copied: the caller keeps them alive for the call. Texts given as rvalue
// strings are owned by the argument.
class Arg {
 public:
  enum class Kind { kNull, kInt, kText, kBool };

  Arg(std::nullptr_t) : v_(std::monostate{}) {}  // NOLINT
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) Arg(I v)
      : v_(static_cast<int64_t>(v)) {}                    // NOLINT
  Arg(bool v) : v_(v) {}                                  // NOLINT
  Arg(std::string_view v) : v_(v) {}                      // NOLINT
  Arg(const char* v) : v_(std::string_view(v)) {}         // NOLINT
  Arg(const std::string& v) : v_(std::string_view(v)) {}  // NOLINT
  Arg(std::string&& v) : v_(std::move(v)) {}              // NOLINT
  Arg(const NullableText& v) {                            // NOLINT
    if (v.valid) v_ = std::string_view(v.text);
  }
  Arg(NullableText&& v) {  // NOLINT
    if (v.valid) v_ = std::move(v.text);
  }

  Kind kind() const {
    switch (v_.index()) {
      case 0:
        return Kind::kNull;
      case 1:
        return Kind::kInt;
      case 2:
        return Kind::kBool;
      default:
        return Kind::kText;
    }
  }
  int64_t int_value() const { return std::get<1>(v_); }
  bool bool_value() const { return std::get<2>(v_); }
  std::string_view text() const {
    if (v_.index() == 3) return std::get<3>(v_);
    return std::get<4>(v_);
  }

 private:
  std::variant<std::monostate, int64_t, bool, std::string_view, std::string> v_;
};

// Where Scan stores one column of the current row. Only a NullableText takes
// NULL; a boolean takes the column values 0 and 1 only.
using Target = std::variant<int64_t*, std::string*, NullableText*, bool*>;

}  // namespace platform::sql
