// The engine's escaper of HTML text, on its own for code outside the engine
// that writes a page by hand (the monitor's page) and needs nothing else of it.
#pragma once

#include <string>
#include <string_view>

namespace platform::templates {

// Appends s to out as HTML text that is safe in an element and in a quoted
// attribute value: & < > " ' are written as character references and a NUL
// byte as U+FFFD; every other byte unchanged (UTF-8 passes through).
void EscapeHtml(std::string& out, std::string_view s);

}  // namespace platform::templates
