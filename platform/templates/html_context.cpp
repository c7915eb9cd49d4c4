#include "platform/templates/html_context.h"

#include <array>

namespace platform::templates {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

Element ElementOf(std::string_view name) {
  if (EqualFold(name, "script")) return Element::kScript;
  if (EqualFold(name, "style")) return Element::kStyle;
  if (EqualFold(name, "title")) return Element::kTitle;
  if (EqualFold(name, "textarea")) return Element::kTextarea;
  return Element::kNone;
}

std::string_view ElementName(Element e) {
  switch (e) {
    case Element::kScript:
      return "script";
    case Element::kStyle:
      return "style";
    case Element::kTitle:
      return "title";
    case Element::kTextarea:
      return "textarea";
    case Element::kNone:
      break;
  }
  return "";
}

// The position of "</name" (any letter case) in s from `from`, or npos.
size_t FindEndTag(std::string_view s, size_t from, std::string_view name) {
  for (size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 1)) {
    if (EqualFold(s.substr(i + 2, name.size()), name)) {
      size_t after = i + 2 + name.size();
      if (after >= s.size() || IsSpace(s[after]) || s[after] == '>' || s[after] == '/') return i;
    }
  }
  return std::string_view::npos;
}

HtmlContext AfterTagClose(HtmlContext c) {
  HtmlContext r;
  switch (c.element) {
    case Element::kScript:
      r.state = State::kJs;
      break;
    case Element::kStyle:
      r.state = State::kCss;
      break;
    case Element::kTitle:
    case Element::kTextarea:
      r.state = State::kRcdata;
      break;
    case Element::kNone:
      return r;
  }
  r.element = c.element;
  return r;
}

HtmlContext EnterValue(HtmlContext c, Delim d) {
  c.delim = d;
  switch (c.attr) {
    case Attr::kScript:
      c.state = State::kJs;
      break;
    case Attr::kStyle:
      c.state = State::kCss;
      break;
    case Attr::kUrl:
      c.state = State::kAttr;
      c.url = UrlPart::kStart;
      break;
    case Attr::kNone:
      c.state = State::kAttr;
      break;
  }
  return c;
}

HtmlContext LeaveValue(HtmlContext c) {
  c.state = State::kTag;
  c.delim = Delim::kNone;
  c.attr = Attr::kNone;
  c.url = UrlPart::kNone;
  return c;
}

bool IsJs(State s) { return s >= State::kJs && s <= State::kJsBlockCmt; }

// Runs script text through the script lexer's states.
State AdvanceJs(State st, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char ch = s[i];
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    switch (st) {
      case State::kJs:
        if (ch == '"') {
          st = State::kJsDq;
        } else if (ch == '\'') {
          st = State::kJsSq;
        } else if (ch == '`') {
          st = State::kJsTmpl;
        } else if (ch == '/' && next == '/') {
          st = State::kJsLineCmt;
          ++i;
        } else if (ch == '/' && next == '*') {
          st = State::kJsBlockCmt;
          ++i;
        }
        break;
      case State::kJsDq:
      case State::kJsSq:
      case State::kJsTmpl: {
        char quote = st == State::kJsDq ? '"' : st == State::kJsSq ? '\'' : '`';
        if (ch == '\\') {
          ++i;
        } else if (ch == quote) {
          st = State::kJs;
        } else if ((ch == '\n' || ch == '\r') && st != State::kJsTmpl) {
          st = State::kJs;  // an unterminated literal ends with its line
        }
        break;
      }
      case State::kJsLineCmt:
        if (ch == '\n' || ch == '\r') st = State::kJs;
        break;
      case State::kJsBlockCmt:
        if (ch == '*' && next == '/') {
          st = State::kJs;
          ++i;
        }
        break;
      default:
        break;
    }
  }
  return st;
}

// Runs the content of an attribute value (no delimiter in it).
HtmlContext AdvanceValue(HtmlContext c, std::string_view s) {
  if (s.empty()) return c;
  if (IsJs(c.state)) {
    c.state = AdvanceJs(c.state, s);
  } else if (c.attr == Attr::kUrl) {
    if (s.find_first_of("?#") != std::string_view::npos) {
      c.url = UrlPart::kQuery;
    } else if (c.url == UrlPart::kStart) {
      c.url = UrlPart::kPath;
    }
  }
  return c;
}

bool InValue(const HtmlContext& c) {
  return c.delim != Delim::kNone &&
         (c.state == State::kAttr || c.state == State::kCss || IsJs(c.state));
}

}  // namespace

Attr AttrKindOf(std::string_view name) {
  std::string n;
  for (char ch : name) n.push_back(Lower(ch));
  if (auto colon = n.find(':'); colon != std::string::npos) {
    if (n.compare(0, colon, "xmlns") == 0) return Attr::kUrl;
    n = n.substr(colon + 1);  // xlink:href and the like
  }
  if (n.starts_with("data-")) n = n.substr(5);
  if (n.size() > 2 && n.starts_with("on")) return Attr::kScript;
  if (n == "style") return Attr::kStyle;
  static constexpr std::array<std::string_view, 16> kUrlAttrs = {
      "href", "src",      "action",   "formaction", "cite",   "poster", "background", "codebase",
      "data", "longdesc", "manifest", "profile",    "usemap", "icon",   "ping",       "srcset"};
  for (auto a : kUrlAttrs)
    if (n == a) return Attr::kUrl;
  if (n.find("url") != std::string::npos || n.find("uri") != std::string::npos) return Attr::kUrl;
  return Attr::kNone;
}

HtmlContext AdvanceText(HtmlContext c, std::string_view s, std::string* out) {
  const size_t n = s.size();
  size_t i = 0;
  auto emit = [&](size_t from, size_t to) {
    if (out != nullptr && to > from) out->append(s.substr(from, to - from));
  };
  while (i < n) {
    if (InValue(c)) {
      size_t end = c.delim == Delim::kDouble   ? s.find('"', i)
                   : c.delim == Delim::kSingle ? s.find('\'', i)
                                               : s.find_first_of(" \t\n\r\f>", i);
      size_t stop = end == std::string_view::npos ? n : end;
      c = AdvanceValue(c, s.substr(i, stop - i));
      emit(i, stop);
      i = stop;
      if (end == std::string_view::npos) break;
      if (c.delim != Delim::kSpace) {
        emit(i, i + 1);
        ++i;
      }
      c = LeaveValue(c);
      continue;
    }
    switch (c.state) {
      case State::kText: {
        size_t j = s.find('<', i);
        if (j == std::string_view::npos) {
          emit(i, n);
          i = n;
          break;
        }
        emit(i, j);
        if (s.substr(j, 4) == "<!--") {
          c.state = State::kHtmlCmt;
          i = j + 4;
          break;
        }
        size_t k = j + 1;
        bool end_tag = k < n && s[k] == '/';
        if (end_tag) ++k;
        if (k < n && IsAlpha(s[k])) {
          size_t e = k;
          while (e < n && !IsSpace(s[e]) && s[e] != '>' && s[e] != '/') ++e;
          c.state = State::kTag;
          c.element = end_tag ? Element::kNone : ElementOf(s.substr(k, e - k));
          emit(j, e);
          i = e;
        } else {
          emit(j, j + 1);
          i = j + 1;
        }
        break;
      }
      case State::kHtmlCmt: {
        size_t j = s.find("-->", i);
        if (j == std::string_view::npos) {
          i = n;
        } else {
          i = j + 3;
          c.state = State::kText;
        }
        break;
      }
      case State::kTag:
      case State::kAfterName: {
        char ch = s[i];
        if (IsSpace(ch)) {
          emit(i, i + 1);
          ++i;
        } else if (ch == '>') {
          emit(i, i + 1);
          ++i;
          c = AfterTagClose(c);
        } else if (ch == '/' && i + 1 < n && s[i + 1] == '>') {
          emit(i, i + 2);
          i += 2;
          c = HtmlContext{};
        } else if (ch == '=' && c.state == State::kAfterName) {
          emit(i, i + 1);
          ++i;
          c.state = State::kBeforeValue;
        } else if (ch == '/') {
          emit(i, i + 1);
          ++i;
        } else {
          size_t e = i + 1;
          while (e < n && !IsSpace(s[e]) && s[e] != '=' && s[e] != '>' && s[e] != '/') ++e;
          c.attr = AttrKindOf(s.substr(i, e - i));
          c.state = e < n ? State::kAfterName : State::kAttrName;
          emit(i, e);
          i = e;
        }
        break;
      }
      case State::kAttrName: {
        size_t e = i;
        while (e < n && !IsSpace(s[e]) && s[e] != '=' && s[e] != '>' && s[e] != '/') ++e;
        emit(i, e);
        i = e;
        if (i < n) c.state = State::kAfterName;
        break;
      }
      case State::kBeforeValue: {
        char ch = s[i];
        if (IsSpace(ch)) {
          emit(i, i + 1);
          ++i;
        } else if (ch == '"' || ch == '\'') {
          emit(i, i + 1);
          ++i;
          c = EnterValue(c, ch == '"' ? Delim::kDouble : Delim::kSingle);
        } else if (ch == '>') {
          emit(i, i + 1);
          ++i;
          c = AfterTagClose(c);
        } else {
          c = EnterValue(c, Delim::kSpace);
        }
        break;
      }
      case State::kRcdata:
      case State::kCss:
      case State::kJs:
      case State::kJsDq:
      case State::kJsSq:
      case State::kJsTmpl:
      case State::kJsLineCmt:
      case State::kJsBlockCmt: {
        // Raw text of an element: it ends only at its end tag.
        std::string_view name = ElementName(c.element);
        size_t j = FindEndTag(s, i, name);
        size_t stop = j == std::string_view::npos ? n : j;
        if (IsJs(c.state)) c.state = AdvanceJs(c.state, s.substr(i, stop - i));
        emit(i, stop);
        i = stop;
        if (j != std::string_view::npos) {
          emit(j, j + 2 + name.size());
          i = j + 2 + name.size();
          c = HtmlContext{};
          c.state = State::kTag;
        }
        break;
      }
      case State::kAttr:  // unreachable: values are handled above
        i = n;
        break;
    }
  }
  return c;
}

HtmlContext AfterValue(HtmlContext c) {
  switch (c.state) {
    case State::kBeforeValue:
      c = EnterValue(c, Delim::kSpace);
      if (c.url == UrlPart::kStart) c.url = UrlPart::kPath;
      return c;
    case State::kTag:
    case State::kAfterName:
      c.state = State::kAfterName;
      c.attr = Attr::kNone;
      return c;
    case State::kAttr:
      if (c.url == UrlPart::kStart) c.url = UrlPart::kPath;
      return c;
    default:
      return c;
  }
}

bool Join(HtmlContext a, HtmlContext b, HtmlContext* joined) {
  if (a == b) {
    *joined = a;
    return true;
  }
  auto between = [](const HtmlContext& c) {
    return (c.state == State::kTag || c.state == State::kAttrName ||
            c.state == State::kAfterName) &&
           c.attr == Attr::kNone;
  };
  if (between(a) && between(b) && a.element == b.element) {
    // Between attributes, as after <option{{if .on}} selected{{end}}.
    *joined = a;
    joined->state = State::kTag;
    return true;
  }
  HtmlContext a2 = a, b2 = b;
  a2.url = b2.url = UrlPart::kNone;
  if (a2 == b2 && a.url != UrlPart::kNone && b.url != UrlPart::kNone) {
    // Different places in one URL: the strictest escaping serves both.
    *joined = a;
    joined->url = UrlPart::kQuery;
    return true;
  }
  return false;
}

bool HtmlContext::InsideTag() const {
  return state == State::kTag || state == State::kAttrName || state == State::kAfterName ||
         state == State::kBeforeValue || state == State::kAttr || delim != Delim::kNone;
}

uint32_t HtmlContext::Key() const {
  return static_cast<uint32_t>(state) | static_cast<uint32_t>(delim) << 8 |
         static_cast<uint32_t>(attr) << 12 | static_cast<uint32_t>(url) << 16 |
         static_cast<uint32_t>(element) << 20;
}

std::string HtmlContext::Describe() const {
  static constexpr std::string_view kStates[] = {
      "HTML text",         "a tag",
      "an attribute name", "a tag after an attribute name",
      "a tag after =",     "an attribute value",
      "element text",      "script",
      "a script string",   "a script string",
      "a script template", "a script comment",
      "a script comment",  "style",
      "an HTML comment"};
  std::string s(kStates[static_cast<size_t>(state)]);
  if (element != Element::kNone) {
    s += " of <";
    s += ElementName(element);
    s += ">";
  }
  if (delim != Delim::kNone && state != State::kAttr) s += " in an attribute value";
  if (attr == Attr::kUrl && url != UrlPart::kNone)
    s += url == UrlPart::kQuery ? " (URL query)" : " (URL)";
  return s;
}

}  // namespace platform::templates
