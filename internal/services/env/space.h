// Unicode white space around the lines and values of the settings file.
#pragma once

#include <string_view>

namespace services::env {

// True for the code points Unicode calls white space (tab to carriage return,
// space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000).
bool IsSpace(char32_t c);

// The text without the white space at both ends; ill-formed UTF-8 is never
// white space and so is kept.
std::string_view TrimSpace(std::string_view s);

}  // namespace services::env
