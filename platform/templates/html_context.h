// Where in an HTML document a piece of template output lands.
//
// The engine runs the literal text of every template through this state
// machine once, at load, so that each action knows how its value must be
// escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::templates {

enum class State : uint8_t {
  kText,         // HTML text
  kTag,          // inside a tag, between attributes
  kAttrName,     // inside an attribute name
  kAfterName,    // after an attribute name, before "=" or the next attribute
  kBeforeValue,  // after "=", before the value
  kAttr,         // inside an ordinary or URL attribute value
  kRcdata,       // the text of title or textarea
  kJs,           // script: an expression
  kJsDq,         // script: inside "..."
  kJsSq,         // script: inside '...'
  kJsTmpl,       // script: inside `...`
  kJsLineCmt,    // script: inside // ...
  kJsBlockCmt,   // script: inside /* ... */
  kCss,          // a style element or attribute
  kHtmlCmt,      // inside <!-- ... -->
};

// How the current attribute value ends.
enum class Delim : uint8_t { kNone, kDouble, kSingle, kSpace };

// What the current attribute holds.
enum class Attr : uint8_t { kNone, kUrl, kScript, kStyle };

// Where inside a URL attribute value we are.
enum class UrlPart : uint8_t { kNone, kStart, kPath, kQuery };

// The element whose tag is open, or whose raw text we are in.
enum class Element : uint8_t { kNone, kScript, kStyle, kTitle, kTextarea };

struct HtmlContext {
  State state = State::kText;
  Delim delim = Delim::kNone;
  Attr attr = Attr::kNone;
  UrlPart url = UrlPart::kNone;
  Element element = Element::kNone;

  friend bool operator==(const HtmlContext&, const HtmlContext&) = default;
  // A short description for error messages, such as "attribute value".
  std::string Describe() const;
  // True inside a tag or an attribute, where a template must not end.
  bool InsideTag() const;
  // A number that identifies the context, for caching per context.
  uint32_t Key() const;
};

// Runs literal text from context c and returns the context after it. When out
// is given, appends what the page shows of the text (HTML comments dropped).
HtmlContext AdvanceText(HtmlContext c, std::string_view text, std::string* out);

// The context after a value printed in c.
HtmlContext AfterValue(HtmlContext c);

// The context where two branches meet; false when they cannot meet.
bool Join(HtmlContext a, HtmlContext b, HtmlContext* joined);

// The kind of an attribute by its name: on* script, style, URL, or plain.
Attr AttrKindOf(std::string_view name);

}  // namespace platform::templates
