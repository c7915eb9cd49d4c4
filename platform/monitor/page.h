// The metrics page: one self-contained HTML document with its styles and its chart script
// inline, so it loads nothing from any other address and works on a closed network.
#pragma once

#include <string>
#include <string_view>

namespace platform::monitor {

// How long the page waits after each answer (or failure) before asking again.
inline constexpr int kPollIntervalMs = 2800;
// How many samples each running chart keeps.
inline constexpr int kChartPoints = 50;

// Builds the page with the given title (HTML-escaped). The page asks its own address for the
// JSON form with "Accept: application/json", measures each answer's time and draws running
// charts of every value and of that time.
std::string BuildPage(std::string_view title);

}  // namespace platform::monitor
