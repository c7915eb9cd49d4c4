// The ways out of an article page: the published articles just before and after
// it in time, and up to three related ones (most shared tags, then newest).
#pragma once

#include "internal/interfaces/app.h"
#include "internal/interfaces/template_data.h"
#include "internal/models/article.h"
#include "platform/core/context.h"

namespace services::handler {

// How many related articles an article page lists at most.
inline constexpr size_t kRelatedArticles = 3;

// Adds "olderArticle" and "newerArticle" (an ArticlePreviewDTO, or nothing at
// either end of the list) and "relatedArticles" (a list, maybe empty) to an
// article page's data, from surroundings already read (the article page reads them
// with its article: IArticleRepository::GetPublishedPage).
platform::Status AddArticleWays(const models::ArticleSurroundings& around,
                                interfaces::TemplateData& data);

// The same for an article that may not be stored (a preview), read by its time and id
// in one statement; its error is returned unchanged.
platform::Status AddArticleWays(const interfaces::IApp& app, const platform::Context& ctx,
                                const models::Article& article, interfaces::TemplateData& data);

}  // namespace services::handler
