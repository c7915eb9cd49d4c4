#include "internal/services/handler/pager.h"

namespace services::handler {

using platform::value::Value;

std::optional<int64_t> RequestedPage(const platform::http::Ctx& c) {
  std::string value = c.FormValue("page");
  if (value.empty()) return 1;
  if (value.size() > 15 || value[0] == '0') return std::nullopt;
  int64_t page = 0;
  for (char ch : value) {
    if (ch < '0' || ch > '9') return std::nullopt;
    page = page * 10 + (ch - '0');
  }
  if (page < 2) return std::nullopt;
  return page;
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
  return {.offset = (page - 1) * per_page, .limit = per_page + 1};
}

void AddPager(interfaces::TemplateData& data, std::string_view site, std::string_view base,
              PageOfList page) {
  std::string prev = page.page > 1 ? PageAddress(base, page.page - 1) : "";
  std::string next = page.has_next ? PageAddress(base, page.page + 1) : "";
  data.emplace("pageNumber", Value(page.page));
  data.emplace("prevLink", Value(prev.empty() ? "" : std::string(site) + prev));
  data.emplace("nextLink", Value(next.empty() ? "" : std::string(site) + next));
  data.emplace("prevURL", Value(std::move(prev)));
  data.emplace("nextURL", Value(std::move(next)));
}

}  // namespace services::handler
