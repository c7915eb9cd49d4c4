/*
 * Copies the settings into connection parameters and opens the pool; the ping comes before the
 * return, so a refused login or silent server fails here and not at the first query.
 */
#include "internal/services/db/db.h"

namespace services::db {

platform::Result<std::shared_ptr<platform::sql::Pool>> Init(const interfaces::IEnv& env) {
  platform::sql::Params p;
  p.user = env.GetDBUser();
  p.password = env.GetDBPassword();
  p.host = env.GetDBHost();
  p.port = env.GetDBPort();
  p.database = env.GetDBName();
  platform::sql::Limits limits;  // the default time limits of the connections
  limits.max_open = env.GetDBMaxConnections();
  PLATFORM_ASSIGN_OR_RETURN(auto pool, platform::sql::Pool::Open(std::move(p), limits));
  PLATFORM_TRY(pool->Ping(platform::Context::Background()));
  return pool;
}

}  // namespace services::db
