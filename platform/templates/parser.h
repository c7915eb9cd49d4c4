// The template parser: text with {{actions}} into parse trees.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/templates/ast.h"

namespace platform::templates {

// Finds a registered function by name: its index, or -1.
using FuncLookup = std::function<int(std::string_view name)>;

// Parses the file template `name`. On success gives the file's own tree
// first, then those it defines with define and block. Errors read
// "template: <name>:<line>: <what>".
Result<std::vector<std::unique_ptr<ast::Tree>>> Parse(std::string_view name, std::string_view text,
                                                      const FuncLookup& lookup);

}  // namespace platform::templates
