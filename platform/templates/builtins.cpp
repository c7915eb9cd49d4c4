#include "platform/templates/builtins.h"

#include <charconv>

#include "platform/core/ascii.h"
#include "platform/templates/escape.h"

namespace platform::templates {
namespace {

using value::Value;
using Kind = Value::Kind;

bool IsText(const Value& v) { return v.kind() == Kind::kText || v.kind() == Kind::kHtml; }
bool IsBasic(const Value& v) { return v.kind() <= Kind::kHtml; }

Result<bool> Equal(const Value& a, const Value& b) {
  if (!IsBasic(a) || !IsBasic(b))
    return Error("non-comparable type " + std::string(KindName(IsBasic(a) ? b : a)));
  if (IsText(a) && IsText(b)) return a.text() == b.text();
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::kNil:
      return true;
    case Kind::kBool:
      return a.as_bool() == b.as_bool();
    default:
      return a.as_int() == b.as_int();
  }
}

// -1, 0 or 1.
Result<int> Compare(const Value& a, const Value& b) {
  if (a.kind() == Kind::kInt && b.kind() == Kind::kInt)
    return a.as_int() < b.as_int() ? -1 : a.as_int() > b.as_int() ? 1 : 0;
  if (IsText(a) && IsText(b)) {
    int c = a.text().compare(b.text());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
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
    if (i > 0 && !IsText(*args[i]) && !IsText(*args[i - 1])) out.push_back(' ');
    AppendText(out, *args[i]);
  }
}

Status Index(std::span<const Value* const> args, BuiltinOut* out) {
  if (args.empty()) return Error("wrong number of args: want at least 1 got 0");
  const Value* cur = args[0];
  Value held;
  for (size_t i = 1; i < args.size(); ++i) {
    const Value& k = *args[i];
    switch (cur->kind()) {
      case Kind::kNil:
        out->ref = nullptr;
        out->val = Value();
        return Ok();
      case Kind::kMap: {
        const Value* e = nullptr;
        if (IsText(k)) {
          e = cur->Find(k.text());
        } else if (k.kind() == Kind::kInt) {
          e = cur->Find(std::to_string(k.as_int()));
        } else {
          return Error("cannot index a map with " + std::string(KindName(k)));
        }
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

void Pad(std::string& out, std::string_view body, size_t width, bool left, bool zero) {
  if (body.size() >= width) {
    out.append(body);
    return;
  }
  size_t fill = width - body.size();
  if (left) {
    out.append(body);
    out.append(fill, ' ');
  } else if (zero) {
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
      out.push_back(body[0]);
      body.remove_prefix(1);
    }
    out.append(fill, '0');
    out.append(body);
  } else {
    out.append(fill, ' ');
    out.append(body);
  }
}

void Quote(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char c : s) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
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
      return v.record_type().name;
  }
  return "";
}

Status Format(std::string& out, std::string_view f, std::span<const Value* const> args) {
  size_t next = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      out.push_back(f[i]);
      continue;
    }
    if (++i >= f.size()) {
      out.append("%!(NOVERB)");
      break;
    }
    bool left = false, zero = false, plus = false;
    for (; i < f.size(); ++i) {
      if (f[i] == '-') {
        left = true;
      } else if (f[i] == '0') {
        zero = true;
      } else if (f[i] == '+') {
        plus = true;
      } else {
        break;
      }
    }
    size_t width = 0, prec = std::string_view::npos;
    while (i < f.size() && ascii::IsDigit(f[i]) && width < 10000)
      width = width * 10 + (f[i++] - '0');
    if (i < f.size() && f[i] == '.') {
      prec = 0;
      ++i;
      while (i < f.size() && ascii::IsDigit(f[i]) && prec < 10000)
        prec = prec * 10 + (f[i++] - '0');
    }
    if (i >= f.size()) {
      out.append("%!(NOVERB)");
      break;
    }
    char verb = f[i];
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    if (next >= args.size()) {
      out.append("%!").push_back(verb);
      out.append("(MISSING)");
      continue;
    }
    const Value& a = *args[next++];
    std::string body;
    switch (verb) {
      case 'd':
      case 'x':
      case 'X':
      case 'c': {
        if (a.kind() != Kind::kInt)
          return Error(std::string("%") + verb + " of " + std::string(KindName(a)));
        if (verb == 'c') {
          // The integer as a UTF-8 character.
          auto cp = static_cast<uint32_t>(a.as_int());
          if (cp < 0x80) {
            body.push_back(static_cast<char>(cp));
          } else if (cp < 0x800) {
            body.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            body.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
          } else if (cp < 0x10000) {
            body.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            body.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            body.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
          } else {
            body = "\xEF\xBF\xBD";
          }
          break;
        }
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, a.as_int(), verb == 'd' ? 10 : 16);
        if (plus && a.as_int() >= 0) body.push_back('+');
        body.append(buf, r.ptr);
        if (verb == 'X')
          for (auto& ch : body) ch = ascii::ToUpper(ch);
        break;
      }
      case 't':
        if (a.kind() != Kind::kBool) return Error("%t of " + std::string(KindName(a)));
        AppendText(body, a);
        break;
      case 's':
      case 'v':
        AppendText(body, a);
        if (prec != std::string_view::npos && IsText(a) && body.size() > prec) {
          // Cut at a character boundary.
          size_t cut = prec;
          while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
          body.resize(cut);
        }
        break;
      case 'q': {
        std::string t;
        AppendText(t, a);
        Quote(body, t);
        break;
      }
      default:
        out.append("%!").push_back(verb);
        out.append("(").append(KindName(a)).append(")");
        continue;
    }
    Pad(out, body, width, left, zero && !left && verb != 's' && verb != 'q' && verb != 'v');
  }
  if (next < args.size()) {
    out.append("%!(EXTRA");
    for (; next < args.size(); ++next) {
      out.push_back(' ');
      AppendText(out, *args[next]);
    }
    out.push_back(')');
  }
  return Ok();
}

Status CallBuiltin(ast::Builtin b, std::span<const Value* const> args, BuiltinOut* out) {
  using B = ast::Builtin;
  switch (b) {
    case B::kNot:
      PLATFORM_TRY(Arity(args, 1));
      out->val = Value(!args[0]->Truthy());
      return Ok();
    case B::kEq:
    case B::kNe: {
      if (args.size() < 2)
        return Error("wrong number of args: want at least 2 got " + std::to_string(args.size()));
      if (b == B::kNe) PLATFORM_TRY(Arity(args, 2));
      bool any = false;
      for (size_t i = 1; i < args.size() && !any; ++i) {
        auto r = Equal(*args[0], *args[i]);
        if (!r.ok()) return r.error();
        any = *r;
      }
      out->val = Value(b == B::kEq ? any : !any);
      return Ok();
    }
    case B::kLt:
    case B::kLe:
    case B::kGt:
    case B::kGe: {
      PLATFORM_TRY(Arity(args, 2));
      auto r = Compare(*args[0], *args[1]);
      if (!r.ok()) return r.error();
      int c = *r;
      bool v = b == B::kLt ? c < 0 : b == B::kLe ? c <= 0 : b == B::kGt ? c > 0 : c >= 0;
      out->val = Value(v);
      return Ok();
    }
    case B::kLen: {
      PLATFORM_TRY(Arity(args, 1));
      const Value& a = *args[0];
      int64_t n = 0;
      switch (a.kind()) {
        case Kind::kNil:
          break;
        case Kind::kText:
        case Kind::kHtml:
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
    case B::kIndex:
      return Index(args, out);
    case B::kPrint: {
      std::string s;
      JoinArgs(s, args);
      out->val = Value(std::move(s));
      return Ok();
    }
    case B::kPrintf: {
      if (args.empty()) return Error("wrong number of args: want at least 1 got 0");
      if (!IsText(*args[0])) return Error("printf's format must be a text");
      std::string s;
      PLATFORM_TRY(Format(s, args[0]->text(), args.subspan(1)));
      out->val = Value(std::move(s));
      return Ok();
    }
    case B::kUrlquery: {
      std::string s, q;
      JoinArgs(s, args);
      for (unsigned char c : s) {
        if (ascii::IsAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
          q.push_back(static_cast<char>(c));
        } else {
          static constexpr char kHex[] = "0123456789ABCDEF";
          q.push_back('%');
          q.push_back(kHex[c >> 4]);
          q.push_back(kHex[c & 15]);
        }
      }
      out->val = Value(std::move(q));
      return Ok();
    }
    default:
      return Error("not a plain function");
  }
}

}  // namespace platform::templates
