// The article and tag form checks beyond the declared rules. Each writes its
// message only for a field that has none yet, so a rule's own message
// ("required", "max") and the URL-taken message win over them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/models/tag.h"

namespace services::handler::admin {

using Errors = std::map<std::string, std::string>;

// The URL must be a segment of Latin letters, digits and hyphens, unless it is
// `kept`, the URL the record has stored (an edit that leaves it alone).
void CheckURLSegment(std::string_view url, std::string_view kept, const std::string& key,
                     Errors& errors);

// The publication date must be a real day as YYYY-MM-DD.
void CheckPublishDate(std::string_view date, Errors& errors);

// The publication time of day must be empty or HH:MM.
void CheckPublishClock(std::string_view clock, Errors& errors);

// Every chosen id must name a stored tag, and there may not be more chosen
// values than stored tags; a value chosen twice is allowed.
void CheckTagIDs(const std::vector<int64_t>& ids, const std::vector<models::Tag>& tags,
                 Errors& errors);

// The publish time to store, YYYY-MM-DD HH:MM:SS, for a submitted date and
// time of day (checked) and the stored time (empty for a new article). An
// empty time of day keeps the stored one, or is midnight for a new article; a
// time of day that the stored time already has keeps its seconds.
std::string PublishTimeToStore(const std::string& date, const std::string& clock,
                               const std::string& stored);

}  // namespace services::handler::admin
