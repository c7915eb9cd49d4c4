// What follows every change of the administration area, once the database has
// committed it (and never after a change that was rolled back or failed).
#pragma once

#include "internal/interfaces/app.h"

namespace services::handler::admin {

// Empties the page cache, so that the public pages are built anew from what is stored.
void AfterCommittedChange(const interfaces::IApp& app);

}  // namespace services::handler::admin
