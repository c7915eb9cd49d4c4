// Escaping of printed values, one way per HTML context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/templates/html_context.h"
#include "platform/value/value.h"

namespace platform::templates {

// How an action's value is written; chosen at load from the action's context.
struct Escaper {
  enum class Mode : uint8_t {
    kHtml,      // HTML text: trusted HTML unchanged, the rest escaped
    kRcdata,    // title/textarea text and quoted attribute values
    kAttrName,  // an attribute name: only harmless names
    kAttr,      // an attribute value, escaped by the delimiter
    kUrlStart,  // the start of a URL: the scheme is checked
    kUrlPath,   // inside a URL: characters outside URLs are percent-encoded
    kUrlQuery,  // query or fragment: everything but unreserved characters encoded
    kJsValue,   // a script expression: a literal
    kJsString,  // inside a script string literal
    kJsTmpl,    // inside a script template literal
    kCss,       // style: only harmless values
    kDrop,      // comments: nothing is printed
  };
  Mode mode = Mode::kHtml;
  Delim delim = Delim::kNone;  // the attribute whose escaping applies afterwards

  friend bool operator==(const Escaper&, const Escaper&) = default;
};

// The escaper for a value printed in context c.
Escaper EscaperFor(HtmlContext c);

// Writes v into out as e says.
void Print(std::string& out, const value::Value& v, Escaper e);
// The same for a text value given as its characters.
void PrintText(std::string& out, std::string_view s, Escaper e);

// Appends the plain text form of v: texts as they are, integers in decimal,
// flags as true/false, nothing as "", lists as [a b], maps as map[k:v],
// records as {a b}.
void AppendText(std::string& out, const value::Value& v);

// The single pieces, for the built-in functions and the tests.
void EscapeHtml(std::string& out, std::string_view s);
void EscapeUnquotedAttr(std::string& out, std::string_view s);
void EscapeJsString(std::string& out, std::string_view s, bool in_template);
void AppendJsValue(std::string& out, const value::Value& v);
// Percent-encodes all but unreserved characters and existing %XX escapes.
void EscapeUrlQuery(std::string& out, std::string_view s);

}  // namespace platform::templates
