// Publish times as machines read them: RFC 822 in the feed, ISO 8601 in page metadata.
//
// A stored publish time is a wall-clock time of the server's zone (TZ, else the system's);
// the offset printed beside it is the one that zone had at that time.
#pragma once

#include <ctime>
#include <string>

#include "internal/helpers/datetime.h"

namespace helpers {

// A wall-clock time with its offset from UTC.
struct ZonedTime {
  std::tm tm{};     // the normalised fields; tm_wday is set
  long offset = 0;  // seconds east of UTC
};

// The stored wall-clock time read in the server's zone. A time that the zone skips (a
// daylight-saving gap) moves forward as the C library's mktime moves it.
ZonedTime InServerZone(Time wall);

// The current time in the server's zone.
ZonedTime ServerNow();

// "2021-03-05 14:30:00", the wall-clock form the database stores and gives back.
std::string FormatStored(const ZonedTime& t);

// "Fri, 05 Mar 2021 14:30:00 +0300".
std::string FormatRFC822(const ZonedTime& t);

// "2021-03-05T14:30:00+03:00".
std::string FormatISO8601(const ZonedTime& t);

}  // namespace helpers
