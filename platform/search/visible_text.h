// The text a reader sees in an HTML fragment: what a browser prints of it, without
// tags, comments, scripts and styles, with character references decoded, blocks
// (paragraphs, list items, line breaks, cells, ...) separated by a blank and every
// run of white space as one blank. Parsed as browsers parse HTML (gumbo), so
// broken markup gives what a browser would show.
//
//   VisibleText("<p>Шаблоны &amp; <b>слои</b></p><p>Два</p>") == "Шаблоны & слои Два"
#pragma once

#include <string>
#include <string_view>

namespace platform::search {

std::string VisibleText(std::string_view html);

}  // namespace platform::search
