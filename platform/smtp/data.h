// The data phase of SMTP: the message as it goes on the wire after DATA.
#pragma once

#include <string>
#include <string_view>

namespace platform::smtp {

// Sends every bare line feed as CR LF, doubles a "." that begins a line, ends an
// unfinished last line with CR LF and appends the closing ".\r\n".
std::string EncodeData(std::string_view msg);

}  // namespace platform::smtp
