// Markdown to HTML: CommonMark with GitHub's tables, strikethrough and
// autolinks, through libcmark-gfm.
//
// The text is its author's: raw HTML in it passes through unchanged, as in a
// text written in HTML, and link destinations are kept as written. Never give
// it a text from someone the site does not trust.
#pragma once

#include <string>
#include <string_view>

namespace platform::markdown {

// The HTML of a Markdown text. Invalid UTF-8 sequences become U+FFFD; every
// input has an output (CommonMark has no syntax errors). Safe to call from any
// thread; calls take turns, one conversion at a time in the process.
std::string ToHTML(std::string_view text);

}  // namespace platform::markdown
