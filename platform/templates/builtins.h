// The functions that come with the engine (and, or and embed are run by the
// executor itself).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/templates/ast.h"
#include "platform/value/value.h"

namespace platform::templates {

// A builtin's result: one of its arguments (ref) or a new value.
struct BuiltinOut {
  const value::Value* ref = nullptr;
  value::Value val;
};

// Runs builtin b over args. Errors carry the bare reason, such as
// "incompatible types for comparison".
Status CallBuiltin(ast::Builtin b, std::span<const value::Value* const> args, BuiltinOut* out);

// The name of a value's kind for messages: "text", "integer", ...
std::string_view KindName(const value::Value& v);

}  // namespace platform::templates
