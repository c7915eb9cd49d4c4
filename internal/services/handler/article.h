#pragma once

#include <vector>

#include "internal/interfaces/app.h"
#include "internal/interfaces/template_data.h"
#include "internal/models/article.h"
#include "internal/models/tag.h"
#include "platform/http/ctx.h"

namespace services::handler {

// How many of the newest articles the sidebar shows.
inline constexpr size_t maxArticlesCount = 3;
// The cache key of the sidebar's lists, shared by every article page.
inline constexpr std::string_view kSidebarKey = "sidebar";

// The sidebar's lists, read from the database without touching any cache: a
// map with "articles" (the newest published ones, LIMIT maxArticlesCount) and
// "tags" (the ones some published article carries).
platform::Result<platform::value::Value> ReadSidebarLists(const interfaces::IApp& app,
                                                          const platform::Context& ctx);

// The data of the article page (template "article" in "_layout") for an
// article, whatever its state, shown with own_tags (any order, a tag given
// twice shown once): its view record and tags, the head texts and metadata,
// and the sidebar's lists (from ReadSidebarLists, or the shared copy of the
// cache). Reads nothing and touches no cache; the articles around it come from
// AddArticleWays (article_ways.h).
platform::Result<interfaces::TemplateData> ArticlePageData(const interfaces::IApp& app,
                                                           const models::Article& article,
                                                           std::vector<models::Tag> own_tags,
                                                           const platform::value::Value& sidebar);

// GET /article/:article: one published article with the sidebar.
platform::http::Handler ArticleHandler(const interfaces::IApp& app);

}  // namespace services::handler
