// The database client's named errors: the ones a caller tells apart from
// every other failure.
#pragma once

#include "platform/core/error.h"

namespace platform::sql {

// The one error a single-row read gives when no row matched; compare with Is().
const Error& ErrNoRows();

}  // namespace platform::sql
