// The tag pages of the administration area.
#pragma once

#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler::admin {

inline constexpr std::string_view kTagURLTaken = "Тег с данным URL уже существует";

// GET /admin/tag: every stored tag.
platform::http::Handler TagHandler(const interfaces::IApp& app);
// /admin/tag/add and /admin/tag/edit/:id: POST stores, any other method shows the form.
platform::http::Handler AddTagHandler(const interfaces::IApp& app);
platform::http::Handler EditTagHandler(const interfaces::IApp& app);
// /admin/tag/delete/:id: POST deletes, any other method asks.
platform::http::Handler DeleteTagHandler(const interfaces::IApp& app);

}  // namespace services::handler::admin
