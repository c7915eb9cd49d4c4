// GET /search?q=...&page=N: the published articles a reader's query finds (see
// platform/search for what a query means), 20 a page, each with its title,
// date, tags and a snippet with the matched words marked. Without a query, the
// form alone.
//
// Results are pages of the page cache like any other (the same budget, emptied
// by every change), stored under the query as kept and the page number. A
// search that misses the cache reads the database once and counts against the
// client's SEARCH_MAX_PER_MINUTE (search_limit.h); past it the answer is 429.
#pragma once

#include <cstdint>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

inline constexpr int64_t kSearchResultsPerPage = 20;

platform::http::Handler SearchHandler(const interfaces::IApp& app);

// GET /opensearch.xml: the OpenSearch description that lets browsers add the
// blog's search.
platform::http::Handler OpenSearchHandler(const interfaces::IApp& app);

}  // namespace services::handler
