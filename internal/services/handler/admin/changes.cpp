#include "internal/services/handler/admin/changes.h"

namespace services::handler::admin {

void AfterCommittedChange(const interfaces::IApp& app) { app.GetCacheService().FlushAll(); }

}  // namespace services::handler::admin
