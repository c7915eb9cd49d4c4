// The administration's article list: 50 articles a page, newest first, filtered by words
// of the title and by state; the pages that change an article return to the list as it
// was left (its page and filter ride along in their "list" parameter).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/interfaces/app.h"
#include "internal/models/article.h"
#include "platform/http/ctx.h"

namespace services::handler::admin {

inline constexpr int64_t kArticlesPerListPage = 50;

// What the list shows: its parameters "page", "q" (words of the title, blank-separated)
// and "state" ("active" or "draft"; anything else is every state).
struct ListQuery {
  int64_t page = 1;
  std::string words;
  models::ArticleFilter::State state = models::ArticleFilter::State::kAny;
};

// The list's parameters from a query string ("page=2&q=..."); a page that is no number
// from 2 up is page 1.
ListQuery ParseListQuery(std::string_view query);

// The query string of q, without the parameters that have their default ("" for none).
std::string ListQueryString(const ListQuery& q);

// "/admin" followed by q's query string.
std::string ListAddress(const ListQuery& q);

// The list a change returns to: the one the request's "list" parameter names, rebuilt from
// its parsed parameters (so no other address can ride along); "/admin" without one.
std::string ReturnAddress(const platform::http::Ctx& c);

// GET /admin: one page of the list.
platform::http::Handler ArticleListHandler(const interfaces::IApp& app);

}  // namespace services::handler::admin
