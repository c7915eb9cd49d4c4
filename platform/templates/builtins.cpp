/*
 * Runs the plain template functions over argument values. CallBuiltin picks the function, which
 * checks the number and kinds of its arguments, then fills a BuiltinOut or returns an error with
 * the bare reason. Index may answer with ref, a pointer to a value, in place of a new one; the
 * others set val and leave ref as it came. Text and HTML count as one kind for comparing, joining,
 * keys and formats. KindName supplies the words for kinds in the error messages.
 */
#include "platform/templates/builtins.h"

#include "platform/core/ascii.h"
#include "platform/templates/escape.h"
#include "platform/templates/printf.h"

namespace platform::templates {
namespace {

using value::Value;
using Kind = Value::Kind;

bool IsText(const Value& v) { return v.kind() == Kind::kText || v.kind() == Kind::kHtml; }
// Depends on the order of Value::Kind: lists, maps and records must come after kHtml, or Equal
// would take them for comparable.
bool IsBasic(const Value& v) { return v.kind() <= Kind::kHtml; }

Result<bool> Equal(const Value& a, const Value& b) {
  // The message names a if it is at fault, and b otherwise.
  if (!IsBasic(a) || !IsBasic(b))
    return Error("non-comparable type " + std::string(KindName(IsBasic(a) ? b : a)));
  // Stands before the kind check so that a text and an HTML value with the same bytes are equal.
  if (IsText(a) && IsText(b)) return a.text() == b.text();
  // Different kinds are unequal without an error: 1 and "1" give false here, while Compare refuses
  // the same pair.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::kNil:
      return true;
    case Kind::kBool:
      return a.as_bool() == b.as_bool();
    // Just integers are left here, since two texts were settled above.
    default:
      return a.as_int() == b.as_int();
  }
}

// -1, 0 or 1.
Result<int> Compare(const Value& a, const Value& b) {
  if (a.kind() == Kind::kInt && b.kind() == Kind::kInt)
    return a.as_int() < b.as_int() ? -1 : a.as_int() > b.as_int() ? 1 : 0;
  if (IsText(a) && IsText(b)) {
    // compare() promises no more than a sign, so the result is brought down to -1, 0 or 1.
    int c = a.text().compare(b.text());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // Nothing and flags have no order, so even two flags end here.
  return Error("incompatible types for comparison: " + std::string(KindName(a)) + " and " +
               std::string(KindName(b)));
}

Status Arity(std::span<const Value* const> args, size_t want) {
  if (args.size() != want)
    return Error("wrong number of args: want " + std::to_string(want) + " got " +
                 std::to_string(args.size()));
  return Ok();
}

// print's joining: a blank between operands when neither is a text.
void JoinArgs(std::string& out, std::span<const Value* const> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    // The operands 1, 2, "a", 3 become "1 2a3": the blank appears just between the two integers.
    if (i > 0 && !IsText(*args[i]) && !IsText(*args[i - 1])) out.push_back(' ');
    AppendText(out, *args[i]);
  }
}

Status Index(std::span<const Value* const> args, BuiltinOut* out) {
  if (args.empty()) return Error("wrong number of args: want at least 1 got 0");
  // Each further argument is a key applied to what the previous one found. With no keys the result
  // is the first argument itself.
  const Value* cur = args[0];
  Value held;
  for (size_t i = 1; i < args.size(); ++i) {
    const Value& k = *args[i];
    switch (cur->kind()) {
      // Indexing nothing gives nothing, and the keys that remain are not looked at, not even for
      // their kind.
      case Kind::kNil:
        out->ref = nullptr;
        out->val = Value();
        return Ok();
      case Kind::kMap: {
        const Value* e = nullptr;
        if (IsText(k)) {
          e = cur->Find(k.text());
        } else if (k.kind() == Kind::kInt) {
          // Map keys are looked up as text, so the integer 7 finds the entry "7".
          e = cur->Find(std::to_string(k.as_int()));
        } else {
          return Error("cannot index a map with " + std::string(KindName(k)));
        }
        // A missing key is no error; it yields nothing and ends the walk, whatever keys follow.
        if (e == nullptr) {
          out->ref = nullptr;
          out->val = Value();
          return Ok();
        }
        cur = e;
        break;
      }
      case Kind::kList: {
        if (k.kind() != Kind::kInt)
          return Error("cannot index a list with " + std::string(KindName(k)));
        const auto& l = cur->list();
        // A position outside the list gives nothing too: for three items, both 3 and -1 do. The
        // sign is tested before the cast to unsigned.
        if (k.as_int() < 0 || static_cast<uint64_t>(k.as_int()) >= l.size()) {
          out->ref = nullptr;
          out->val = Value();
          return Ok();
        }
        cur = &l[static_cast<size_t>(k.as_int())];
        break;
      }
      case Kind::kRecord: {
        if (!IsText(k)) return Error("cannot index a record with " + std::string(KindName(k)));
        held = cur->Get(k.text());
        cur = &held;
        break;
      }
      default:
        return Error("can't index item of type " + std::string(KindName(*cur)));
    }
  }
  if (cur == &held) {
    out->ref = nullptr;
    out->val = std::move(held);
  } else {
    out->ref = cur;
  }
  return Ok();
}

Status Not(std::span<const Value* const> args, BuiltinOut* out) {
  PLATFORM_TRY(Arity(args, 1));
  out->val = Value(!args[0]->Truthy());
  return Ok();
}

// eq: whether the first argument equals any of the others; ne (want_equal false): whether
// the only two differ.
Status EqualAny(bool want_equal, std::span<const Value* const> args, BuiltinOut* out) {
  if (args.size() < 2)
    return Error("wrong number of args: want at least 2 got " + std::to_string(args.size()));
  // ne takes exactly two arguments, whereas eq accepts more: eq 2 1 2 is true because the last one
  // matches.
  if (!want_equal) PLATFORM_TRY(Arity(args, 2));
  bool any = false;
  // Stops at the first match, so later arguments are not checked: eq 1 1 followed by a list is
  // true, but eq 1 2 followed by a list reaches the list and fails.
  for (size_t i = 1; i < args.size() && !any; ++i) {
    PLATFORM_ASSIGN_OR_RETURN(auto r, Equal(*args[0], *args[i]));
    any = r;
  }
  out->val = Value(want_equal ? any : !any);
  return Ok();
}

// lt, le, gt and ge.
Status Order(ast::Builtin b, std::span<const Value* const> args, BuiltinOut* out) {
  using B = ast::Builtin;
  PLATFORM_TRY(Arity(args, 2));
  PLATFORM_ASSIGN_OR_RETURN(int c, Compare(*args[0], *args[1]));
  // The last branch stands for kGe, so b must be one of the four that CallBuiltin sends here.
  bool v = b == B::kLt ? c < 0 : b == B::kLe ? c <= 0 : b == B::kGt ? c > 0 : c >= 0;
  out->val = Value(v);
  return Ok();
}

Status Len(std::span<const Value* const> args, BuiltinOut* out) {
  PLATFORM_TRY(Arity(args, 1));
  const Value& a = *args[0];
  int64_t n = 0;
  switch (a.kind()) {
    // Nothing has length 0, while a flag, an integer or a record is an error.
    case Kind::kNil:
      break;
    case Kind::kText:
    case Kind::kHtml:
      // Counts bytes, not characters: "é" in UTF-8 has length 2.
      n = static_cast<int64_t>(a.text().size());
      break;
    case Kind::kList:
      n = static_cast<int64_t>(a.list().size());
      break;
    case Kind::kMap:
      n = static_cast<int64_t>(a.map().size());
      break;
    default:
      return Error("len of " + std::string(KindName(a)));
  }
  out->val = Value(n);
  return Ok();
}

Status Print(std::span<const Value* const> args, BuiltinOut* out) {
  std::string s;
  JoinArgs(s, args);
  out->val = Value(std::move(s));
  return Ok();
}

Status Printf(std::span<const Value* const> args, BuiltinOut* out) {
  if (args.empty()) return Error("wrong number of args: want at least 1 got 0");
  // An HTML value passes as a format too, but the result is built from a plain string in either
  // case.
  if (!IsText(*args[0])) return Error("printf's format must be a text");
  std::string s;
  PLATFORM_TRY(Format(s, args[0]->text(), args.subspan(1)));
  out->val = Value(std::move(s));
  return Ok();
}

// The joined arguments with every byte but letters, digits and "-._~" percent-encoded.
Status Urlquery(std::span<const Value* const> args, BuiltinOut* out) {
  std::string s, q;
  // Joining comes first, so the blank put between two integers is encoded as well: 1 and 2 give
  // "1%202".
  JoinArgs(s, args);
  // Read as unsigned so that bytes from 128 up give a table index of 0 to 15 after the shift; a
  // signed char could give a negative one.
  for (unsigned char c : s) {
    if (ascii::IsAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
      q.push_back(static_cast<char>(c));
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      q.push_back('%');
      // The high half comes first: "/" is 0x2F and becomes "%2F".
      q.push_back(kHex[c >> 4]);
      q.push_back(kHex[c & 15]);
    }
  }
  out->val = Value(std::move(q));
  return Ok();
}

}  // namespace

std::string_view KindName(const Value& v) {
  switch (v.kind()) {
    case Kind::kNil:
      return "nothing";
    case Kind::kBool:
      return "flag";
    case Kind::kInt:
      return "integer";
    case Kind::kText:
      return "text";
    case Kind::kHtml:
      return "HTML";
    case Kind::kList:
      return "list";
    case Kind::kMap:
      return "map";
    case Kind::kRecord:
      // A record is named by its own type, so messages show that name and no general word.
      return v.record_type().name;
  }
  return "";
}

Status CallBuiltin(ast::Builtin b, std::span<const Value* const> args, BuiltinOut* out) {
  using B = ast::Builtin;
  switch (b) {
    case B::kNot:
      return Not(args, out);
    case B::kEq:
    case B::kNe:
      // Both share one function; the flag is true for eq and makes ne return the opposite answer.
      return EqualAny(b == B::kEq, args, out);
    case B::kLt:
    case B::kLe:
    case B::kGt:
    case B::kGe:
      return Order(b, args, out);
    case B::kLen:
      return Len(args, out);
    case B::kIndex:
      return Index(args, out);
    case B::kPrint:
      return Print(args, out);
    case B::kPrintf:
      return Printf(args, out);
    case B::kUrlquery:
      return Urlquery(args, out);
    // and, or, embed and user functions have no case above, so calling them through here is an
    // error.
    default:
      return Error("not a plain function");
  }
}

}  // namespace platform::templates
