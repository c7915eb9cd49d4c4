// A text that may be unset, standing for SQL NULL. An unset text is empty.
#pragma once

#include <string>

namespace platform {

struct NullableText {
  std::string text;
  bool valid = false;  // true when set

  static NullableText Of(std::string s) { return {std::move(s), true}; }
  friend bool operator==(const NullableText&, const NullableText&) = default;
};

}  // namespace platform
