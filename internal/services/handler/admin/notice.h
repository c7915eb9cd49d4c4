// The one-line notice that the page after a successful change shows once.
//
// A change ends with a redirect whose target stays as it is; the notice rides
// along in a short-lived cookie that holds only the notice's code, never its
// text, so nothing the browser sends is ever printed. The page the redirect
// leads to takes the notice: it reads the code and clears the cookie.
#pragma once

#include <string_view>

#include "internal/interfaces/template_data.h"
#include "platform/http/ctx.h"

namespace services::handler::admin {

enum class Notice {
  kArticleAdded,
  kArticleSaved,
  kArticleDeleted,
  kTagAdded,
  kTagSaved,
  kTagDeleted,
  kImageDeleted,
  kImageInUse,
};

// The text shown for a notice, such as "Статья сохранена".
std::string_view NoticeText(Notice n);

// Remembers the notice for the next page of the area (a cookie on this response).
void SetNotice(platform::http::Ctx& c, Notice n);

// Puts the text of the notice the request carries under "notice" of data and
// clears the cookie; does nothing when the request carries none (or an
// unknown code).
void TakeNotice(platform::http::Ctx& c, interfaces::TemplateData& data);

}  // namespace services::handler::admin
