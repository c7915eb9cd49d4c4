// View records of the administration's images page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/record.h"

namespace dto {

// One uploaded image with its renditions.
struct UploadDTO {
  std::string Name;   // its path below the uploads folder, as the delete form sends it
  std::string URL;    // the original's address
  std::string Thumb;  // the narrowest rendition's address (the original when it has none)
  std::string Size;   // "2000 × 1000", or "" when the name does not tell
  std::string Bytes;  // the files' sizes together, such as "1,2 МБ"
  std::vector<std::string> UsedByTitles;  // the articles whose image or text names it
  std::vector<std::string> UsedByIDs;     // their ids, beside the titles
  bool Unused = false;

  friend bool operator==(const UploadDTO&, const UploadDTO&) = default;
};

}  // namespace dto

template <>
struct platform::record::Schema<dto::UploadDTO> {
  using T = dto::UploadDTO;
  static constexpr std::string_view kName = "UploadDTO";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {
        {"Name", "", "", &T::Name},           {"URL", "", "", &T::URL},
        {"Thumb", "", "", &T::Thumb},         {"Size", "", "", &T::Size},
        {"Bytes", "", "", &T::Bytes},         {"UsedByTitles", "", "", &T::UsedByTitles},
        {"UsedByIDs", "", "", &T::UsedByIDs}, {"Unused", "", "", &T::Unused},
    };
    return f;
  }
};
