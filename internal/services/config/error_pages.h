// What the error page says for each status: its heading and one sentence, in
// Russian. One table for every status the server answers with a page.
#pragma once

#include <string_view>

namespace services::config {

struct ErrorPageText {
  int code = 0;
  std::string_view title;  // the heading
  std::string_view text;   // one sentence under it
};

// The texts of the error page for an answer with this status. A status the
// table does not name takes the texts of its class: 400 for another 4xx, 500
// (the internal-error page) for anything else; code is the status given.
ErrorPageText ErrorPageFor(int code);

}  // namespace services::config
