// The uploaded images as they lie in the uploads folder, for the images page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/helpers/uploads.h"

namespace services::handler::admin {

// One upload: an original of the named kind with its renditions, or a file of
// an older upload (a month folder, a random name) on its own.
struct StoredUpload {
  std::string name;                          // the path below the uploads folder
  std::optional<helpers::UploadName> named;  // set for an original named by its content
  std::vector<std::string> files;            // every file of it, paths below the folder
  uintmax_t bytes = 0;                       // their sizes together
};

// Every upload below folder, ordered by name; nothing when the folder is missing.
// Files being written (".tmp-" names) are not listed; a rendition whose original
// is missing is listed on its own.
std::vector<StoredUpload> ListUploads(const std::string& folder);

// "850 Б", "12,3 КБ", "1,2 МБ".
std::string ReadableBytes(uintmax_t bytes);

}  // namespace services::handler::admin
