// How every change of the administration area is stored: its writes and the
// bump of the change counter that other servers watch in one transaction, and
// the page cache emptied once the database has committed it (never after a
// change that was rolled back or failed).
#pragma once

#include <functional>

#include "internal/interfaces/app.h"
#include "internal/interfaces/transaction.h"

namespace services::handler::admin {

// Runs work in one transaction with the bump of the shared change counter;
// after the commit empties this server's page cache. Gives work's error, the
// bump's, or that of the start or the commit; only Ok means stored.
platform::Status CommitChange(
    const interfaces::IApp& app, const platform::Context& ctx,
    const std::function<platform::Status(interfaces::TxRepositories&)>& work);

}  // namespace services::handler::admin
