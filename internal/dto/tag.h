// The view record of a tag.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/value/record.h"

namespace dto {

struct TagDTO {
  int64_t ID = 0;
  std::string URL;
  std::string Tag;

  friend bool operator==(const TagDTO&, const TagDTO&) = default;
};

}  // namespace dto

// Templates find a tag's values by these names; a member added to TagDTO stays invisible to them
// until it has a row here.
template <>
struct platform::record::Schema<dto::TagDTO> {
  using T = dto::TagDTO;
  static constexpr std::string_view kName = "TagDTO";
  static std::span<const Field<T>> Fields() {
    // Static because the returned span points into it.
    static const Field<T> f[] = {
        {"ID", "", "", &T::ID},
        {"URL", "", "", &T::URL},
        {"Tag", "", "", &T::Tag},
    };
    return f;
  }
};
