/*
 * Carries a list's page number from the request to the database slice and back into links:
 * addresses and titles leave page 1 unmarked, and the slice's spare row is what a caller can turn
 * into has_next.
 */
#include "internal/services/handler/pager.h"

#include "platform/core/parse_int.h"

namespace services::handler {

using platform::value::Value;

std::optional<int64_t> RequestedPage(const platform::http::Ctx& c) {
  std::string value = c.FormValue("page");
  if (value.empty()) return 1;
  // One spelling per page: no leading zero, so "?page=02" is not a second address of page 2.
  if (value[0] == '0') return std::nullopt;
  // Fifteen digits at most, so the offset PageSlice multiplies out fits int64_t for page sizes up
  // to 9223.
  auto page = platform::ParseUnsigned(value, 999'999'999'999'999);
  if (!page.ok() || *page < 2) return std::nullopt;
  return static_cast<int64_t>(*page);
}

std::string PageAddress(std::string_view base, int64_t page) {
  std::string out(base);
  if (page > 1) out += "?page=" + std::to_string(page);
  return out;
}

std::string PageTitle(std::string_view title, int64_t page) {
  std::string out(title);
  if (page > 1) out += " — страница " + std::to_string(page);
  return out;
}

models::Slice PageSlice(int64_t page, int64_t per_page) {
  // Page 3 of 10 items gives offset 20 and limit 11.
  return {.offset = (page - 1) * per_page, .limit = per_page + 1};
}

void AddPager(interfaces::TemplateData& data, std::string_view site, std::string_view base,
              PageOfList page) {
  std::string prev = page.page > 1 ? PageAddress(base, page.page - 1) : "";
  std::string next = page.has_next ? PageAddress(base, page.page + 1) : "";
  data.emplace("pageNumber", Value(page.page));
  // The absolute links are built first because prev and next are moved from below; an empty one
  // stays empty instead of becoming the bare site.
  data.emplace("prevLink", Value(prev.empty() ? "" : std::string(site) + prev));
  data.emplace("nextLink", Value(next.empty() ? "" : std::string(site) + next));
  data.emplace("prevURL", Value(std::move(prev)));
  data.emplace("nextURL", Value(std::move(next)));
}

}  // namespace services::handler
