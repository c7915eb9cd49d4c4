/*
 * Walks the uploads folder and gathers the files that belong to one upload into a single entry,
 * keyed by content hash or, failing that, by path; it also formats byte counts for display.
 */
#include "internal/services/handler/admin/uploads_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

namespace services::handler::admin {
namespace fs = std::filesystem;

std::vector<StoredUpload> ListUploads(const std::string& folder) {
  std::map<std::string, StoredUpload> by_key;  // by hash, or by path for an older upload
  std::error_code walk, ec;                    // a file that vanishes meanwhile is only skipped
  // A missing folder sets walk at once and gives an empty list; an error later ends the walk but
  // keeps what was gathered.
  for (auto it = fs::recursive_directory_iterator(folder, walk);
       !walk && it != fs::recursive_directory_iterator(); it.increment(walk)) {
    if (!it->is_regular_file(ec)) continue;
    std::string relative = fs::relative(it->path(), folder, ec).generic_string();
    if (ec || it->path().filename().string().starts_with(".tmp-")) continue;
    // Only files directly in the folder are grouped by hash; one in a subfolder is keyed by its
    // whole path and so stands alone.
    std::string hash =
        relative.find('/') == std::string::npos ? helpers::UploadHashOf(relative) : "";
    StoredUpload& u = by_key[hash.empty() ? relative : hash];
    if (u.name.empty()) u.name = relative;
    // The WebP twin of an original is named like a WebP original: the other kind wins.
    if (auto named = helpers::ParseOriginalFileName(relative);
        named && (!u.named || u.named->ext == "webp")) {
      u.name = relative;
      u.named = std::move(named);
    }
    u.files.push_back(relative);
    // On failure file_size returns the largest uintmax_t, so the size is added only when ec is
    // clear.
    if (uintmax_t size = it->file_size(ec); !ec) u.bytes += size;
  }
  std::vector<StoredUpload> out;
  for (auto& [key, u] : by_key) out.push_back(std::move(u));
  // The map is ordered by hash or path, which need not match the order of names.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

std::string ReadableBytes(uintmax_t bytes) {
  char buf[32];
  if (bytes < 1024) {
    std::snprintf(buf, sizeof buf, "%ju Б", bytes);
  } else if (bytes < 1024 * 1024) {
    std::snprintf(buf, sizeof buf, "%.1f КБ", static_cast<double>(bytes) / 1024);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f МБ", static_cast<double>(bytes) / (1024 * 1024));
  }
  std::string text = buf;
  // 1536 bytes print as "1.5 КБ" and become "1,5 КБ"; whole bytes have no dot to replace.
  if (auto dot = text.find('.'); dot != std::string::npos) text[dot] = ',';
  return text;
}

}  // namespace services::handler::admin
