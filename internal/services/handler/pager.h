// The pages of a long list (the main page, a tag's page): `?page=N` from 2 up, page 1 at
// the list's bare address, each page linking to its neighbours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/interfaces/template_data.h"
#include "internal/models/article.h"
#include "platform/http/ctx.h"

namespace services::handler {

// The page a request asks for: 1 without a page parameter, N for "?page=N" with N a
// number from 2 up written without leading zeros; nullopt for any other value ("1",
// "0", "-2", "02", "x"), which names no page: page 1 has one address only.
std::optional<int64_t> RequestedPage(const platform::http::Ctx& c);

// The list's address for a page: base for page 1, base + "?page=N" after it.
std::string PageAddress(std::string_view base, int64_t page);

// The slice of page `page` (from 1) of `per_page` items: one item more than the page
// shows, which tells whether a next page exists.
models::Slice PageSlice(int64_t page, int64_t per_page);

// The document title of a page: title alone for page 1, "title — страница N" after it.
std::string PageTitle(std::string_view title, int64_t page);

// One page of a list as it is shown.
struct PageOfList {
  int64_t page = 1;
  bool has_next = false;
};

// Adds "pageNumber", "prevURL" and "nextURL" (relative to the site, "" for none) that the
// list's pager prints, and "prevLink" and "nextLink" (absolute) for the head.
void AddPager(interfaces::TemplateData& data, std::string_view site, std::string_view base,
              PageOfList page);

}  // namespace services::handler
