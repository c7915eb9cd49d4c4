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

}  // namespace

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
          // The integer as a UTF-8 character; what no character is (a surrogate, a
          // negative number, past U+10FFFF) prints as U+FFFD.
          const int64_t n = a.as_int();
          utf8::Append(body, n < 0 || n > 0x10FFFF ? utf8::kReplacement : static_cast<char32_t>(n));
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
          while (cut > 0 && utf8::IsContinuation(static_cast<unsigned char>(body[cut]))) --cut;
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

}  // namespace platform::templates
