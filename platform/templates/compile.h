// Escape analysis: compiles parse trees into variants, one per template and
// starting context, at load.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/templates/ast.h"
#include "platform/templates/program.h"

namespace platform::templates {

class Compiler {
 public:
  // trees: the template set by name. It must outlive the compiler's variants.
  explicit Compiler(const std::map<std::string, const ast::Tree*, std::less<>>& trees)
      : trees_(trees) {}

  using Variants = std::map<std::pair<const ast::Tree*, HtmlContext>, std::unique_ptr<Variant>>;

  // The variant of tree for starting context c, compiled on first use.
  const Variant* Get(const ast::Tree* tree, HtmlContext c);

  // The variant of a file's own template, which starts in HTML text and must end
  // there (or in a comment), outside SVG and MathML.
  const Variant* GetFile(const ast::Tree* tree);

  // Moves out every variant compiled so far.
  Variants Take() { return std::move(variants_); }

 private:
  Result<HtmlContext> List(const Variant& v, const std::vector<ast::Node>& nodes, HtmlContext c,
                           std::vector<CNode>* out);
  Result<HtmlContext> One(const Variant& v, const ast::Node& n, HtmlContext c,
                          std::vector<CNode>* out);
  // One function per kind of node: each compiles n from context c into out (cn is the
  // node's start) and returns the context after it.
  Result<HtmlContext> Text(const Variant& v, const ast::Node& n, HtmlContext c, CNode cn,
                           std::vector<CNode>* out);
  Result<HtmlContext> Action(const Variant& v, const ast::Node& n, HtmlContext c, CNode cn,
                             std::vector<CNode>* out);
  Result<HtmlContext> IfWith(const Variant& v, const ast::Node& n, HtmlContext c, CNode cn,
                             std::vector<CNode>* out);
  Result<HtmlContext> Range(const Variant& v, const ast::Node& n, HtmlContext c, CNode cn,
                            std::vector<CNode>* out);
  Result<HtmlContext> Call(const ast::Node& n, HtmlContext c, CNode cn, std::vector<CNode>* out);

  Variant* Find(const ast::Tree* tree, HtmlContext c);

  const std::map<std::string, const ast::Tree*, std::less<>>& trees_;
  Variants variants_;
  // Compiling them now; a recursive call found them so, before their end was known.
  std::set<const Variant*> in_progress_, assumed_end_;
};

}  // namespace platform::templates
