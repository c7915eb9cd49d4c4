// The process's one logger: lines on standard error, each "YYYY/MM/DD HH:MM:SS message"
// in local time. The message is escaped (Escape::kMessage), so outside text it copies,
// a mail server's reply say, can neither end the line nor send controls to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace platform::log {

// Writes one line. Safe to call from any thread.
void Print(std::string_view message);
// Writes one line and ends the process with exit status 1.
[[noreturn]] void Fatal(std::string_view message);
// The line Print would write for the given time (seconds since the epoch), without the newline.
std::string Format(long long epoch_seconds, std::string_view message);

}  // namespace platform::log
