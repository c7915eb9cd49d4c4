// Transactions over the repositories, on the shared connection pool.
#pragma once

#include <memory>

#include "internal/interfaces/transaction.h"
#include "platform/sql/pool.h"

namespace repositories {

std::unique_ptr<interfaces::ITransactor> NewTransactor(std::shared_ptr<platform::sql::Pool> db);

}  // namespace repositories
