// printf of templates: the formatting behind the printf function (builtins.h).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/value/value.h"

namespace platform::templates {

// printf's formatting: %s %d %v %q %t %x %c with flags "-", "0", "+", a width
// and, for texts, a precision; %% is a percent sign.
Status Format(std::string& out, std::string_view format, std::span<const value::Value* const> args);

}  // namespace platform::templates
