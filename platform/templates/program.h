// The compiled form of a template: its parse tree with the escaping of every
// action fixed for one starting context.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/templates/ast.h"
#include "platform/templates/escape.h"
#include "platform/templates/html_context.h"

namespace platform::templates {

struct Variant;

struct CNode {
  enum class Kind : uint8_t { kText, kPrint, kIf, kRange, kWith, kCall, kEmbed };
  Kind kind = Kind::kText;
  int line = 0;
  std::string text;                 // kText: what the page shows; kCall: the callee's name
  std::string lead;                 // any other kind: the page's text just before it
  const ast::Pipe* pipe = nullptr;  // kPrint, kIf, kRange, kWith, kCall (may be null)
  // kPrint, kIf, kWith whose pipeline is one field of dot ({{.Title}}, {{if .Image}}):
  // that operand, so that the field can be read without the general evaluation.
  const ast::Operand* field = nullptr;
  Escaper esc;  // kPrint
  std::vector<CNode> body, alt;
  const Variant* callee = nullptr;  // kCall; null when no such template was loaded
};

// One template compiled for one starting context.
struct Variant {
  const ast::Tree* tree = nullptr;
  HtmlContext start, end;
  std::vector<CNode> nodes;
  std::optional<Error> error;  // the load error that makes it unusable
};

}  // namespace platform::templates
