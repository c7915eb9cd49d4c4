/*
 * Moves an HtmlContext through the decoded text of an attribute value and returns the updated
 * copy. Progress is kept in the context, so a value can arrive in several pieces; the letters of a
 * scheme are the exception, being collected anew in each call. Single URLs and both kinds of URL
 * list go through UrlStep, with AdvanceList handling separators and descriptors around it. Srcdoc
 * text has its own small state machine for tags, quotes and raw text. The two type checks at the
 * end work on a whole type attribute and use no context.
 */
#include "platform/templates/attr_value.h"

#include <array>

#include "platform/core/ascii.h"

namespace platform::templates {
namespace {

// Holds for the bytes after the first; UrlStep itself requires the first to be a letter.
bool IsSchemeByte(char ch) { return ascii::IsAlnum(ch) || ch == '+' || ch == '-' || ch == '.'; }

// Dropped from URLs wherever they stand.
bool IsUrlIgnored(char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; }

bool IsHarmlessScheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"http", "https", "mailto", "tel"};
  for (auto k : kSchemes)
    if (ascii::EqualsIgnoreCase(scheme, k)) return true;
  return false;
}

// One URL byte; srcset's and lists' separators are handled by the caller. scheme collects
// the letters of a scheme the text writes; a scheme begun before this text is unknown.
void UrlStep(HtmlContext& c, char ch, std::string& scheme, bool& scheme_known) {
  // Comes before the switch so that a scheme broken by a tab or line end is collected as if it
  // were unbroken.
  if (IsUrlIgnored(ch)) return;
  switch (c.url) {
    case UrlPart::kStart:
      if (ascii::IsControlOrSpace(ch)) return;
      // A letter may open a scheme and waits for more bytes. Any other byte makes this a path and
      // goes on to the check at the bottom, so a leading "?" starts the query at once.
      c.url = ascii::IsAlpha(ch) ? UrlPart::kScheme : UrlPart::kPath;
      scheme.assign(1, ch);
      scheme_known = true;
      if (c.url == UrlPart::kScheme) return;
      break;
    case UrlPart::kScheme:
      if (IsSchemeByte(ch)) {
        scheme.push_back(ch);
        return;
      }
      // "https:" leads to a path and "javascript:" to kOpaque. When the scheme began in an earlier
      // call its letters are unknown, so the ":" gives kOpaque even if they spelled http. A byte
      // such as "/" shows there was no scheme.
      c.url = ch == ':' && !(scheme_known && IsHarmlessScheme(scheme)) ? UrlPart::kOpaque
                                                                       : UrlPart::kPath;
      break;
    case UrlPart::kAfterValue:
      if (ch == ':') {
        c.state = State::kError;
        c.problem = Problem::kSchemeFromValue;
        return;
      }
      // More scheme bytes keep the question open, since the value and this text together could
      // still form a scheme before a ":".
      if (IsSchemeByte(ch)) return;
      c.url = UrlPart::kPath;
      break;
    default:
      break;
  }
  // Runs after the switch so that one byte can both end a possible scheme and open the query: in
  // "a?b" the "?" goes from kScheme through kPath to kQuery.
  if (c.url == UrlPart::kPath && (ch == '?' || ch == '#')) c.url = UrlPart::kQuery;
}

// A list of URLs separated by sep: each item's URL is a URL start; in srcset a blank after
// a URL begins its descriptor.
HtmlContext AdvanceList(HtmlContext c, std::string_view s, char sep) {
  std::string scheme;
  bool known = false;
  for (char ch : s) {
    // Tested first so that a separator also ends a descriptor or an opaque URL. In the srcset
    // "a.png 2x, b.png" the blank after a.png opens the descriptor, "2x" is skipped, the comma
    // returns to kStart, and the next blank stays there until "b".
    if (ch == sep) {
      c.url = UrlPart::kStart;
    } else if (c.url == UrlPart::kDescriptor || c.url == UrlPart::kOpaque) {
      continue;
    } else if (sep == ',' && ascii::IsHtmlSpace(ch) && c.url != UrlPart::kStart) {
      c.url = UrlPart::kDescriptor;
    } else {
      UrlStep(c, ch, scheme, known);
      if (c.state == State::kError) break;
    }
  }
  return c;
}

}  // namespace

HtmlContext AdvanceUrl(HtmlContext c, std::string_view s) {
  std::string scheme;
  bool known = false;
  for (char ch : s) {
    // UrlStep changes nothing in these two states, so the rest of the text can be skipped.
    if (c.url == UrlPart::kQuery || c.url == UrlPart::kOpaque) break;
    UrlStep(c, ch, scheme, known);
    if (c.state == State::kError) break;
  }
  return c;
}

HtmlContext AdvanceUrlList(HtmlContext c, std::string_view s) { return AdvanceList(c, s, ';'); }

HtmlContext AdvanceSrcset(HtmlContext c, std::string_view s) { return AdvanceList(c, s, ','); }

HtmlContext AdvanceSrcdoc(HtmlContext c, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    switch (c.inner) {
      case Inner::kText:
        if (ch == '<') {
          // In a closing tag such as "</p>" the name comes out empty, because "/" is not
          // alphanumeric, and the state becomes kTag.
          size_t e = i + 1;
          while (e < s.size() && ascii::IsAlnum(s[e])) ++e;
          std::string_view name = s.substr(i + 1, e - i - 1);
          bool style = ascii::EqualsIgnoreCase(name, "style");
          bool raw = style || ascii::EqualsIgnoreCase(name, "script");
          c.inner = raw ? Inner::kRawTag : Inner::kTag;
          // The raw states are the same for script and style, so the flag remembers which end tag
          // to look for.
          if (raw)
            c.flags = static_cast<uint32_t>(style ? c.flags | kInnerStyle : c.flags & ~kInnerStyle);
          // The loop's own increment then lands on the first byte after the name.
          i = e - 1;
        }
        break;
      case Inner::kTag:
      case Inner::kRawTag:
        // A quote inside a tag opens a quoted value, in which ">" does not end the tag. The raw
        // variants remember that raw text follows once the tag closes.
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
      case Inner::kRaw: {
        // Only "</script" or "</style" and a blank, "/" or ">" end the raw text.
        std::string_view name = (c.flags & kInnerStyle) != 0 ? "style" : "script";
        // For "</script>" this is i + 8, the position of the ">".
        size_t after = i + 2 + name.size();
        // The "/" must be matched first: it guarantees that i + 2 is within the text, which the
        // next substr needs. On a match i stays at "<", and the rest of the end tag is read as
        // kTag up to its ">".
        if (ch == '<' && s.substr(i + 1, 1) == "/" &&
            ascii::EqualsIgnoreCase(s.substr(i + 2, name.size()), name) && after < s.size() &&
            (ascii::IsHtmlSpace(s[after]) || s[after] == '/' || s[after] == '>'))
          c.inner = Inner::kTag;
        break;
      }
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
  // The whole trimmed type is compared, ignoring case: " Text/JavaScript " gives false and
  // "text/template" gives true.
  for (auto t : kScriptTypes)
    if (ascii::EqualsIgnoreCase(type, t)) return false;
  return true;
}

// Neither name is in the list above, so IsDataScriptType returns true for them as well; a caller
// that must tell them from plain data has to ask this function too.
bool IsUrlScriptType(std::string_view type) {
  while (!type.empty() && ascii::IsHtmlSpace(type.front())) type.remove_prefix(1);
  while (!type.empty() && ascii::IsHtmlSpace(type.back())) type.remove_suffix(1);
  return ascii::EqualsIgnoreCase(type, "importmap") ||
         ascii::EqualsIgnoreCase(type, "speculationrules");
}

}  // namespace platform::templates
