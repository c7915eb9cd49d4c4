// Escaping of printed values, one way per HTML context.
//
// EscaperFor picks, at load, how a value printed in a context is written;
// Print writes it at render. Each language has its own file: escape_html.cpp
// (HTML text and attribute names), escape_attr.cpp (attribute values),
// escape_url.cpp, escape_js.cpp and escape_css.cpp. In an attribute the
// language's escaping comes first and the attribute's second, as a browser
// undoes them in the other order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/templates/escape_html.h"
#include "platform/templates/html_context.h"
#include "platform/value/value.h"

namespace platform::templates {

// How an action's value is written; chosen at load from the action's context.
struct Escaper {
  enum class Mode : uint8_t {
    kHtml,        // HTML text: trusted HTML unchanged, the rest escaped
    kRcdata,      // title/textarea text
    kAttrName,    // an attribute name: only harmless names
    kAttr,        // an attribute value, escaped by the delimiter
    kUrlStart,    // the start of a URL: the scheme is checked
    kUrlScheme,   // where a scheme may still end: ":" is percent-encoded too
    kUrlPath,     // inside a URL: characters outside URLs are percent-encoded
    kUrlQuery,    // query or fragment: everything but unreserved characters encoded
    kSrcsetUrl,   // a URL of srcset, at its start: checked, and "," encoded
    kSrcsetPath,  // inside a URL of srcset: "," encoded
    kSrcsetDesc,  // a width or density of srcset: digits, letters and "."
    kListUrl,     // a URL of an SVG animation's values, at its start: checked, ";" encoded
    kListPath,    // inside a URL of those values: ";" encoded
    kSrcdoc,      // the text of a srcdoc document: HTML text, then the attribute
    kJsValue,     // a script expression: a literal
    kJsString,    // inside a script string literal
    kJsTmpl,      // inside the text of a script template literal
    kJsRegexp,    // inside a script regular expression
    kCss,         // style: only harmless values
    kDrop,        // comments: nothing is printed
  };
  Mode mode = Mode::kHtml;
  Delim delim = Delim::kNone;  // the attribute whose escaping applies afterwards
  bool opens_quote = false;    // the value begins an unquoted attribute value: " first
  bool after_lt = false;       // script text ends in "<": a "!" first would begin "<!--"

  friend bool operator==(const Escaper&, const Escaper&) = default;
};

// The escaper for a value printed in context c (where Refusal(c) is empty).
Escaper EscaperFor(const HtmlContext& c);

// Writes v into out as e says.
void Print(std::string& out, const value::Value& v, Escaper e);
// The same for a text value given as its characters.
void PrintText(std::string& out, std::string_view s, Escaper e);

// Appends the plain text form of v: texts as they are, integers in decimal,
// flags as true/false, nothing as "", lists as [a b], maps as map[k:v],
// records as {a b}.
void AppendText(std::string& out, const value::Value& v);

// The single pieces, for the built-in functions and the tests.
void EscapeUnquotedAttr(std::string& out, std::string_view s);
// Percent-encodes all but unreserved characters and existing %XX escapes.
void EscapeUrlQuery(std::string& out, std::string_view s);

// Where in a script a text is printed without its own quotes.
enum class JsText : uint8_t { kString, kTemplate, kRegexp };
void EscapeJsText(std::string& out, std::string_view s, JsText where);
// v as a script literal: JSON for lists, maps and records.
void AppendJsValue(std::string& out, const value::Value& v);

}  // namespace platform::templates
