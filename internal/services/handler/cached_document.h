// The answers that programs read rather than people (the feed, the sitemap,
// robots.txt): built once from their data and rendered from a template without
// the layout, then kept and sent like the cached pages (cached_page.h), with
// their compressed forms and validators.
#pragma once

#include <functional>
#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

// Builds the template data of a document; may read the database.
using DocumentBuilder = std::function<platform::Result<platform::value::Value>(
    const interfaces::IApp& app, const platform::Context& ctx)>;

struct Document {
  std::string_view cache_key;      // fixed; no page key starts like it
  std::string_view template_name;  // rendered without a layout
  std::string_view content_type;
  DocumentBuilder build;
  // Shows which articles are published: kept only until the next scheduled one is due.
  bool lists_articles = false;
};

// The handler of GET for the document: the stored page when there is one, else
// (on a worker) the built and rendered page, stored; errors of building are
// returned unchanged and nothing is stored then.
platform::http::Handler DocumentHandler(const interfaces::IApp& app, Document doc);

}  // namespace services::handler
