// The database connection pool of the process.
#pragma once

#include <memory>

#include "internal/interfaces/env.h"
#include "platform/core/result.h"
#include "platform/sql/pool.h"

namespace services::db {

// Opens the pool from the DB_* settings, used exactly as stored (DB_HOST may
// name several servers of one cluster, "host:port" comma separated, a host
// without a port on DB_PORT; see platform/sql/hosts.h), with at most
// DB_MAX_CONNECTIONS connections (each with the pool's default time limits:
// connecting 5 s, each read and write 30 s), and proves that the database
// answers (login and default database; with several servers, the first that
// answers and takes writes). The error is the client's own.
platform::Result<std::shared_ptr<platform::sql::Pool>> Init(const interfaces::IEnv& env);

}  // namespace services::db
