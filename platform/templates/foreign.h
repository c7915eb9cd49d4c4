// SVG and MathML inside HTML: where their content begins, where HTML begins
// again inside it, and where it ends, as browsers build the tree.
//
// HtmlContext::foreign counts the levels open and HtmlContext::nest holds
// their kinds, two bits a level: an <svg> or <math> element (with the
// elements inside, which are not counted), or an integration point
// (<foreignObject>, <desc> and <title> in SVG; <mi>, <mo>, <mn>, <ms> and
// <mtext> in MathML), whose content is HTML again. An HTML element such as
// <p>, <div> or <b> in SVG or MathML content ends that content, back to the
// HTML around it. Taken as the author means it: an end tag of an integration
// point closes it, also when browsers would ignore it because an HTML element
// inside is still open.
#pragma once

#include <string_view>

#include "platform/templates/html_context.h"

namespace platform::templates {

// The kinds of levels in HtmlContext::nest.
enum class Nest : uint8_t { kNone, kSvg, kMath, kHtml };

// The innermost level, or kNone outside SVG and MathML.
Nest TopLevel(const HtmlContext& c);

// True where tags are read as SVG or MathML (not in an integration point).
inline bool InForeign(const HtmlContext& c) { return c.foreign != 0 && TopLevel(c) != Nest::kHtml; }

// The element that a start tag of name opens in c, where c is in SVG or MathML
// content: an integration point, a nested root, or kNone. An HTML element that
// ends the content pops the levels first, and is returned as HTML would
// (ElementOfHtml). State::kError for <script>, <style> and <font> there.
Element ForeignStartTag(HtmlContext& c, std::string_view name);

// The element kind of an end tag of name in c: kForeignEnd for </svg> and
// </math>, kIntegrationEnd for an integration point's own; </p> and </br> in
// SVG or MathML content pop the levels at once.
Element ForeignEndTag(HtmlContext& c, std::string_view name);

// After the ">" of a tag whose element is e: pushes or pops a level. kError
// (kDeepForeign) past 15 levels.
void ForeignAfterTag(HtmlContext& c, Element e, bool self_closing);

// The element an HTML start tag of name opens (outside SVG and MathML content).
Element ElementOfHtml(std::string_view name);

}  // namespace platform::templates
