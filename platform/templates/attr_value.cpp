#include "platform/templates/attr_value.h"

#include <array>

#include "platform/core/ascii.h"

namespace platform::templates {
namespace {

bool IsSchemeByte(char ch) { return ascii::IsAlnum(ch) || ch == '+' || ch == '-' || ch == '.'; }

// One URL byte; srcset's separators are handled by the caller.
void UrlStep(HtmlContext& c, char ch) {
  switch (c.url) {
    case UrlPart::kStart:
      if (ascii::IsControlOrSpace(ch)) return;
      c.url = ascii::IsAlpha(ch) ? UrlPart::kScheme : UrlPart::kPath;
      break;
    case UrlPart::kScheme:
      if (IsSchemeByte(ch)) return;
      c.url = UrlPart::kPath;
      break;
    case UrlPart::kAfterValue:
      if (ch == ':') {
        c.state = State::kError;
        c.problem = Problem::kSchemeFromValue;
        return;
      }
      if (IsSchemeByte(ch)) return;
      c.url = UrlPart::kPath;
      break;
    default:
      break;
  }
  if (c.url == UrlPart::kPath && (ch == '?' || ch == '#')) c.url = UrlPart::kQuery;
}

}  // namespace

HtmlContext AdvanceUrl(HtmlContext c, std::string_view s) {
  for (char ch : s) {
    if (c.url == UrlPart::kQuery) break;
    UrlStep(c, ch);
    if (c.state == State::kError) break;
  }
  return c;
}

HtmlContext AdvanceSrcset(HtmlContext c, std::string_view s) {
  for (char ch : s) {
    if (ch == ',') {
      c.url = UrlPart::kStart;
    } else if (c.url == UrlPart::kDescriptor) {
      continue;
    } else if (ascii::IsHtmlSpace(ch) && c.url != UrlPart::kStart) {
      c.url = UrlPart::kDescriptor;
    } else {
      UrlStep(c, ch);
      if (c.state == State::kError) break;
    }
  }
  return c;
}

HtmlContext AdvanceSrcdoc(HtmlContext c, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    switch (c.inner) {
      case Inner::kText:
        if (ch == '<') {
          size_t e = i + 1;
          while (e < s.size() && ascii::IsAlnum(s[e])) ++e;
          std::string_view name = s.substr(i + 1, e - i - 1);
          bool raw =
              ascii::EqualsIgnoreCase(name, "script") || ascii::EqualsIgnoreCase(name, "style");
          c.inner = raw ? Inner::kRawTag : Inner::kTag;
          i = e - 1;
        }
        break;
      case Inner::kTag:
      case Inner::kRawTag:
        if (ch == '"' || ch == '\'') {
          bool raw = c.inner == Inner::kRawTag;
          c.inner = ch == '"' ? (raw ? Inner::kRawTagDq : Inner::kTagDq)
                              : (raw ? Inner::kRawTagSq : Inner::kTagSq);
        } else if (ch == '>') {
          c.inner = c.inner == Inner::kRawTag ? Inner::kRaw : Inner::kText;
        }
        break;
      case Inner::kTagDq:
      case Inner::kTagSq:
        if (ch == (c.inner == Inner::kTagDq ? '"' : '\'')) c.inner = Inner::kTag;
        break;
      case Inner::kRawTagDq:
      case Inner::kRawTagSq:
        if (ch == (c.inner == Inner::kRawTagDq ? '"' : '\'')) c.inner = Inner::kRawTag;
        break;
      case Inner::kRaw:
        if (ch == '<' && i + 1 < s.size() && s[i + 1] == '/') c.inner = Inner::kTag;
        break;
    }
  }
  return c;
}

bool IsDataScriptType(std::string_view type) {
  while (!type.empty() && ascii::IsHtmlSpace(type.front())) type.remove_prefix(1);
  while (!type.empty() && ascii::IsHtmlSpace(type.back())) type.remove_suffix(1);
  static constexpr std::array<std::string_view, 20> kScriptTypes = {
      "",
      "module",
      "text/javascript",
      "application/javascript",
      "text/ecmascript",
      "application/ecmascript",
      "application/x-javascript",
      "application/x-ecmascript",
      "text/x-javascript",
      "text/x-ecmascript",
      "text/jscript",
      "text/livescript",
      "text/javascript1.0",
      "text/javascript1.1",
      "text/javascript1.2",
      "text/javascript1.3",
      "text/javascript1.4",
      "text/javascript1.5",
      "application/json",
      "application/ld+json",
  };
  for (auto t : kScriptTypes)
    if (ascii::EqualsIgnoreCase(type, t)) return false;
  return !ascii::EqualsIgnoreCase(type, "importmap") &&
         !ascii::EqualsIgnoreCase(type, "speculationrules");
}

}  // namespace platform::templates
