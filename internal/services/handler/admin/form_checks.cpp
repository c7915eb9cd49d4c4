/*
 * Adds messages to a shared error map for fields that break rules beyond the declared ones, and
 * composes the publish time to store from already checked parts.
 */
#include "internal/services/handler/admin/form_checks.h"

#include <unordered_set>

#include "internal/helpers/form_rules.h"

namespace services::handler::admin {

void CheckURLSegment(std::string_view url, std::string_view kept, const std::string& key,
                     Errors& errors) {
  if (errors.contains(key) || url == kept || helpers::IsURLSegment(url)) return;
  errors.emplace(key, helpers::kURLSegmentMessage);
}

void CheckPublishDate(std::string_view date, Errors& errors) {
  const std::string key = "ArticleForm.PublishTime";
  if (errors.contains(key) || helpers::IsFormDate(date)) return;
  errors.emplace(key, helpers::kFormDateMessage);
}

void CheckPublishClock(std::string_view clock, Errors& errors) {
  const std::string key = "ArticleForm.PublishClock";
  if (errors.contains(key) || clock.empty() || helpers::IsFormClock(clock)) return;
  errors.emplace(key, helpers::kFormClockMessage);
}

void CheckTagIDs(const std::vector<int64_t>& ids, const std::vector<models::Tag>& tags,
                 Errors& errors) {
  const std::string key = "ArticleForm.Tags";
  // With more ids than stored tags the set is not built at all.
  bool ok = ids.size() <= tags.size();
  if (ok) {
    std::unordered_set<int64_t> known;
    for (const auto& t : tags) known.insert(t.ID);
    for (int64_t id : ids) ok = ok && known.contains(id);
  }
  // emplace leaves an existing message alone, so this check needs no contains test.
  if (!ok) errors.emplace(key, helpers::kTagsMessage);
}

std::string PublishTimeToStore(const std::string& date, const std::string& clock,
                               const std::string& stored) {
  // Stored times read back as YYYY-MM-DD HH:MM:SS: the time of day is from offset 11.
  constexpr size_t kClockAt = 11, kStoredSize = 19;
  const bool has_stored = stored.size() == kStoredSize;
  // Starts at offset 10 to take the blank as well: a stored "2024-05-01 14:05:33" adds " 14:05:33"
  // to the new date.
  if (clock.empty()) return date + (has_stored ? stored.substr(kClockAt - 1) : " 00:00:00");
  // The date 2024-05-01 with 14:05 is a prefix of that stored time, which is returned whole,
  // keeping its 33 seconds.
  if (has_stored && stored.starts_with(date + " " + clock)) return stored;
  return date + " " + clock + ":00";
}

}  // namespace services::handler::admin
