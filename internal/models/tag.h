#pragma once

#include <cstdint>
#include <string>

namespace models {

// One tag: its name as readers see it and its address part.
struct Tag {
  int64_t ID = 0;
  std::string Tag;
  std::string URL;

  friend bool operator==(const models::Tag&, const models::Tag&) = default;
};

}  // namespace models
