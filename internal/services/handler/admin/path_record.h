// The stored article or tag that an administration path's "id" names.
#pragma once

#include "internal/interfaces/app.h"
#include "internal/models/article.h"
#include "internal/models/tag.h"
#include "platform/core/result.h"
#include "platform/http/ctx.h"

namespace services::handler::admin {

// What a path id that names no stored record ends the request with. The edit
// article page answers the not-found page; the delete article page and the
// edit and delete tag pages end with the no-row error, shown as an internal
// error (500) and mailed.
enum class Missing {
  kNotFound,    // platform::http::NotFound()
  kNoRowError,  // platform::sql::ErrNoRows() as the repository gives it
};

// The record with the id of the path parameter "id". An id that is not an
// integer (platform::ParseInt) and the repository's other errors are returned
// as they are.
platform::Result<models::Article> PathArticle(const interfaces::IApp& app, platform::http::Ctx& c,
                                              Missing missing);
platform::Result<models::Tag> PathTag(const interfaces::IApp& app, platform::http::Ctx& c,
                                      Missing missing);

}  // namespace services::handler::admin
