// The part of the HTML state machine that reads script text: strings,
// template literals with their ${...} substitutions, regular expressions and
// comments, and whether a "/" starts a regular expression or divides.
//
// A "/" is read the way browsers read it, by the token before it: after a
// name, a number, ")" or "]" it divides; after an operator, a punctuator, a
// keyword such as "return", or the ")" of if (...), while (...), for (...) and
// with (...) it starts a regular expression. A template literal
// inside the ${...} of another is refused (State::kError), as is a "/" after
// branches that disagree (JsSlash::kUnknown).
#pragma once

#include <string_view>

#include "platform/templates/html_context.h"

namespace platform::templates {

// Runs script text s from c, whose state is one of the script states, and
// returns the context after it. s holds no end of the script (no "</script"
// and no closing delimiter of the attribute); in an attribute it is the text
// with its character references decoded.
HtmlContext AdvanceJs(HtmlContext c, std::string_view s);

}  // namespace platform::templates
