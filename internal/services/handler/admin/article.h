// The article pages of the administration area (the list is in article_list.h). Each
// change returns to the list the request's "list" parameter names.
#pragma once

#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler::admin {

inline constexpr std::string_view kArticleURLTaken = "Статья с данным URL уже существует";

// /admin/article/add: POST stores, any other method shows the empty form.
platform::http::Handler AddArticleHandler(const interfaces::IApp& app);
// /admin/article/edit/:id: GET shows the stored article, POST stores.
platform::http::Handler EditArticleHandler(const interfaces::IApp& app);
// /admin/article/delete/:id: POST deletes, any other method asks.
platform::http::Handler DeleteArticleHandler(const interfaces::IApp& app);

}  // namespace services::handler::admin
