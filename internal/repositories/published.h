// What "published" means wherever a reader looks (the main and tag pages, an article's
// own page, the feed, the sitemap, the sidebar, search): an active article whose
// publication time has come. An active article dated in the future is scheduled: it
// stays out of every public read until its time, and then appears by itself.
//
// Every public read puts PublishedNow in its WHERE clause and binds PublishedNowArg for
// its placeholder, so the rule lives here alone. It reads the article's row, or a tag
// link's copy of the same two columns (article_tag keeps one for the tag pages).
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/templates/clock.h"

namespace repositories {

// The condition on the row named `table` (an article, or a tag link); one placeholder,
// the current time.
std::string PublishedNow(std::string_view table);

// The active articles not yet due, the scheduled ones, on the same placeholder.
std::string ScheduledNow(std::string_view table);

// The clock's current second as the stored publication times are written: the server
// zone's wall clock, "YYYY-MM-DD HH:MM:SS".
std::string PublishedNowArg(const platform::templates::Clock& clock);

// The same form for any second (the scheduled time a test or a cache expiry compares).
std::string WallClockText(std::time_t t);

// The second a stored wall-clock time "YYYY-MM-DD HH:MM:SS" of the server zone stands
// for; -1 for a text of another form.
std::time_t WallClockSecond(std::string_view text);

}  // namespace repositories
