#include "platform/templates/printf.h"

#include <charconv>

#include "platform/core/ascii.h"
#include "platform/core/utf8.h"
#include "platform/templates/builtins.h"
#include "platform/templates/escape.h"

namespace platform::templates {
namespace {

using value::Value;
using Kind = Value::Kind;

bool IsText(const Value& v) { return v.kind() == Kind::kText || v.kind() == Kind::kHtml; }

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

// One conversion: "%", its flags, width and precision, and its verb.
struct Spec {
  bool left = false;  // "-": pad on the right
  bool zero = false;  // "0": pad numbers with zeros after their sign
  bool plus = false;  // "+": a sign on positive integers too
  size_t width = 0;
  size_t prec = std::string_view::npos;  // none
  char verb = 0;
};

// Reads the conversion whose flags begin at f[i], just after its "%", leaving i at its verb;
// false when f ends before the verb.
bool ReadSpec(std::string_view f, size_t& i, Spec* spec) {
  for (; i < f.size(); ++i) {
    if (f[i] == '-') {
      spec->left = true;
    } else if (f[i] == '0') {
      spec->zero = true;
    } else if (f[i] == '+') {
      spec->plus = true;
    } else {
      break;
    }
  }
  while (i < f.size() && ascii::IsDigit(f[i]) && spec->width < 10000)
    spec->width = spec->width * 10 + (f[i++] - '0');
  if (i < f.size() && f[i] == '.') {
    spec->prec = 0;
    ++i;
    while (i < f.size() && ascii::IsDigit(f[i]) && spec->prec < 10000)
      spec->prec = spec->prec * 10 + (f[i++] - '0');
  }
  if (i >= f.size()) return false;
  spec->verb = f[i];
  return true;
}

// %d, %x, %X and %c of an integer.
Status IntBody(const Spec& spec, const Value& a, std::string& body) {
  if (a.kind() != Kind::kInt)
    return Error(std::string("%") + spec.verb + " of " + std::string(KindName(a)));
  if (spec.verb == 'c') {
    // The integer as a UTF-8 character; what no character is (a surrogate, a
    // negative number, past U+10FFFF) prints as U+FFFD.
    const int64_t n = a.as_int();
    utf8::Append(body, n < 0 || n > 0x10FFFF ? utf8::kReplacement : static_cast<char32_t>(n));
    return Ok();
  }
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, a.as_int(), spec.verb == 'd' ? 10 : 16);
  if (spec.plus && a.as_int() >= 0) body.push_back('+');
  body.append(buf, r.ptr);
  if (spec.verb == 'X')
    for (auto& ch : body) ch = ascii::ToUpper(ch);
  return Ok();
}

// %s and %v: the value as text, a text cut to the precision.
void TextBody(const Spec& spec, const Value& a, std::string& body) {
  AppendText(body, a);
  if (spec.prec != std::string_view::npos && IsText(a) && body.size() > spec.prec) {
    // Cut at a character boundary.
    size_t cut = spec.prec;
    while (cut > 0 && utf8::IsContinuation(static_cast<unsigned char>(body[cut]))) --cut;
    body.resize(cut);
  }
}

// Appends argument a as the conversion spec says, padded to its width; an unknown verb
// appends "%!verb(kind)".
Status Convert(std::string& out, const Spec& spec, const Value& a) {
  std::string body;
  switch (spec.verb) {
    case 'd':
    case 'x':
    case 'X':
    case 'c':
      PLATFORM_TRY(IntBody(spec, a, body));
      break;
    case 't':
      if (a.kind() != Kind::kBool) return Error("%t of " + std::string(KindName(a)));
      AppendText(body, a);
      break;
    case 's':
    case 'v':
      TextBody(spec, a, body);
      break;
    case 'q': {
      std::string t;
      AppendText(t, a);
      Quote(body, t);
      break;
    }
    default:
      out.append("%!").push_back(spec.verb);
      out.append("(").append(KindName(a)).append(")");
      return Ok();
  }
  const bool numeric = spec.verb != 's' && spec.verb != 'q' && spec.verb != 'v';
  Pad(out, body, spec.width, spec.left, spec.zero && !spec.left && numeric);
  return Ok();
}

// The arguments no conversion took: "%!(EXTRA a b)".
void AppendExtra(std::string& out, std::span<const Value* const> extra) {
  if (extra.empty()) return;
  out.append("%!(EXTRA");
  for (const Value* a : extra) {
    out.push_back(' ');
    AppendText(out, *a);
  }
  out.push_back(')');
}

}  // namespace

Status Format(std::string& out, std::string_view f, std::span<const Value* const> args) {
  size_t next = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      out.push_back(f[i]);
      continue;
    }
    Spec spec;
    if (!ReadSpec(f, ++i, &spec)) {
      out.append("%!(NOVERB)");
      break;
    }
    if (spec.verb == '%') {
      out.push_back('%');
      continue;
    }
    if (next >= args.size()) {
      out.append("%!").push_back(spec.verb);
      out.append("(MISSING)");
      continue;
    }
    PLATFORM_TRY(Convert(out, spec, *args[next++]));
  }
  AppendExtra(out, args.subspan(next));
  return Ok();
}

}  // namespace platform::templates
