// Escape analysis: compiles parse trees into variants, one per template and
// starting context, at load.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/result.h"
#include "platform/templates/ast.h"
#include "platform/templates/program.h"

namespace platform::templates {

class Compiler {
 public:
  // trees: the template set by name. It must outlive the compiler's variants.
  explicit Compiler(const std::map<std::string, const ast::Tree*, std::less<>>& trees)
      : trees_(trees) {}

  // The variant of tree for starting context c, compiled on first use.
  const Variant* Get(const ast::Tree* tree, HtmlContext c);

  // Moves out every variant compiled so far.
  std::map<std::pair<const ast::Tree*, uint32_t>, std::unique_ptr<Variant>> Take() {
    return std::move(variants_);
  }

 private:
  Result<HtmlContext> List(const Variant& v, const std::vector<ast::Node>& nodes, HtmlContext c,
                           std::vector<CNode>* out);
  Result<HtmlContext> One(const Variant& v, const ast::Node& n, HtmlContext c,
                          std::vector<CNode>* out);

  const std::map<std::string, const ast::Tree*, std::less<>>& trees_;
  std::map<std::pair<const ast::Tree*, uint32_t>, std::unique_ptr<Variant>> variants_;
};

}  // namespace platform::templates
