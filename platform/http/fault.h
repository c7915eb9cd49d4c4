// Faults (exceptions) turned into errors: a thrown Error is itself, any other
// exception its text, anything else "unknown fault".
#pragma once

#include <exception>

#include "platform/core/result.h"

namespace platform::http::detail {

template <class F>
Status CatchFaults(F&& f) {
  try {
    return f();
  } catch (const Error& e) {
    return e;
  } catch (const std::exception& e) {
    return Error(e.what());
  } catch (...) {
    return Error("unknown fault");
  }
}

}  // namespace platform::http::detail
