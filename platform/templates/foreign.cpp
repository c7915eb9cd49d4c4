/*
 * Keeps a small stack of SVG, MathML and integration point levels inside an HtmlContext and sorts
 * tag names by what is on top of it. A tag is handled in two steps: ForeignStartTag, ForeignEndTag
 * or ElementOfHtml turns its name into an Element, and ForeignAfterTag then pushes or pops a level
 * for that Element. The name step touches the stack only where an HTML tag breaks out of SVG or
 * MathML, through PopForeign. The stack is the pair foreign and nest, which Push and Pop change
 * together.
 */
#include "platform/templates/foreign.h"

#include <array>

#include "platform/core/ascii.h"

namespace platform::templates {
namespace {

using ascii::EqualsIgnoreCase;

template <size_t N>
bool OneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  for (auto n : names)
    if (EqualsIgnoreCase(name, n)) return true;
  return false;
}

// Start tags that end SVG and MathML content (font only with color, face or size).
bool EndsForeignContent(std::string_view name) {
  // font is absent because ForeignStartTag deals with it before asking this list.
  static constexpr std::array<std::string_view, 44> kNames = {
      "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
      "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
      "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
      "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
      "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};
  return OneOf(name, kNames);
}

// ns has to be kSvg or kMath: whatever is not kSvg is looked up among the MathML names.
bool IsIntegrationPoint(std::string_view name, Nest ns) {
  static constexpr std::array<std::string_view, 3> kSvg = {"foreignObject", "desc", "title"};
  static constexpr std::array<std::string_view, 5> kMath = {"mi", "mo", "mn", "ms", "mtext"};
  return ns == Nest::kSvg ? OneOf(name, kSvg) : OneOf(name, kMath);
}

void Push(HtmlContext& c, Nest n) {
  if (c.foreign == 15) {
    c.state = State::kError;
    c.problem = Problem::kDeepForeign;
    return;
  }
  // Each level owns two bits, the outermost one the lowest. With kSvg (1) open, pushing kHtml (3)
  // shifts by 2 and takes nest from 1 to 13.
  const unsigned shift = 2u * c.foreign;
  c.nest = (c.nest & ~(3u << shift)) | static_cast<uint32_t>(n) << shift;
  ++c.foreign;
}

void Pop(HtmlContext& c) {
  if (c.foreign == 0) return;
  --c.foreign;
  // The freed bits go back to zero because contexts are compared member by member: leftovers would
  // make two places with the same open levels differ in Join.
  c.nest &= ~(3u << (2u * c.foreign));
}

// Pops SVG and MathML levels down to HTML: an integration point or none.
void PopForeign(HtmlContext& c) {
  while (InForeign(c)) Pop(c);
}

}  // namespace

Nest TopLevel(const HtmlContext& c) {
  // With no level open the shift below would be computed from -1 and be out of range.
  if (c.foreign == 0) return Nest::kNone;
  return static_cast<Nest>((c.nest >> (2u * (c.foreign - 1))) & 3u);
}

Element ElementOfHtml(std::string_view name) {
  // Outside SVG and MathML the root chooses the namespace, so svg and math need different kinds
  // for ForeignAfterTag to push the right one.
  if (EqualsIgnoreCase(name, "svg")) return Element::kForeignRoot;
  if (EqualsIgnoreCase(name, "math")) return Element::kMathRoot;
  if (EqualsIgnoreCase(name, "script")) return Element::kScript;
  if (EqualsIgnoreCase(name, "style")) return Element::kStyle;
  if (EqualsIgnoreCase(name, "title")) return Element::kTitle;
  if (EqualsIgnoreCase(name, "textarea")) return Element::kTextarea;
  if (EqualsIgnoreCase(name, "noscript")) return Element::kNoscript;
  if (EqualsIgnoreCase(name, "iframe")) return Element::kIframe;
  if (EqualsIgnoreCase(name, "noembed")) return Element::kNoembed;
  if (EqualsIgnoreCase(name, "noframes")) return Element::kNoframes;
  if (EqualsIgnoreCase(name, "xmp")) return Element::kXmp;
  if (EqualsIgnoreCase(name, "plaintext")) return Element::kPlaintext;
  if (EqualsIgnoreCase(name, "meta")) return Element::kMeta;
  if (EqualsIgnoreCase(name, "base")) return Element::kBase;
  return Element::kNone;
}

Element ForeignStartTag(HtmlContext& c, std::string_view name) {
  // Whether font ends the content depends on its attributes, which the name alone does not tell,
  // so it is an error either way.
  if (EqualsIgnoreCase(name, "font")) {
    c.state = State::kError;
    c.problem = Problem::kForeignFont;
    return Element::kNone;
  }
  if (EndsForeignContent(name)) {
    // The levels go first and the name is then read as HTML, so meta inside an svg gives kMeta.
    // From kSvg, kHtml, kSvg only the last level is popped.
    PopForeign(c);
    return ElementOfHtml(name);
  }
  if (EqualsIgnoreCase(name, "script") || EqualsIgnoreCase(name, "style")) {
    c.state = State::kError;
    c.problem = Problem::kForeignRawText;
    return Element::kNone;
  }
  // This makes title in SVG an integration point with markup inside, not the raw text kTitle that
  // ElementOfHtml gives.
  if (IsIntegrationPoint(name, TopLevel(c))) return Element::kIntegration;
  // A nested <svg> or <math> keeps the namespace around it.
  if (EqualsIgnoreCase(name, "svg") || EqualsIgnoreCase(name, "math")) return Element::kForeignRoot;
  return Element::kNone;
}

Element ForeignEndTag(HtmlContext& c, std::string_view name) {
  if (EqualsIgnoreCase(name, "svg") || EqualsIgnoreCase(name, "math")) return Element::kForeignEnd;
  if (InForeign(c) && (EqualsIgnoreCase(name, "p") || EqualsIgnoreCase(name, "br"))) {
    PopForeign(c);
    return Element::kNone;
  }
  // The level under an integration point tells which list its name belongs to. With foreign 2 and
  // nest 13 the top is kHtml and around is 13 & 3 = 1, kSvg, so a title end tag matches.
  if (TopLevel(c) == Nest::kHtml && c.foreign >= 2) {
    const Nest around = static_cast<Nest>((c.nest >> (2u * (c.foreign - 2))) & 3u);
    if (IsIntegrationPoint(name, around)) return Element::kIntegrationEnd;
  }
  return Element::kNone;
}

void ForeignAfterTag(HtmlContext& c, Element e, bool self_closing) {
  switch (e) {
    case Element::kForeignRoot:
    case Element::kMathRoot:
      // A self-closing root has no content, so no level may stay open for it.
      if (self_closing) return;
      if (InForeign(c)) {
        Push(c, TopLevel(c));
      } else {
        Push(c, e == Element::kMathRoot ? Nest::kMath : Nest::kSvg);
      }
      return;
    case Element::kIntegration:
      if (!self_closing) Push(c, Nest::kHtml);
      return;
    case Element::kIntegrationEnd:
      Pop(c);
      return;
    case Element::kForeignEnd:
      // Inside an integration point the end tag closes it and the root around.
      if (TopLevel(c) == Nest::kHtml) Pop(c);
      // Pop does nothing at depth zero, so a stray svg end tag in plain HTML leaves the context as
      // it was.
      Pop(c);
      return;
    default:
      return;
  }
}

}  // namespace platform::templates
