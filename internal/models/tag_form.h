// The tag add and edit form, with its form keys and validation rules.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/value/record.h"

namespace models {

struct TagForm {
  int64_t ID = 0;
  std::string Tag;
  std::string URL;

  friend bool operator==(const TagForm&, const TagForm&) = default;
};

}  // namespace models

template <>
struct platform::record::Schema<models::TagForm> {
  using T = models::TagForm;
  static constexpr std::string_view kName = "TagForm";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {
        {"ID", "", "", &T::ID},
        {"Tag", "tag", "required,max=255", &T::Tag},
        {"URL", "url", "required,max=255", &T::URL},
    };
    return f;
  }
};
