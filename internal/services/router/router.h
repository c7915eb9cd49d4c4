// The route table: the public pages, and the administration area behind its
// login when both administrator credentials are set.
#pragma once

#include "internal/interfaces/app.h"

namespace services::router {

void ApplyRoutes(const interfaces::IApp& app);

}  // namespace services::router
