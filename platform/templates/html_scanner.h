// The HTML state machine over a template's literal text.
//
// One function per state of HtmlContext reads as far as that state lasts; the
// inside of script goes to js_scanner.h, the inside of URL, srcset and srcdoc
// attribute values to attr_value.h, each after the value's character
// references are decoded. What the page shows of the text is copied out on
// the way, without its HTML comments.
#pragma once

#include <string>
#include <string_view>

#include "platform/templates/html_context.h"

namespace platform::templates {

// Runs literal text from context c and returns the context after it. When out
// is given, appends what the page shows of the text (HTML comments dropped).
// A text that cannot be escaped for ends in State::kError.
HtmlContext AdvanceText(HtmlContext c, std::string_view text, std::string* out);

}  // namespace platform::templates
