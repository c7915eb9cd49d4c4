#include "platform/templates/html_context.h"

#include <array>

#include "platform/core/ascii.h"

namespace platform::templates {
namespace {

bool InValue(const HtmlContext& c) { return c.delim != Delim::kNone || c.state == State::kAttr; }

bool BetweenAttributes(const HtmlContext& c) {
  return (c.state == State::kTag || c.state == State::kTagName || c.state == State::kAttrName ||
          c.state == State::kAfterName) &&
         c.attr == Attr::kNone;
}

bool UrlStartish(UrlPart u) {
  return u == UrlPart::kStart || u == UrlPart::kScheme || u == UrlPart::kAfterValue;
}

std::string_view ProblemText(Problem p) {
  switch (p) {
    case Problem::kNone:
      return "";
    case Problem::kNestedTemplateLiteral:
      return "a template literal inside a ${...} of another";
    case Problem::kAmbiguousSlash:
      return "a / where branches disagree on whether it starts a regular expression";
    case Problem::kDeepBraces:
      return "too many { inside a ${...}";
    case Problem::kForeignRawText:
      return "<script> or <style> inside SVG or MathML";
    case Problem::kCommentInScript:
      return "<!-- inside a script";
    case Problem::kSchemeFromValue:
      return "a URL scheme ending after a value (\":\" right after {{...}})";
    case Problem::kNameFromValue:
      return "an attribute name that goes on after a value or a branch";
    case Problem::kHttpEquivAfterContent:
      return "http-equiv after a content printed from a value";
    case Problem::kSplitReference:
      return "a character reference split by an action";
  }
  return "";
}

}  // namespace

Attr AttrKindOf(std::string_view name, Element e) {
  std::string n = ascii::ToLower(name);
  if (auto colon = n.find(':'); colon != std::string::npos) {
    if (n.compare(0, colon, "xmlns") == 0) return Attr::kUrl;
    n = n.substr(colon + 1);  // xlink:href and the like
  }
  if (e == Element::kMeta && n == "content") return Attr::kMetaContent;
  if (e == Element::kScript && n == "type") return Attr::kScriptType;
  if (n.starts_with("data-")) n = n.substr(5);
  if (n.size() > 2 && n.starts_with("on")) return Attr::kScript;
  if (n == "style") return Attr::kStyle;
  if (n == "srcset" || n == "imagesrcset") return Attr::kSrcset;
  if (n == "srcdoc") return Attr::kSrcdoc;
  static constexpr std::array<std::string_view, 15> kUrlAttrs = {
      "href", "src",      "action",   "formaction", "cite",   "poster", "background", "codebase",
      "data", "longdesc", "manifest", "profile",    "usemap", "icon",   "ping"};
  for (auto a : kUrlAttrs)
    if (n == a) return Attr::kUrl;
  if (n.find("url") != std::string::npos || n.find("uri") != std::string::npos) return Attr::kUrl;
  return Attr::kNone;
}

std::string_view Refusal(const HtmlContext& c) {
  switch (c.state) {
    case State::kTagOpen:
    case State::kEndTagOpen:
    case State::kTagName:
      return "a value in a tag name";
    case State::kAttrName:
      return "a value that goes on an attribute name";
    case State::kError:
      return ProblemText(c.problem);
    default:
      break;
  }
  if ((c.flags & kNameFromValue) != 0 && BetweenAttributes(c))
    return "a value that goes on an attribute name";
  if ((c.flags & kEndTagPending) != 0) return "a value that could complete an end tag";
  if (c.state == State::kRcdata && (c.flags & kLtPending) != 0)
    return "a value right after < in element text";
  if (!InValue(c)) return "";
  if ((c.flags & kAmpPending) != 0) return "a value that could complete a character reference";
  if (c.attr == Attr::kScriptType) return "a value in the type of <script>";
  if (c.element == Element::kBase && c.attr == Attr::kUrl) return "a value in the URL of <base>";
  if (c.element == Element::kScript && c.attr == Attr::kUrl && c.url != UrlPart::kQuery)
    return "a value in the URL of <script src> before its query";
  if (c.attr == Attr::kMetaContent && (c.flags & kMetaHttpEquiv) != 0)
    return "a value in the content of <meta http-equiv>";
  if (c.attr == Attr::kSrcdoc && c.inner != Inner::kText)
    return "a value inside a tag or a script of a srcdoc document";
  return "";
}

HtmlContext AfterValue(HtmlContext c) {
  if (c.state == State::kBeforeValue) {
    // An unquoted value begins with the value printed.
    c.delim = Delim::kSpace;
    c.state = c.attr == Attr::kScript  ? State::kJs
              : c.attr == Attr::kStyle ? State::kCss
                                       : State::kAttr;
    c.slash = JsSlash::kRegexp;
    if (c.attr == Attr::kUrl || c.attr == Attr::kSrcset) c.url = UrlPart::kStart;
  }
  switch (c.state) {
    case State::kTag:
    case State::kAfterName:
      c.state = State::kAfterName;
      c.attr = Attr::kNone;
      c.flags |= kNameFromValue;
      return c;
    case State::kJs:
      c.slash = JsSlash::kDiv;
      c.after_keyword = false;
      c.flags &= ~kLtPending;
      return c;
    default:
      break;
  }
  c.flags &= ~kLtPending;
  if (InValue(c)) {
    if (UrlStartish(c.url)) c.url = UrlPart::kAfterValue;
    if (c.attr == Attr::kMetaContent) c.flags |= kMetaContentSet;
  }
  return c;
}

bool Join(HtmlContext a, HtmlContext b, HtmlContext* joined) {
  if (a == b) {
    *joined = a;
    return true;
  }
  if (BetweenAttributes(a) && BetweenAttributes(b) && a.element == b.element &&
      a.foreign == b.foreign && (a.flags & kDataScript) == (b.flags & kDataScript)) {
    // Between attributes, as after <option{{if .on}} selected{{end}}. A name one branch
    // left open must not be continued by what follows.
    *joined = a;
    joined->state = State::kTag;
    joined->flags = a.flags | b.flags;
    if (a.state != State::kTag || b.state != State::kTag) joined->flags |= kNameFromValue;
    return true;
  }
  HtmlContext a2 = a, b2 = b;
  a2.url = b2.url = UrlPart::kNone;
  if (a2 == b2 && a.url != UrlPart::kNone && b.url != UrlPart::kNone) {
    // Different places in one URL: the strictest escaping serves both.
    *joined = a;
    joined->url = UrlStartish(a.url) || UrlStartish(b.url) ? UrlPart::kAfterValue : UrlPart::kQuery;
    return true;
  }
  a2 = a, b2 = b;
  a2.slash = b2.slash = JsSlash::kRegexp;
  if (a2 == b2 && IsJs(a.state)) {
    // A value fits either; a "/" that follows would be ambiguous.
    *joined = a;
    joined->slash = JsSlash::kUnknown;
    return true;
  }
  return false;
}

uint64_t HtmlContext::Key() const {
  auto u = [](auto x) { return static_cast<uint64_t>(x); };
  // 5 + 2 + 3 + 3 + 4 + 2 + 1 + 8 + 8 + 3 + 4 + 4 + 4 + 8 + 1 = 60 bits.
  return u(state) | u(delim) << 5 | u(attr) << 7 | u(url) << 10 | u(element) << 13 |
         u(slash) << 17 | u(substitution) << 19 | u(braces) << 20 | u(flags) << 28 |
         u(inner) << 36 | u(foreign) << 39 | u(problem) << 43 | u(parens) << 47 |
         u(paren_keywords) << 51 | u(after_keyword) << 59;
}

std::string HtmlContext::Describe() const {
  static constexpr std::string_view kStates[] = {"HTML text",
                                                 "a tag",
                                                 "a tag",
                                                 "a tag name",
                                                 "a tag",
                                                 "an attribute name",
                                                 "a tag after an attribute name",
                                                 "a tag after =",
                                                 "an attribute value",
                                                 "element text",
                                                 "script",
                                                 "a script string",
                                                 "a script string",
                                                 "a script template literal",
                                                 "a script regular expression",
                                                 "a script comment",
                                                 "a script comment",
                                                 "a data script",
                                                 "style",
                                                 "an HTML comment",
                                                 "an error"};
  if (state == State::kError) return std::string(ProblemText(problem));
  std::string s(kStates[static_cast<size_t>(state)]);
  static constexpr std::string_view kElements[] = {"",     "script", "style", "title", "textarea",
                                                   "meta", "base",   "svg",   "svg"};
  if (element != Element::kNone) {
    s += " of <";
    s += kElements[static_cast<size_t>(element)];
    s += ">";
  }
  if (delim != Delim::kNone && state != State::kAttr) s += " in an attribute value";
  if (url == UrlPart::kQuery) {
    s += " (URL query)";
  } else if (url != UrlPart::kNone) {
    s += " (URL)";
  }
  if (foreign != 0) s += " in SVG or MathML";
  return s;
}

}  // namespace platform::templates
