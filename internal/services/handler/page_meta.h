// The metadata in a public page's head: document title, description, canonical
// address, Open Graph and Twitter card data.
#pragma once

#include <string>
#include <string_view>

#include "internal/interfaces/template_data.h"

namespace services::handler {

struct PageMeta {
  std::string title{};                // the document's title
  std::string description{};          // meta description and og:description; "" for none
  std::string canonical{};            // the page's absolute address under the stored URL segment
  std::string_view type = "website";  // og:type: "website" or "article"
  std::string image{};                // absolute og:image; "" for none
  std::string published{};            // article:published_time (ISO 8601); "" for none
};

// "name — site title", the document title of an article or a tag page.
std::string TitleWithSite(std::string_view name, std::string_view site_title);

// Adds the keys "metaTitle", "metaDescription", "canonicalURL", "ogType", "ogImage"
// and "publishedTime" that the layout prints.
void AddPageMeta(interfaces::TemplateData& data, PageMeta meta);

}  // namespace services::handler
