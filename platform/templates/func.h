// A function that templates can call by name.
#pragma once

#include <functional>
#include <span>

#include "platform/core/result.h"
#include "platform/value/value.h"

namespace platform::templates {

// Gets its evaluated arguments, gives a value or an error.
using Func = std::function<Result<value::Value>(std::span<const value::Value> args)>;

}  // namespace platform::templates
