/*
 * Runs a compiled template by walking its nodes and appending to the string behind out_. Run
 * starts a variant with the root data as dot; RunList handles text, prints, branches and calls,
 * and hands expressions to EvalPipe, which goes through EvalCmd and EvalArg or Call, with Fields
 * resolving trailing names. Results travel in Slots, filled by Set for fresh values and by Ref for
 * values that already live somewhere. Errors return as a Status through every level, and text
 * appended before one stays in the output. The page, the output target and the depth are shared by
 * nested runs, so whoever changes them puts them back.
 */
#include "platform/templates/exec.h"

#include "platform/templates/builtins.h"
#include "platform/templates/small_array.h"

namespace platform::templates {
namespace {

using value::Value;
using Kind = Value::Kind;

// Bounds nested variant runs, so a template that calls itself ends in an error instead of
// exhausting the stack.
constexpr int kMaxDepth = 1000;
constexpr size_t kInlineArgs = 8;

}  // namespace

// A fresh Slot points here, so its p can be read before anything is stored.
const Value Exec::kNil;

// Takes over a fresh value. An owning one goes to keep_ and lives as long as the Exec; it is held
// by unique_ptr so that its address survives growth of the vector. A slot may point into itself,
// so a filled Slot must not be copied or moved.
void Exec::Set(Slot& s, Value x) {
  if (x.owning()) {
    keep_.push_back(std::make_unique<Value>(std::move(x)));
    s.p = keep_.back().get();
  } else {
    s.v = std::move(x);
    s.p = &s.v;
  }
}

// Refers to an existing value. An owning value is only pointed at, so it must outlive the slot;
// any other is copied, so r may be a short-lived local.
void Exec::Ref(Slot& s, const Value* r) {
  if (r->owning()) {
    s.p = r;
  } else {
    s.v = *r;
    s.p = &s.v;
  }
}

Error Exec::Fail(const Frame& f, int line, const std::string& what) const {
  return Error("template: " + f.v->tree->name + ":" + std::to_string(line) + ": " + what);
}

Status Exec::Run(const Variant& v) { return RunVariant(v, &root_); }

// Gives the variant a frame of its own, so a callee sees none of the caller's variables. With
// depth_ starting at 0, 1000 nested runs are allowed and the next one fails.
Status Exec::RunVariant(const Variant& v, const Value* dot) {
  if (v.error) return *v.error;
  if (depth_ >= kMaxDepth)
    return Error("template: " + v.tree->name + ": exceeded maximum template depth (" +
                 std::to_string(kMaxDepth) + ")");
  ++depth_;
  SmallArray<Slot, kInlineArgs> vars(static_cast<size_t>(v.tree->frame_size));
  // Variable 0 is $, the root data, even when dot is something else; frame_size must therefore be
  // at least 1.
  vars[0].p = &root_;
  Frame f{vars.data(), &v};
  // The status is held until depth_ is lowered again, so a failed run leaves the count right.
  Status st = RunList(v.nodes, f, dot);
  --depth_;
  return st;
}

// The page always runs with the root data as dot, whatever dot is in the layout. page_ is restored
// on failure too, so a layout can embed more than once.
Status Exec::Embed() {
  if (page_ == nullptr) return Error("layout called unexpectedly.");
  const Variant* page = page_;
  page_ = nullptr;  // the page itself has no page to embed
  Status st = RunVariant(*page, &root_);
  page_ = page;
  return st;
}

namespace {

// A field of dot read without the general evaluation: a record's text in place, or a
// map's entry (nothing when absent).
struct FieldRead {
  const std::string* text = nullptr;
  const Value* value = nullptr;
};

// Reads the one field that op names; false when the general path must evaluate it (dot
// is neither a map nor a record, the field is no text, or it is missing, which the
// general path reports).
bool ReadField(const ast::Operand& op, const Value* dot, FieldRead& r) {
  if (dot->kind() == Kind::kMap) {
    // Static because r.value points at it after the return.
    static const Value kNothing;
    const Value* e = dot->Find(op.fields[0]);
    r.value = e != nullptr ? e : &kNothing;
    return true;
  }
  if (dot->kind() != Kind::kRecord) return false;
  const auto& t = dot->record_type();
  // The cache word holds the type's address with the field index in its low four bits, so the
  // address must have those bits clear. For example, a type at 0x1000 and index 3 give 0x1003,
  // which splits back into 0x1000 and 3. Type and index share one atomic word, so a reader never
  // pairs an index with the wrong type, and relaxed order is enough.
  const auto type_bits = reinterpret_cast<uintptr_t>(&t);
  uintptr_t cached = op.field_cache.word.load(std::memory_order_relaxed);
  int i;
  if ((cached & ~uintptr_t{15}) == type_bits) {
    i = static_cast<int>(cached & 15);
  } else {
    i = t.Find(op.fields[0]);
    if (i < 0) return false;
    // A larger index would spill into the address bits, so such fields are looked up each time.
    if (i < 16)
      op.field_cache.word.store(type_bits | static_cast<uintptr_t>(i), std::memory_order_relaxed);
  }
  r.text = t.TextAt(dot->record(), static_cast<size_t>(i));
  return r.text != nullptr;
}

}  // namespace

// Appends the nodes' output in order and stops at the first error. Dot is passed down and never
// changed here, so it needs no restoring after a with or range body.
Status Exec::RunList(const std::vector<CNode>& nodes, Frame& f, const Value* dot) {
  for (const CNode& n : nodes) {
    if (!n.lead.empty()) out_->append(n.lead);
    switch (n.kind) {
      case CNode::Kind::kText:
        out_->append(n.text);
        break;
      case CNode::Kind::kPrint: {
        // The quick path binds no variable, so n.field has to be null for a pipe that declares
        // one.
        if (FieldRead r; n.field != nullptr && ReadField(*n.field, dot, r)) {
          if (r.text != nullptr) {
            PrintText(*out_, *r.text, n.esc);
          } else {
            Print(*out_, *r.value, n.esc);
          }
          break;
        }
        Slot s;
        PLATFORM_TRY(EvalPipe(*n.pipe, f, dot, s));
        if (n.pipe->decl.empty()) {
          Print(*out_, *s.p, n.esc);
        } else {
          // A declaration prints nothing. Ref matters here because s dies with this case while the
          // variable lives on in the frame.
          Ref(f.vars[n.pipe->decl[0]], s.p);
        }
        break;
      }
      case CNode::Kind::kIf:
      case CNode::Kind::kWith: {
        if (FieldRead r; n.field != nullptr && ReadField(*n.field, dot, r)) {
          bool with = n.kind == CNode::Kind::kWith;
          if (r.value != nullptr) {
            if (r.value->Truthy()) {
              PLATFORM_TRY(RunList(n.body, f, with ? r.value : dot));
            } else {
              PLATFORM_TRY(RunList(n.alt, f, dot));
            }
          } else if (r.text->empty()) {
            PLATFORM_TRY(RunList(n.alt, f, dot));
          } else if (with) {
            // Wraps the record's string without copying it; the local outlives the body that uses
            // it as dot.
            const Value text = Value::TextRef(*r.text);
            PLATFORM_TRY(RunList(n.body, f, &text));
          } else {
            PLATFORM_TRY(RunList(n.body, f, dot));
          }
          break;
        }
        Slot s;
        PLATFORM_TRY(EvalPipe(*n.pipe, f, dot, s));
        // Bound before the test, so the variable is set for the else branch as well.
        if (!n.pipe->decl.empty()) Ref(f.vars[n.pipe->decl[0]], s.p);
        if (s.p->Truthy()) {
          PLATFORM_TRY(RunList(n.body, f, n.kind == CNode::Kind::kWith ? s.p : dot));
        } else {
          PLATFORM_TRY(RunList(n.alt, f, dot));
        }
        break;
      }
      case CNode::Kind::kRange:
        PLATFORM_TRY(RunRange(n, f, dot));
        break;
      case CNode::Kind::kCall: {
        if (n.callee == nullptr) return Fail(f, n.line, "no such template \"" + n.text + "\"");
        // Without a pipe the slot keeps its default, and the callee runs with nil as dot.
        Slot s;
        if (n.pipe != nullptr) PLATFORM_TRY(EvalPipe(*n.pipe, f, dot, s));
        PLATFORM_TRY(RunVariant(*n.callee, s.p));
        break;
      }
      case CNode::Kind::kEmbed:
        PLATFORM_TRY(Embed());
        break;
    }
  }
  return Ok();
}

// Runs the body once per element with the element as dot. Nil counts as empty, so it reaches the
// else branch like an empty list or map, with dot unchanged.
Status Exec::RunRange(const CNode& n, Frame& f, const Value* dot) {
  Slot s;
  PLATFORM_TRY(EvalPipe(*n.pipe, f, dot, s));
  const Value& r = *s.p;
  const auto& decl = n.pipe->decl;
  // One variable receives the element; two receive the key or index first, then the element.
  auto bind = [&](Value key, const Value* elem) {
    if (decl.size() == 1) {
      Ref(f.vars[decl[0]], elem);
    } else if (decl.size() == 2) {
      Slot& k = f.vars[decl[0]];
      // The key is a temporary, so it moves into the slot itself. It is an index or a reference to
      // the map's own key text, neither of which needs keep_.
      k.v = std::move(key);
      k.p = &k.v;
      Ref(f.vars[decl[1]], elem);
    }
  };
  size_t rounds = 0;
  switch (r.kind()) {
    case Kind::kNil:
      break;
    case Kind::kList: {
      const auto& l = r.list();
      for (size_t i = 0; i < l.size(); ++i) {
        bind(Value(static_cast<int64_t>(i)), &l[i]);
        PLATFORM_TRY(RunList(n.body, f, &l[i]));
      }
      rounds = l.size();
      break;
    }
    case Kind::kMap: {
      for (const auto& [k, e] : r.map()) {
        bind(Value::TextRef(k), &e);
        PLATFORM_TRY(RunList(n.body, f, &e));
      }
      rounds = r.map().size();
      break;
    }
    default:
      return Fail(f, n.line, "range can't iterate over " + std::string(KindName(r)));
  }
  if (rounds == 0) PLATFORM_TRY(RunList(n.alt, f, dot));
  return Ok();
}

// Feeds each command's result to the next one as its last argument. There must be at least one
// command, as the first is read without a check.
Status Exec::EvalPipe(const ast::Pipe& p, Frame& f, const Value* dot, Slot& res) {
  if (p.cmds.size() == 1) return EvalCmd(p.cmds[0], f, dot, nullptr, res, p.line);
  // Two slots take turns, because a command reads the previous result while writing its own: three
  // commands write a, b and a again.
  Slot a, b;
  Slot* prev = nullptr;
  for (size_t i = 0; i < p.cmds.size(); ++i) {
    Slot* dst = i % 2 == 0 ? &a : &b;
    PLATFORM_TRY(EvalCmd(p.cmds[i], f, dot, prev, *dst, p.line));
    prev = dst;
  }
  // Moves the result out of a or b before both go away.
  Ref(res, prev->p);
  return Ok();
}

// Only a function can take arguments or a piped value. Fields after a call apply to its result, so
// they are resolved once Call has filled res.
Status Exec::EvalCmd(const ast::Command& c, Frame& f, const Value* dot, const Slot* piped,
                     Slot& res, int line) {
  const ast::Operand& head = c.args[0];
  if (head.kind == ast::Operand::Kind::kFunc) {
    PLATFORM_TRY(Call(head, std::span(c.args).subspan(1), f, dot, piped, res, line));
    return Fields(head.fields, f, res, line);
  }
  if (c.args.size() > 1 || piped != nullptr)
    return Fail(f, line, "can't give argument to non-function");
  return EvalArg(head, f, dot, res, line);
}

Status Exec::EvalArg(const ast::Operand& op, Frame& f, const Value* dot, Slot& res, int line) {
  using K = ast::Operand::Kind;
  switch (op.kind) {
    case K::kDot:
      Ref(res, dot);
      break;
    case K::kVar:
      Ref(res, f.vars[op.var].p);
      break;
    case K::kLiteral:
      Ref(res, &op.literal);
      // Literals skip the field lookup below.
      return Ok();
    case K::kFunc:
      PLATFORM_TRY(Call(op, {}, f, dot, nullptr, res, line));
      break;
    case K::kPipe:
      PLATFORM_TRY(EvalPipe(*op.pipe, f, dot, res));
      break;
  }
  return Fields(op.fields, f, res, line);
}

// Replaces res step by step with the named field of its current value. Nil ends the walk without
// an error, so .a.b.c is nil when the map has no a, whereas an unknown field of a record is an
// error.
Status Exec::Fields(const std::vector<std::string>& fields, const Frame& f, Slot& res, int line) {
  for (const auto& name : fields) {
    const Value& cur = *res.p;
    switch (cur.kind()) {
      case Kind::kNil:
        return Ok();
      case Kind::kMap: {
        const Value* e = cur.Find(name);
        Ref(res, e != nullptr ? e : &kNil);
        break;
      }
      case Kind::kRecord: {
        const auto& t = cur.record_type();
        int i = t.Find(name);
        if (i < 0)
          return Fail(f, line, "can't evaluate field " + name + " in type " + std::string(t.name));
        // The new value is complete before Set overwrites res, which matters because cur may be
        // the value stored in res itself.
        Set(res, t.get(cur.record(), static_cast<size_t>(i)));
        break;
      }
      default:
        return Fail(f, line,
                    "can't evaluate field " + name + " in type " + std::string(KindName(cur)));
    }
  }
  return Ok();
}

Status Exec::Call(const ast::Operand& fn, std::span<const ast::Operand> args, Frame& f,
                  const Value* dot, const Slot* piped, Slot& res, int line) {
  using B = ast::Builtin;
  // A piped value counts as the last argument in all the forms below.
  size_t n = args.size() + (piped != nullptr ? 1 : 0);
  auto fail = [&](const Error& e) {
    return Fail(f, line, "error calling " + fn.name + ": " + e.text());
  };

  if (fn.builtin == B::kAnd || fn.builtin == B::kOr) {
    if (n == 0) return fail(Error("wrong number of args: want at least 1 got 0"));
    // Short-circuit: the first deciding value, or the last one.
    for (size_t i = 0; i < n; ++i) {
      if (i < args.size()) {
        PLATFORM_TRY(EvalArg(args[i], f, dot, res, line));
      } else {
        Ref(res, piped->p);
      }
      // For "or" the first truthy value stops the loop, for "and" the first falsy one; arguments
      // after it are never evaluated, so their errors and side effects do not occur. If none
      // decides, res still holds the last one.
      if (res.p->Truthy() == (fn.builtin == B::kOr)) break;
    }
    return Ok();
  }
  if (fn.builtin == B::kEmbed) {
    if (n != 0) return fail(Error("wrong number of args: want 0"));
    std::string page;
    std::string* saved = out_;
    out_ = &page;
    Status st = Embed();
    // Put back before the status is checked; otherwise an error would leave out_ pointing at a
    // string that is about to be destroyed.
    out_ = saved;
    PLATFORM_TRY(st);
    // Marked as Html because the page's values were already escaped while it ran.
    Set(res, Value::Html(std::move(page)));
    return Ok();
  }

  if (fn.builtin == B::kUser) {
    // The function takes its arguments side by side; variables and literals are copied
    // there from where they are, without a slot of their own.
    using K = ast::Operand::Kind;
    SmallArray<Value, kInlineArgs> vals(n);
    for (size_t i = 0; i < args.size(); ++i) {
      const ast::Operand& a = args[i];
      if (a.fields.empty() && a.kind == K::kVar) {
        vals[i] = *f.vars[a.var].p;
      } else if (a.fields.empty() && a.kind == K::kLiteral) {
        vals[i] = a.literal;
      } else {
        Slot s;
        PLATFORM_TRY(EvalArg(a, f, dot, s, line));
        vals[i] = *s.p;
      }
    }
    if (piped != nullptr) vals[n - 1] = *piped->p;
    Result<Value> r = funcs_[static_cast<size_t>(fn.func)](std::span<const Value>(vals.data(), n));
    if (!r.ok()) return fail(r.error());
    Set(res, std::move(*r));
    return Ok();
  }

  // The built-in functions read their arguments where they are.
  SmallArray<Slot, kInlineArgs> slots(n);
  for (size_t i = 0; i < args.size(); ++i) PLATFORM_TRY(EvalArg(args[i], f, dot, slots[i], line));
  if (piped != nullptr) Ref(slots[n - 1], piped->p);
  SmallArray<const Value*, kInlineArgs> ptrs(n);
  for (size_t i = 0; i < n; ++i) ptrs[i] = slots[i].p;
  BuiltinOut out;
  // The argument slots must stay alive until the result is stored, since ptrs points into them.
  Status st = CallBuiltin(fn.builtin, std::span<const Value* const>(ptrs.data(), n), &out);
  if (!st.ok()) return fail(st.error());
  if (out.ref != nullptr) {
    // The built-in answered with an existing value; Ref copies it if it owns nothing, so it may
    // lie in one of the local slots.
    Ref(res, out.ref);
  } else {
    Set(res, std::move(out.val));
  }
  return Ok();
}

}  // namespace platform::templates
