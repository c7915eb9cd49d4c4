// How much the server takes on at once, sized from the machine at start.
#pragma once

#include <cstddef>

namespace platform::http::detail {

// One I/O thread per CPU this process may run on.
size_t IoThreadCount();

// Raises the soft open-file limit to the hard one and gives how many
// connections fit in it: the limit less a reserve for files, the database and
// mail (a sixteenth, at least 256).
size_t ConnectionsThatFit();

}  // namespace platform::http::detail
