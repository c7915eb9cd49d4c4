/*
 * Builds the SQL conditions that split active articles into published and scheduled at one bound
 * time, and converts between seconds and the wall-clock text in which that time is bound.
 */
#include "internal/repositories/published.h"

#include <cstdio>
#include <ctime>

namespace repositories {

std::string PublishedNow(std::string_view table) {
  std::string t(table);
  return t + ".is_active = 1 AND " + t + ".publish_time <= ?";
}

std::string ScheduledNow(std::string_view table) {
  std::string t(table);
  return t + ".is_active = 1 AND " + t + ".publish_time > ?";
}

// Zero-padded fields from year down to second make the texts sort in time order.
std::string WallClockText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string PublishedNowArg(const platform::templates::Clock& clock) {
  return WallClockText(clock.Now());
}

std::time_t WallClockSecond(std::string_view text) {
  std::tm tm{};
  std::string s(text);
  char tail = 0;
  // The %c catches trailing text: a seventh match means another form.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail) != 6)
    return -1;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // Lets mktime decide whether summer time applied.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace repositories
