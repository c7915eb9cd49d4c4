/*
 * Puts the articles before, after and related to an article into its page data. One overload takes
 * surroundings already read; the other reads them by publish time and id and then calls the first.
 */
#include "internal/services/handler/article_ways.h"

#include "internal/mapper/article.h"

namespace services::handler {

namespace {

using platform::value::Value;

// The preview as the page prints it, or nothing for an empty one (ID 0).
platform::Result<Value> Neighbour(const models::ArticlePreview& p) {
  if (p.ID == 0) return Value();
  // The converter works on lists, so the preview is wrapped in a list of one and the single record
  // taken out again.
  PLATFORM_ASSIGN_OR_RETURN(auto dto, mapper::ConvertArticlePreviewModelsToDTO({p}));
  return Value::Record(std::move(dto.front()));
}

}  // namespace

platform::Status AddArticleWays(const models::ArticleSurroundings& around,
                                interfaces::TemplateData& data) {
  // All three conversions come before the first insert, so an error leaves data unchanged.
  PLATFORM_ASSIGN_OR_RETURN(auto older, Neighbour(around.Older));
  PLATFORM_ASSIGN_OR_RETURN(auto newer, Neighbour(around.Newer));
  PLATFORM_ASSIGN_OR_RETURN(auto related, mapper::ConvertArticlePreviewModelsToDTO(around.Related));
  // Replaces a value already under the key, where emplace on a map would keep the old one.
  data.insert_or_assign("olderArticle", std::move(older));
  data.insert_or_assign("newerArticle", std::move(newer));
  data.insert_or_assign("relatedArticles", Value::Records(std::move(related)));
  return platform::Ok();
}

platform::Status AddArticleWays(const interfaces::IApp& app, const platform::Context& ctx,
                                const models::Article& article, interfaces::TemplateData& data) {
  PLATFORM_ASSIGN_OR_RETURN(
      auto around, app.GetArticleRepository().GetSurroundings(ctx, article.PublishTime, article.ID,
                                                              kRelatedArticles));
  return AddArticleWays(around, data);
}

}  // namespace services::handler
