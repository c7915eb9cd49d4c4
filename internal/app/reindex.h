// `korvanta -reindex`: fills the search index from the stored articles.
#pragma once

#include <cstdint>

#include "internal/interfaces/app.h"
#include "platform/core/result.h"

namespace app {

// Writes the search index row of every stored article again and drops those
// of deleted articles, then moves the change counter so that the servers on
// the database empty their page caches (cached results included). Gives the
// number of articles indexed.
platform::Result<int64_t> Reindex(const interfaces::IApp& a);

}  // namespace app
