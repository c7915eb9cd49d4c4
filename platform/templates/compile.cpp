/*
 * Walks a parse tree from a given starting context, carrying the HtmlContext from node to node and
 * emitting CNodes whose escapers are already chosen. Get keeps the cache of variants and runs
 * List, which passes each node through One to the function for its kind. Those for branches and
 * loops call List again on their bodies, and Call re-enters Get for the template called. An error
 * in a node travels back up to Get, which stores it in the variant instead of returning it, so
 * callers must look at error before they use the nodes.
 */
#include "platform/templates/compile.h"

#include "platform/templates/html_scanner.h"

namespace platform::templates {
namespace {

Error At(const Variant& v, int line, const std::string& what) {
  return Error("template: " + v.tree->name + ":" + std::to_string(line) + ": " + what);
}

// {{embed}} alone, which writes the page straight into the layout's output.
bool IsBareEmbed(const ast::Pipe& p) {
  return p.decl.empty() && p.cmds.size() == 1 && p.cmds[0].args.size() == 1 &&
         p.cmds[0].args[0].kind == ast::Operand::Kind::kFunc &&
         p.cmds[0].args[0].builtin == ast::Builtin::kEmbed && p.cmds[0].args[0].fields.empty();
}

// The text before each action moves into the action's node, which writes it first: one
// node fewer to step through per action.
void MoveTextIntoActions(std::vector<CNode>& nodes) {
  std::vector<CNode> out;
  out.reserve(nodes.size());
  for (CNode& n : nodes) {
    // Text, action, text becomes two nodes: the action with the first text as its lead, then the
    // second text, which has nothing after it to move into. Branches, loops and calls take a lead
    // too.
    if (n.kind != CNode::Kind::kText && !out.empty() && out.back().kind == CNode::Kind::kText) {
      n.lead = std::move(out.back().text);
      out.pop_back();
    }
    out.push_back(std::move(n));
  }
  nodes = std::move(out);
}

}  // namespace

Variant* Compiler::Find(const ast::Tree* tree, HtmlContext c) {
  auto it = variants_.find(std::make_pair(tree, c));
  return it == variants_.end() ? nullptr : it->second.get();
}

const Variant* Compiler::Get(const ast::Tree* tree, HtmlContext c) {
  if (Variant* known = Find(tree, c)) {
    // A variant found while still in progress means a recursive call. Its end is not known yet, so
    // the caller will go on as if it ended where it starts; this notes that the guess was made.
    if (in_progress_.contains(known)) assumed_end_.insert(known);
    return known;
  }
  auto owned = std::make_unique<Variant>();
  Variant* v = owned.get();
  // Entered before its body is compiled, so that a recursive call finds it instead of compiling
  // without end.
  variants_.emplace(std::make_pair(tree, c), std::move(owned));
  v->tree = tree;
  v->start = c;
  v->end = c;
  in_progress_.insert(v);
  auto end = List(*v, tree->root, c, &v->nodes);
  in_progress_.erase(v);
  // A failed variant stays in the cache with incomplete nodes, and later requests get the same
  // error.
  if (!end.ok()) {
    v->error = end.error();
    return v;
  }
  v->end = *end;
  // The recursive caller compiled what follows the call for the start context. If the body ends
  // elsewhere, those escapers were chosen for the wrong place.
  if (assumed_end_.contains(v) && v->end != v->start) {
    v->error = Error("template: " + tree->name + ": recursive call ends in " + v->end.Describe() +
                     ", not in " + v->start.Describe());
  }
  return v;
}

const Variant* Compiler::GetFile(const ast::Tree* tree) {
  Get(tree, HtmlContext{});
  // Looked up again because Get returns a const pointer and an error may have to be added here.
  Variant* v = Find(tree, HtmlContext{});
  const HtmlContext& e = v->end;
  bool finished = (e.state == State::kText || e.state == State::kHtmlCmt) && e.foreign == 0;
  // An earlier error wins: after one, end may still be only the assumed start.
  if (!v->error && !finished)
    v->error = Error("template: " + tree->name + ": ends inside " + e.Describe());
  return v;
}

Result<HtmlContext> Compiler::List(const Variant& v, const std::vector<ast::Node>& nodes,
                                   HtmlContext c, std::vector<CNode>* out) {
  for (const auto& n : nodes) {
    PLATFORM_ASSIGN_OR_RETURN(auto r, One(v, n, c, out));
    c = r;
  }
  MoveTextIntoActions(*out);
  return c;
}

namespace {

// The operand of a pipeline that is only one field of dot, or null.
const ast::Operand* OneFieldOfDot(const ast::Pipe* p) {
  if (p == nullptr || !p->decl.empty() || p->cmds.size() != 1 || p->cmds[0].args.size() != 1)
    return nullptr;
  const ast::Operand& op = p->cmds[0].args[0];
  // {{.Name}} qualifies; {{.}} has no field and {{.A.B}} has two.
  if (op.kind != ast::Operand::Kind::kDot || op.fields.size() != 1) return nullptr;
  return &op;
}

}  // namespace

Result<HtmlContext> Compiler::One(const Variant& v, const ast::Node& n, HtmlContext c,
                                  std::vector<CNode>* out) {
  using K = ast::Node::Kind;
  CNode cn;
  cn.line = n.line;
  cn.pipe = n.pipe.get();
  if (n.kind == K::kAction || n.kind == K::kIf || n.kind == K::kWith)
    cn.field = OneFieldOfDot(cn.pipe);
  switch (n.kind) {
    case K::kText:
      return Text(v, n, c, std::move(cn), out);
    case K::kAction:
      return Action(v, n, c, std::move(cn), out);
    case K::kIf:
    case K::kWith:
      return IfWith(v, n, c, std::move(cn), out);
    case K::kRange:
      return Range(v, n, c, std::move(cn), out);
    case K::kTemplate:
      return Call(n, c, std::move(cn), out);
  }
  return c;
}

Result<HtmlContext> Compiler::Text(const Variant& v, const ast::Node& n, HtmlContext c, CNode cn,
                                   std::vector<CNode>* out) {
  cn.kind = CNode::Kind::kText;
  c = AdvanceText(c, n.text, &cn.text);
  if (c.state == State::kError) return At(v, n.line, "cannot escape for " + c.Describe());
  if (!cn.text.empty()) {
    // Adjacent texts (around a dropped comment) are joined.
    if (!out->empty() && out->back().kind == CNode::Kind::kText) {
      out->back().text += cn.text;
    } else {
      out->push_back(std::move(cn));
    }
  }
  return c;
}

Result<HtmlContext> Compiler::Action(const Variant& v, const ast::Node& n, HtmlContext c, CNode cn,
                                     std::vector<CNode>* out) {
  // Elsewhere than in plain HTML text, an embed is compiled as an ordinary print, with the escaper
  // of its context.
  if (c.state == State::kText && IsBareEmbed(*n.pipe)) {
    cn.kind = CNode::Kind::kEmbed;
    out->push_back(std::move(cn));
    return c;
  }
  cn.kind = CNode::Kind::kPrint;
  // A pipeline with a declaration counts as printing nothing: it may stand where a value would be
  // refused, and the context after it is unchanged.
  if (n.pipe->decl.empty()) {
    if (auto why = Refusal(c); !why.empty()) return At(v, n.line, std::string(why));
  }
  cn.esc = EscaperFor(c);
  out->push_back(std::move(cn));
  return n.pipe->decl.empty() ? AfterValue(c) : c;
}

Result<HtmlContext> Compiler::IfWith(const Variant& v, const ast::Node& n, HtmlContext c, CNode cn,
                                     std::vector<CNode>* out) {
  const bool is_if = n.kind == ast::Node::Kind::kIf;
  cn.kind = is_if ? CNode::Kind::kIf : CNode::Kind::kWith;
  PLATFORM_ASSIGN_OR_RETURN(auto a, List(v, n.body, c, &cn.body));
  // Both branches start from c. With no else, alt is empty and ends in c, so the body alone must
  // end somewhere that joins with c.
  PLATFORM_ASSIGN_OR_RETURN(auto b, List(v, n.alt, c, &cn.alt));
  HtmlContext j;
  if (!Join(a, b, &j)) {
    return At(v, n.line,
              std::string("{{") + (is_if ? "if" : "with") +
                  "}} branches end in different contexts: " + a.Describe() + " and " +
                  b.Describe());
  }
  out->push_back(std::move(cn));
  return j;
}

Result<HtmlContext> Compiler::Range(const Variant& v, const ast::Node& n, HtmlContext c, CNode cn,
                                    std::vector<CNode>* out) {
  cn.kind = CNode::Kind::kRange;
  PLATFORM_ASSIGN_OR_RETURN(auto a, List(v, n.body, c, &cn.body));
  HtmlContext loop = c;
  if (a != c) {
    // The body runs again where it ended: it must fit both places.
    HtmlContext j;
    bool ok = Join(c, a, &j);
    if (ok) {
      // The first pass chose escapers for the first round only. The body is compiled anew from j,
      // which covers both the first round and the later ones, and the old nodes are discarded.
      cn.body.clear();
      PLATFORM_ASSIGN_OR_RETURN(auto again, List(v, n.body, j, &cn.body));
      // Ending where it may run again: there, or somewhere that meets there.
      HtmlContext met;
      ok = again == j || (Join(again, j, &met) && met == j);
      // Since j also joins c, it still holds when the loop runs no round at all.
      loop = j;
    }
    if (!ok) {
      return At(v, n.line,
                "{{range}} loop body ends in " + a.Describe() + ", not where it starts, in " +
                    c.Describe());
    }
  }
  // The alternative runs in place of the body, so it starts from c and not from the loop's
  // context.
  PLATFORM_ASSIGN_OR_RETURN(auto b, List(v, n.alt, c, &cn.alt));
  HtmlContext j;
  if (!Join(loop, b, &j)) {
    return At(v, n.line,
              "{{range}} branches end in different contexts: " + loop.Describe() + " and " +
                  b.Describe());
  }
  out->push_back(std::move(cn));
  return j;
}

Result<HtmlContext> Compiler::Call(const ast::Node& n, HtmlContext c, CNode cn,
                                   std::vector<CNode>* out) {
  cn.kind = CNode::Kind::kCall;
  cn.text = n.text;
  // An unknown name is no error here: the node is emitted without a callee and the context stays
  // as it was.
  auto it = trees_.find(n.text);
  if (it != trees_.end()) {
    const Variant* callee = Get(it->second, c);
    // The error already names its own template and line, so it passes up unchanged and fails the
    // calling variant as well.
    if (callee->error) return *callee->error;
    cn.callee = callee;
    // For a callee still in progress, c stays at the callee's start, the guess that Get checks
    // once the callee is finished.
    if (!in_progress_.contains(callee)) c = callee->end;
  }
  out->push_back(std::move(cn));
  return c;
}

}  // namespace platform::templates
