// Conversions of stored articles into view records and to and from the article form.
#pragma once

#include <vector>

#include "internal/dto/article.h"
#include "internal/models/article.h"
#include "internal/models/article_form.h"
#include "internal/models/tag.h"
#include "platform/core/result.h"

namespace mapper {

// The view record of one article, with the date of its last change when that is on a
// later day than its publication, its uploaded image's renditions, and the renditions
// of uploaded images in its text (helpers::AddUploadSrcsets); fails with the parse error
// of an unreadable time.
platform::Result<dto::ArticleDTO> ConvertArticleModelToDTO(const models::Article& a);

// The view records of a list of articles in the same order; one unreadable publish time
// fails the whole list with its parse error.
platform::Result<std::vector<dto::ArticleDTO>> ConvertArticleModelsToDTO(
    const std::vector<models::Article>& articles);

// The view records of a list of previews, failing as a whole the same way.
platform::Result<std::vector<dto::ArticlePreviewDTO>> ConvertArticlePreviewModelsToDTO(
    const std::vector<models::ArticlePreview>& previews);

// The rows of the administration's list, in the same order. `now` is the current
// wall-clock time of the server's zone as the database stores times
// ("YYYY-MM-DD HH:MM:SS"): an active article whose time is after it is
// "scheduled". A published article links to its page, the others to their
// preview. Fails as a whole on an unreadable publish time.
platform::Result<std::vector<dto::ArticleRowDTO>> ConvertArticleSummariesToRows(
    const std::vector<models::ArticleSummary>& articles, std::string_view now);

// The edit form of a stored article whose linked tags are `tags`: the publish time as
// YYYY-MM-DD and its time of day as HH:MM, the Markdown source as the text of an
// article written in it (Format "markdown", else "html"), NULL texts as empty ones, every tag id
// marked in ActiveTags, Tags empty. Fails with the parse error of an unreadable publish time.
platform::Result<models::ArticleForm> ConvertArticleModelToForm(
    const models::Article& a, const std::vector<models::Tag>& tags);

// The record to store from a submitted form: empty texts become NULL, a text in Markdown
// is kept as Markdown and converted into Text (platform::markdown::ToHTML), everything
// else is copied as it stands (the publish date too, without its time of day);
// PublishClock, Tags and ActiveTags are not carried, UpdatedTime is unset.
models::Article ConvertArticleFormToModel(const models::ArticleForm& f);

}  // namespace mapper
