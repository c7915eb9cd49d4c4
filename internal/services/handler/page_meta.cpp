/*
 * Builds a page's document title and fills a template's data from a PageMeta taken by value, so
 * its strings can be moved out one by one, while the type, a mere view, is copied into a string.
 */
#include "internal/services/handler/page_meta.h"

namespace services::handler {

using platform::value::Value;

std::string TitleWithSite(std::string_view name, std::string_view site_title) {
  std::string out(name);
  out += " — ";
  out += site_title;
  return out;
}

void AddPageMeta(interfaces::TemplateData& data, PageMeta meta) {
  data.emplace("metaTitle", Value(std::move(meta.title)));
  data.emplace("metaDescription", Value(std::move(meta.description)));
  data.emplace("canonicalURL", Value(std::move(meta.canonical)));
  data.emplace("ogType", Value(std::string(meta.type)));
  data.emplace("ogImage", Value(std::move(meta.image)));
  data.emplace("publishedTime", Value(std::move(meta.published)));
}

}  // namespace services::handler
