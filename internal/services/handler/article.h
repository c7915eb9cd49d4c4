#pragma once

#include "internal/interfaces/app.h"
#include "internal/interfaces/template_data.h"
#include "internal/models/article.h"
#include "platform/http/ctx.h"

namespace services::handler {

// How many of the newest articles the sidebar shows.
inline constexpr size_t maxArticlesCount = 3;

// The data of the article page (template "article" in "_layout") for an
// article, whatever its state: its view record, the head texts and the
// sidebar's newest published articles and used tags. Reads the database,
// touches no cache.
platform::Result<interfaces::TemplateData> ArticlePageData(const interfaces::IApp& app,
                                                           const platform::Context& ctx,
                                                           const models::Article& article);

// GET /article/:article: one published article with the sidebar.
platform::http::Handler ArticleHandler(const interfaces::IApp& app);

}  // namespace services::handler
