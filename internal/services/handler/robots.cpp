/*
 * Serves the robots document through DocumentHandler, which takes its cache key, template and
 * content type from here and calls BuildRobots for the one value set for the template, the sitemap
 * address made from the site URL.
 */
#include "internal/services/handler/robots.h"

#include "internal/interfaces/template_data.h"
#include "internal/services/handler/cached_document.h"

namespace services::handler {

namespace {

using platform::value::Value;

platform::Result<Value> BuildRobots(const interfaces::IApp& app, const platform::Context&) {
  interfaces::TemplateData data;
  data.emplace("sitemapURL", Value(app.GetEnvService().GetSiteURL() + "/sitemap.xml"));
  return Value(std::move(data));
}

}  // namespace

platform::http::Handler RobotsHandler(const interfaces::IApp& app) {
  return DocumentHandler(app, {.cache_key = kRobotsKey,
                               .template_name = "text/robots",
                               .content_type = kRobotsContentType,
                               .build = BuildRobots});
}

}  // namespace services::handler
