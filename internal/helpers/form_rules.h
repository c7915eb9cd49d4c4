// The checks of the administration forms that their declared rules cannot
// express, with their Russian messages.
#pragma once

#include <string_view>

namespace helpers {

// A URL segment of an article or tag: Latin letters of either case, digits and hyphens.
inline constexpr std::string_view kURLSegmentMessage =
    "URL должен содержать только латинские буквы, цифры и дефисы";
// A publication date: a real day written YYYY-MM-DD, in the years a DATETIME column holds.
inline constexpr std::string_view kFormDateMessage =
    "Дата публикации должна быть настоящей датой в виде ГГГГ-ММ-ДД, с 1000 по 9999 год";
// A publication time of day: empty, or HH:MM of a 24-hour clock.
inline constexpr std::string_view kFormClockMessage =
    "Время публикации должно быть в виде ЧЧ:ММ, от 00:00 до 23:59";
// Chosen tags: each a stored tag.
inline constexpr std::string_view kTagsMessage = "Теги должны быть выбраны из списка тегов";

// True for a non-empty text of A-Z, a-z, 0-9 and "-" only.
bool IsURLSegment(std::string_view url);

// True for YYYY-MM-DD naming a day of the Gregorian calendar with a year from 1000 to 9999
// (leap days included), and nothing else: no blanks, no time of day, no other separators.
bool IsFormDate(std::string_view date);

// True for HH:MM with an hour from 00 to 23 and a minute from 00 to 59, two digits each,
// and nothing else.
bool IsFormClock(std::string_view clock);

}  // namespace helpers
