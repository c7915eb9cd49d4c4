// Where in an HTML document a piece of template output lands.
//
// The engine runs the literal text of every template through a state machine
// (html_scanner.h) once, at load, so that each action knows how its value must
// be escaped. An HtmlContext is the state between two pieces of text: the
// place a value printed there lands in, as a browser parsing the page would
// see it. Places the engine cannot escape for soundly are either refused for
// values (Refusal) or, when the literal text itself is the trouble, end the
// analysis in State::kError with the Problem that explains why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::templates {

enum class State : uint8_t {
  kText,         // HTML text
  kTagOpen,      // just after "<": a tag may begin
  kEndTagOpen,   // just after "</"
  kTagName,      // inside a tag's name
  kTag,          // inside a tag, between attributes
  kAttrName,     // inside an attribute name
  kAfterName,    // after an attribute name, before "=" or the next attribute
  kBeforeValue,  // after "=", before the value
  kAttr,         // inside an attribute value that is no script or style
  kRcdata,       // the text of title, textarea and the other raw text elements but script and style
  kJs,           // script: where an expression or a statement goes
  kJsDq,         // script: inside "..."
  kJsSq,         // script: inside '...'
  kJsTmpl,       // script: inside the text of `...`
  kJsRegexp,     // script: inside /.../
  kJsLineCmt,    // script: inside // ...
  kJsBlockCmt,   // script: inside /* ... */
  kScriptData,   // a script element whose type is no script (JSON, a client template)
  kCss,          // a style element or attribute
  kHtmlCmt,      // inside <!-- ... -->
  kError,        // the text cannot be escaped for; see problem
};

// How the current attribute value ends. kAdded: a value began an unquoted attribute value,
// and the engine wrote a " before it; the value ends where an unquoted one would, and the
// engine writes the closing " there (so that an empty value is still a value).
enum class Delim : uint8_t { kNone, kDouble, kSingle, kSpace, kAdded };

// What the current attribute holds.
enum class Attr : uint8_t {
  kNone,
  kUrl,          // href, src and the other URL attributes
  kSrcset,       // a list of URLs with descriptors
  kUrlList,      // values of an SVG animation: URLs separated by ";"
  kScript,       // on* event handlers
  kStyle,        // style
  kSrcdoc,       // a whole HTML document
  kMetaContent,  // content of <meta>
  kScriptType,   // type of <script>
};

// Where inside a URL we are.
enum class UrlPart : uint8_t {
  kNone,
  kStart,       // nothing but blanks and control characters yet
  kScheme,      // letters that may still become a scheme
  kAfterValue,  // a value began the URL, and no "/", "?" or "#" has followed
  kPath,        // past the scheme, before "?" or "#"
  kQuery,       // after "?" or "#"
  kOpaque,      // after a scheme the template wrote that is no http, https, mailto or tel
  kDescriptor,  // srcset: after a URL, in its width or density
};

// Whether a "/" in a script starts a regular expression or divides.
enum class JsSlash : uint8_t { kRegexp, kDiv, kUnknown };

// The element whose start tag is open, or whose raw text we are in.
enum class Element : uint8_t {
  kNone,
  kScript,
  kStyle,
  kTitle,
  kTextarea,
  kMeta,
  kBase,
  kForeignRoot,     // <svg> (or, inside SVG or MathML, <math>): content begins at its ">"
  kForeignEnd,      // </svg> or </math>
  kMathRoot,        // <math>
  kIntegration,     // <foreignObject>, <mtext> and the like: HTML again inside (foreign.h)
  kIntegrationEnd,  // the end tag of the integration point open
  // Raw text as scripting browsers read it: its text ends only at its end tag (plaintext
  // never), whatever tags and quotes stand before.
  kNoscript,
  kIframe,
  kNoembed,
  kNoframes,
  kXmp,
  kPlaintext,
};

// Why literal text cannot be escaped for (with State::kError).
enum class Problem : uint8_t {
  kNone,
  kNestedTemplateLiteral,
  kAmbiguousSlash,
  kDeepBraces,
  kForeignRawText,
  kCommentInScript,
  kSchemeFromValue,
  kNameFromValue,
  kHttpEquivAfterContent,
  kSplitReference,
  kSplitScriptType,
  kScriptInComment,
  kSplitComment,
  kSplitCdata,
  kAmbiguousLineStart,
  kForeignFont,
  kDeepForeign,
};

// Bits of HtmlContext::flags.
enum : uint32_t {
  kRegexpClass = 1,           // inside [...] of a regular expression
  kMetaHttpEquiv = 2,         // the open <meta> has http-equiv
  kMetaContentSet = 4,        // the open <meta> has a content printed from a value
  kDataScript = 8,            // the open <script>'s type is no script
  kAmpPending = 16,           // the attribute text ends in "&..." that a value could complete
  kNameFromValue = 32,        // a value printed the attribute name just before
  kLeadComment = 64,          // the lead (HtmlContext::lead) is one of "<!--", not of an end tag
  kScriptTypeSeen = 128,      // the open <script> had its type: a second one does not count
  kUrlScript = 256,           // the open <script> is an import map or speculation rules
  kBackslashPending = 512,    // script string, template or regexp text ends in an open "\"
  kDollarPending = 1024,      // template literal text ends in "$"
  kAfterDot = 2048,           // script: the token before was ".", so a name is a property
  kInnerStyle = 4096,         // srcdoc: the raw text element open is <style>, not <script>
  kScriptEscaped = 8192,      // script text is inside "<!--" (until "-->")
  kLineStart = 16384,         // script: nothing but blanks and comments since a line began
  kLineStartUnknown = 32768,  // script: branches disagree on kLineStart ("-->" is refused)
  kSlashPending = 65536,      // script text ends in a "/" of an expression: a "/" or "*" after it
                              // begins a comment
};

// srcdoc: where in the document it holds we are.
enum class Inner : uint8_t { kText, kTag, kTagDq, kTagSq, kRawTag, kRawTagDq, kRawTagSq, kRaw };

struct HtmlContext {
  State state = State::kText;
  Delim delim = Delim::kNone;
  Attr attr = Attr::kNone;
  UrlPart url = UrlPart::kNone;
  Element element = Element::kNone;
  JsSlash slash = JsSlash::kRegexp;
  uint8_t substitution = 0;  // how many ${ ... } of template literals are open around
  uint16_t braces = 0;       // "{" open inside each of them, four bits a level
  uint32_t flags = 0;
  // Text or raw text ends in the first `lead` characters of "</" and the raw text
  // element's name, or of "<!--" (kLeadComment): the text after may complete it.
  uint8_t lead = 0;
  Inner inner = Inner::kText;
  uint8_t foreign = 0;  // levels of SVG, MathML and integration points around, up to 15
  uint32_t nest = 0;    // their kinds, two bits a level (foreign.h)
  Problem problem = Problem::kNone;
  // Script: "(" open, up to 8, and which of them follow if, while, for or with (bit d for
  // depth d + 1): after their ")" a "/" starts a regular expression. after_keyword: the
  // token before was one of those keywords.
  uint8_t parens = 0;
  uint8_t paren_keywords = 0;
  bool after_keyword = false;

  friend bool operator==(const HtmlContext&, const HtmlContext&) = default;
  friend auto operator<=>(const HtmlContext&, const HtmlContext&) = default;
  // A short description for error messages, such as "an attribute value".
  std::string Describe() const;
};

// The context of an unquoted attribute value that a value printed in c (State::kBeforeValue)
// begins: the engine quotes it (Delim::kAdded).
HtmlContext ValueStart(HtmlContext c);

// Why no value may be printed in c, or empty when one may.
std::string_view Refusal(const HtmlContext& c);

// c with an attribute value delimited by d begun, at its start.
HtmlContext EnterValue(HtmlContext c, Delim d);

// The context after a value printed in c.
HtmlContext AfterValue(HtmlContext c);

// The context where two branches meet; false when they cannot meet.
bool Join(HtmlContext a, HtmlContext b, HtmlContext* joined);

// The kind of an attribute by its name, on the element e.
Attr AttrKindOf(std::string_view name, Element e = Element::kNone);

// True for script states (kJs .. kJsBlockCmt).
inline bool IsJs(State s) { return s >= State::kJs && s <= State::kJsBlockCmt; }

}  // namespace platform::templates
