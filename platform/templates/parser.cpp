/*
 * Turns the lexer's items into syntax trees by recursive descent: one tree for the source itself
 * and one for each define or block in it. ParseList walks the items and hands each action to the
 * method for its keyword; that method calls ParseList again for a body and gets back the item that
 * ended it. Pipelines are parsed within the tokens of one action, by index range. Variables are
 * resolved to numbered frame slots while parsing, so scopes must be opened and closed in step with
 * the bodies. An error returns false straight up to Parse, which gives up the whole result.
 */
#include "platform/templates/parser.h"

#include <string>
#include <utility>

#include "platform/core/ascii.h"
#include "platform/templates/lexer.h"

namespace platform::templates {
namespace {

using ast::Builtin;
using ast::Command;
using ast::Node;
using ast::Operand;
using ast::Pipe;
using ast::Tree;

using lex::Item;
using lex::SyntaxError;
using lex::Token;

struct BuiltinName {
  std::string_view name;
  Builtin b;
};
// Searched by FuncOperand before the caller's lookup, so a caller's function with one of these
// names is never reached.
constexpr BuiltinName kBuiltins[] = {
    {"and", Builtin::kAnd},       {"or", Builtin::kOr},
    {"not", Builtin::kNot},       {"eq", Builtin::kEq},
    {"ne", Builtin::kNe},         {"lt", Builtin::kLt},
    {"le", Builtin::kLe},         {"gt", Builtin::kGt},
    {"ge", Builtin::kGe},         {"len", Builtin::kLen},
    {"index", Builtin::kIndex},   {"print", Builtin::kPrint},
    {"printf", Builtin::kPrintf}, {"urlquery", Builtin::kUrlquery},
    {"embed", Builtin::kEmbed},
};

// Words that cannot be used as functions. ParseList acts on them only at the head of an action;
// elsewhere, as in "{{print end}}", FuncOperand reports them.
bool IsKeyword(std::string_view s) {
  return s == "if" || s == "else" || s == "end" || s == "range" || s == "with" || s == "define" ||
         s == "template" || s == "block";
}

class Parser {
 public:
  // Neither name nor lookup is copied, so both must outlive the parser.
  Parser(std::string_view name, const FuncLookup& lookup, std::vector<Item> items)
      : name_(name), lookup_(lookup), items_(std::move(items)) {}

  // Fills out, which must be empty: slot 0 is held by a null tree while the bodies are parsed,
  // because define and block append their trees on the way. On failure that null is still there,
  // so out must not be used.
  bool Run(std::vector<std::unique_ptr<Tree>>* out, SyntaxError* err) {
    auto file = std::make_unique<Tree>();
    file->name = std::string(name_);
    file->file = file->name;
    out->push_back(nullptr);  // the file's own tree goes first
    Begin();
    const Item* stop = nullptr;
    if (!ParseList(&file->root, &stop, out, err)) return false;
    if (stop != nullptr) {
      *err = {stop->line, "unexpected {{" + stop->toks[0].text + "}}"};
      return false;
    }
    file->frame_size = frame_size_;
    (*out)[0] = std::move(file);
    return true;
  }

 private:
  // Starts the variable frame of a new tree.
  void Begin() {
    scopes_.clear();
    scopes_.emplace_back();
    // Slot 0 is "$", so the first declared variable gets 1.
    frame_size_ = 1;
  }

  // Parses nodes until {{end}} or {{else ...}}, which is left in *stop.
  bool ParseList(std::vector<Node>* nodes, const Item** stop,
                 std::vector<std::unique_ptr<Tree>>* out, SyntaxError* err) {
    while (pos_ < items_.size()) {
      const Item& it = items_[pos_++];
      if (it.is_text) {
        Node n;
        n.kind = Node::Kind::kText;
        n.line = it.line;
        n.text = it.text;
        nodes->push_back(std::move(n));
        continue;
      }
      if (it.toks.empty()) {
        *err = {it.line, "missing value for command"};
        return false;
      }
      const Token& head = it.toks[0];
      // Only an identifier can be a keyword; the string in {{"end"}} is a value.
      std::string_view kw = head.kind == Token::Kind::kIdent ? std::string_view(head.text) : "";
      if (kw == "end" || kw == "else") {
        *stop = &it;
        return true;
      }
      Node n;
      n.line = it.line;
      if (kw == "if" || kw == "range" || kw == "with") {
        if (!ParseControl(it, 1, kw, &n, out, err)) return false;
      } else if (kw == "define") {
        if (depth_ > 0 || scopes_.size() > 1) {
          *err = {it.line, "define must be at the top level"};
          return false;
        }
        if (!ParseDefine(it, out, err, false)) return false;
        continue;
      } else if (kw == "template" || kw == "block") {
        if (!ParseTemplate(it, kw == "block", &n, out, err)) return false;
      } else {
        n.kind = Node::Kind::kAction;
        n.pipe = std::make_unique<Pipe>();
        if (!ParsePipe(it, 0, it.toks.size(), true, false, n.pipe.get(), err)) return false;
      }
      nodes->push_back(std::move(n));
    }
    *stop = nullptr;
    return true;
  }

  // Accepts only a bare {{end}}. ParseList sets stop to an item with at least one token, so
  // toks[0] exists. When the items have run out, the error gives the line of the opening action,
  // passed as line.
  bool ExpectEnd(const Item* stop, SyntaxError* err, int line) {
    if (stop == nullptr) {
      *err = {line, "unexpected EOF"};
      return false;
    }
    if (stop->toks[0].text != "end" || stop->toks.size() != 1) {
      *err = {stop->line, "unexpected {{" + stop->toks[0].text + "}}"};
      return false;
    }
    return true;
  }

  // if/range/with whose pipeline starts at token `from` of `it`.
  bool ParseControl(const Item& it, size_t from, std::string_view kw, Node* n,
                    std::vector<std::unique_ptr<Tree>>* out, SyntaxError* err) {
    n->kind = kw == "if" ? Node::Kind::kIf : kw == "range" ? Node::Kind::kRange : Node::Kind::kWith;
    n->line = it.line;
    n->pipe = std::make_unique<Pipe>();
    // Holds the variables of the pipeline, which both the body and the else part see. Each of
    // those gets a further scope of its own: in {{if $x := .A}}{{$y := 1}}{{else}}{{$y}}{{end}},
    // $x is known after the else but $y is undefined.
    scopes_.emplace_back();
    ++depth_;
    if (!ParsePipe(it, from, it.toks.size(), true, kw == "range", n->pipe.get(), err)) return false;
    if (n->pipe->cmds.empty()) {
      *err = {it.line, "missing value for " + std::string(kw)};
      return false;
    }
    const Item* stop = nullptr;
    scopes_.emplace_back();
    if (!ParseList(&n->body, &stop, out, err)) return false;
    scopes_.pop_back();
    if (stop == nullptr) {
      *err = {it.line, "unexpected EOF"};
      return false;
    }
    if (stop->toks[0].text == "else") {
      if (stop->toks.size() > 1) {
        // else if ... / else with ...: a nested control that shares our {{end}}
        const Token& t = stop->toks[1];
        if (t.kind != Token::Kind::kIdent || (t.text != "if" && t.text != "with")) {
          *err = {stop->line, "unexpected tokens after else"};
          return false;
        }
        Node inner;
        // Tokens 0 and 1 of this item are "else" and the keyword, so the nested pipeline starts at
        // 2. The nested call consumes the {{end}}, which is why this branch does not expect one.
        // Its pipeline still sees the variables of the outer one.
        if (!ParseControl(*stop, 2, t.text, &inner, out, err)) return false;
        n->alt.push_back(std::move(inner));
      } else {
        scopes_.emplace_back();
        if (!ParseList(&n->alt, &stop, out, err)) return false;
        scopes_.pop_back();
        if (!ExpectEnd(stop, err, it.line)) return false;
      }
    } else if (!ExpectEnd(stop, err, it.line)) {
      return false;
    }
    --depth_;
    scopes_.pop_back();
    return true;
  }

  bool TemplateName(const Item& it, std::string* name, SyntaxError* err) {
    if (it.toks.size() < 2 || it.toks[1].kind != Token::Kind::kString) {
      *err = {it.line, "missing name in {{" + it.toks[0].text + "}}"};
      return false;
    }
    *name = it.toks[1].text;
    return true;
  }

  // Parses a body up to its {{end}} as a separate tree with a fresh variable frame, so it cannot
  // see variables declared around it. The state of the surrounding tree is put aside and brought
  // back afterwards. The tree is appended once its body is parsed, so the trees of blocks inside
  // it come first in out.
  bool ParseDefine(const Item& it, std::vector<std::unique_ptr<Tree>>* out, SyntaxError* err,
                   bool block) {
    auto t = std::make_unique<Tree>();
    if (!TemplateName(it, &t->name, err)) return false;
    if (!block && it.toks.size() > 2) {
      *err = {it.line, "unexpected tokens in define"};
      return false;
    }
    t->file = std::string(name_);
    t->from_block = block;
    auto saved_scopes = std::move(scopes_);
    int saved_frame = frame_size_;
    int saved_depth = depth_;
    Begin();
    depth_ = 0;
    const Item* stop = nullptr;
    if (!ParseList(&t->root, &stop, out, err)) return false;
    if (!ExpectEnd(stop, err, it.line)) return false;
    t->frame_size = frame_size_;
    scopes_ = std::move(saved_scopes);
    frame_size_ = saved_frame;
    depth_ = saved_depth;
    out->push_back(std::move(t));
    return true;
  }

  // The node holds the name and the argument pipeline; n->pipe stays null without an argument. A
  // block is such a node plus the definition of its body. The pipeline is parsed first, while the
  // surrounding variables are still in scope, since ParseDefine puts those aside.
  bool ParseTemplate(const Item& it, bool block, Node* n, std::vector<std::unique_ptr<Tree>>* out,
                     SyntaxError* err) {
    n->kind = Node::Kind::kTemplate;
    if (!TemplateName(it, &n->text, err)) return false;
    if (it.toks.size() > 2) {
      n->pipe = std::make_unique<Pipe>();
      if (!ParsePipe(it, 2, it.toks.size(), false, false, n->pipe.get(), err)) return false;
    }
    if (block) return ParseDefine(it, out, err, true);
    return true;
  }

  // Returns the slot of a variable, or -1. Both loops run backwards, so the innermost scope wins,
  // and within a scope the latest declaration.
  int Lookup(std::string_view var) const {
    if (var == "$") return 0;
    for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s)
      for (auto v = s->rbegin(); v != s->rend(); ++v)
        if (v->first == var) return v->second;
    return -1;
  }

  // Parses the tokens from `from` up to but not including `to` as commands split by "|". An empty
  // range succeeds with no commands, so callers rule it out before or after the call.
  bool ParsePipe(const Item& it, size_t from, size_t to, bool decl_ok, bool range, Pipe* p,
                 SyntaxError* err) {
    using K = Token::Kind;
    const auto& tk = it.toks;
    p->line = it.line;
    std::vector<std::string> declared;
    // $x := ..., $x = ..., and for range $i, $e := ...
    if (decl_ok && from < to && tk[from].kind == K::kVar) {
      size_t i = from;
      std::vector<std::string> names{tk[i].text};
      if (range && i + 3 < to && tk[i + 1].kind == K::kComma && tk[i + 2].kind == K::kVar) {
        names.push_back(tk[i + 2].text);
        i += 2;
      }
      if (i + 1 < to && (tk[i + 1].kind == K::kDeclare || tk[i + 1].kind == K::kAssign)) {
        p->assign = tk[i + 1].kind == K::kAssign;
        if (p->assign) {
          for (const auto& nm : names) {
            int slot = Lookup(nm);
            if (slot < 0) {
              *err = {it.line, "undefined variable \"" + nm + "\""};
              return false;
            }
            p->decl.push_back(slot);
          }
        } else {
          declared = std::move(names);
        }
        from = i + 2;
      } else if (names.size() > 1) {
        *err = {it.line, "missing := in range"};
        return false;
      }
    }
    size_t i = from;
    while (i < to) {
      Command cmd;
      while (i < to && tk[i].kind != K::kPipe) {
        Operand op;
        if (!ParseOperand(it, &i, to, &op, err)) return false;
        cmd.args.push_back(std::move(op));
      }
      if (cmd.args.empty()) {
        *err = {it.line, "missing command in pipeline"};
        return false;
      }
      p->cmds.push_back(std::move(cmd));
      if (i < to) {
        ++i;  // |
        if (i == to) {
          *err = {it.line, "missing command after |"};
          return false;
        }
      }
    }
    if (!declared.empty() && p->cmds.empty()) {
      *err = {it.line, "missing value in declaration"};
      return false;
    }
    if (p->assign && p->cmds.empty()) {
      *err = {it.line, "missing value in assignment"};
      return false;
    }
    // Done last, so the value cannot see the new name: in {{$x := 1}}{{$x := $x}} the second
    // pipeline reads slot 1 and declares slot 2. Slots are not reused when a scope ends;
    // frame_size_ only grows within a tree, here to 3.
    for (auto& nm : declared) {
      int slot = frame_size_++;
      scopes_.back().emplace_back(nm, slot);
      p->decl.push_back(slot);
    }
    return true;
  }

  // One operand at token *i, which moves past it.
  bool ParseOperand(const Item& it, size_t* i, size_t to, Operand* op, SyntaxError* err) {
    using K = Token::Kind;
    const Token& t = it.toks[*i];
    ++*i;
    switch (t.kind) {
      case K::kField:
        op->kind = Operand::Kind::kDot;
        op->fields = t.fields;
        return true;
      case K::kString:
        op->kind = Operand::Kind::kLiteral;
        op->literal = value::Value(t.text);
        return true;
      case K::kNumber:
        op->kind = Operand::Kind::kLiteral;
        op->literal = value::Value(t.number);
        return true;
      case K::kVar:
        if (!VarOperand(it, t, op, err)) return false;
        break;
      case K::kIdent:
        // Checked before functions, so a function named true, false or nil cannot be called.
        if (IsLiteralWord(t.text)) {
          LiteralWord(t.text, op);
          return true;
        }
        if (!FuncOperand(it, t, op, err)) return false;
        break;
      case K::kLParen:
        if (!ParenOperand(it, i, to, op, err)) return false;
        break;
      default:
        *err = {it.line, "unexpected " + Describe(t) + " in operand"};
        return false;
    }
    TrailingFields(it, i, to, op);
    return true;
  }

  bool VarOperand(const Item& it, const Token& t, Operand* op, SyntaxError* err) {
    op->kind = Operand::Kind::kVar;
    op->var = Lookup(t.text);
    if (op->var < 0) {
      *err = {it.line, "undefined variable \"" + t.text + "\""};
      return false;
    }
    return true;
  }

  static bool IsLiteralWord(std::string_view w) {
    return w == "true" || w == "false" || w == "nil";
  }

  // true, false or nil (a literal of nothing).
  static void LiteralWord(std::string_view w, Operand* op) {
    op->kind = Operand::Kind::kLiteral;
    if (w != "nil") op->literal = value::Value(w == "true");
  }

  // A builtin or a function of the lookup; a keyword is an error.
  bool FuncOperand(const Item& it, const Token& t, Operand* op, SyntaxError* err) {
    if (IsKeyword(t.text)) {
      *err = {it.line, "unexpected \"" + t.text + "\" in command"};
      return false;
    }
    op->kind = Operand::Kind::kFunc;
    op->name = t.text;
    op->builtin = Builtin::kUser;
    for (const auto& b : kBuiltins)
      if (b.name == t.text) op->builtin = b.b;
    // kUser here means that no builtin matched; then the lookup must know the name, and a negative
    // index says it does not.
    if (op->builtin == Builtin::kUser) {
      op->func = lookup_(t.text);
      if (op->func < 0) {
        *err = {it.line, "function \"" + t.text + "\" not defined"};
        return false;
      }
    }
    return true;
  }

  // A parenthesized pipeline whose "(" was token *i - 1; *i moves past its ")".
  bool ParenOperand(const Item& it, size_t* i, size_t to, Operand* op, SyntaxError* err) {
    using K = Token::Kind;
    const auto& tk = it.toks;
    op->kind = Operand::Kind::kPipe;
    op->pipe = std::make_unique<Pipe>();
    int depth = 1;
    size_t end = *i;
    // Finds the matching parenthesis by depth: in (a (b) c) the count goes 1, 2, 1, 0 and end
    // rests on the last one. ParsePipe then gets only the tokens between, so it does not meet the
    // closing one.
    for (; end < to; ++end) {
      if (tk[end].kind == K::kLParen) ++depth;
      if (tk[end].kind == K::kRParen && --depth == 0) break;
    }
    if (end >= to) {
      *err = {it.line, "unclosed left paren"};
      return false;
    }
    if (end == *i) {
      *err = {it.line, "missing value in parentheses"};
      return false;
    }
    if (!ParsePipe(it, *i, end, false, false, op->pipe.get(), err)) return false;
    *i = end + 1;
    return true;
  }

  // Fields right after a variable, a function or a parenthesis: $x.Title, now.Year, (f).A
  static void TrailingFields(const Item& it, size_t* i, size_t to, Operand* op) {
    const auto& tk = it.toks;
    // White space decides: $x.Title is one operand with a field, $x .Title is two operands. A bare
    // dot has no fields and stays an operand of its own.
    if (*i < to && tk[*i].kind == Token::Kind::kField && !tk[*i].spaced && !tk[*i].fields.empty()) {
      op->fields = tk[*i].fields;
      ++*i;
    }
  }

  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Token::Kind::kRParen:
        return "\")\"";
      case Token::Kind::kComma:
        return "\",\"";
      case Token::Kind::kDeclare:
        return "\":=\"";
      case Token::Kind::kAssign:
        return "\"=\"";
      default:
        return "token";
    }
  }

  std::string_view name_;
  const FuncLookup& lookup_;
  // Not changed after construction, since ParseList hands out pointers to its elements through
  // stop.
  std::vector<Item> items_;
  size_t pos_ = 0;
  // Number of if, range and with actions open in the current tree.
  int depth_ = 0;
  std::vector<std::vector<std::pair<std::string, int>>> scopes_;
  int frame_size_ = 1;
};

}  // namespace

Result<std::vector<std::unique_ptr<Tree>>> Parse(std::string_view name, std::string_view text,
                                                 const FuncLookup& lookup) {
  std::vector<Item> items;
  SyntaxError err{0, ""};
  // Reads err when called, so one lambda serves both stages. The message looks like "template:
  // page:3: unexpected EOF".
  auto fail = [&] {
    return Error("template: " + std::string(name) + ":" + std::to_string(err.line) + ": " +
                 err.what);
  };
  if (!lex::Lex(text, &items, &err)) return fail();
  std::vector<std::unique_ptr<Tree>> out;
  Parser p(name, lookup, std::move(items));
  if (!p.Run(&out, &err)) return fail();
  return out;
}

}  // namespace platform::templates
