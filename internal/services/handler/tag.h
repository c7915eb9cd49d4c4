#pragma once

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

// GET /tag/:tag: the published articles of one tag.
platform::http::Handler TagHandler(const interfaces::IApp& app);

}  // namespace services::handler
