/*
 * Decides whether a value may be printed at a place in the page, what that place becomes
 * afterwards, and how the places at the ends of two branches merge. Refusal answers the first with
 * a message or an empty string, AfterValue the second and Join the third. AttrKindOf sorts
 * attributes by name, and EnterValue turns that kind into the state in which the value starts.
 * AfterValue does no refusing of its own, so Refusal has to be asked first. What one step learns
 * reaches the next only through the HtmlContext, mostly as bits in flags.
 */
#include "platform/templates/html_context.h"

#include <array>

#include "platform/core/ascii.h"
#include "platform/templates/foreign.h"

namespace platform::templates {
namespace {

// The delimiter has to be tested too, because event handlers and style attributes are in kJs or
// kCss rather than kAttr.
bool InValue(const HtmlContext& c) { return c.delim != Delim::kNone || c.state == State::kAttr; }

// The attr test leaves out a name whose kind matters, such as href: merging it into a plain tag
// state would lose the kind of its value.
bool BetweenAttributes(const HtmlContext& c) {
  return (c.state == State::kTag || c.state == State::kTagName || c.state == State::kAttrName ||
          c.state == State::kAfterName) &&
         c.attr == Attr::kNone;
}

// The parts of a URL where its scheme is not settled yet, so what is printed or follows could
// still decide it.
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
      return "<script> or <style> inside SVG or MathML, where their text is markup: put them "
             "outside the <svg> or <math>, or inside its <foreignObject> or <mtext>";
    case Problem::kForeignFont:
      return "<font> inside SVG or MathML (with color, face or size it ends them): write <span>";
    case Problem::kDeepForeign:
      return "SVG and MathML nested more than 15 levels deep";
    case Problem::kCommentInScript:
      return "<!-- inside a script";
    case Problem::kSchemeFromValue:
      return "a URL scheme ending after a value (\":\" right after {{...}})";
    case Problem::kNameFromValue:
      return "an attribute name that goes on after a value or a branch";
    case Problem::kHttpEquivAfterContent:
      return "http-equiv after a content printed from a value";
    case Problem::kSplitReference:
      return "a character reference split by an action or a branch (write &amp; for a & "
             "before {{...}})";
    case Problem::kSplitScriptType:
      return "a type of <script> split by an action or a branch: write the whole start tag "
             "in each branch ({{if .x}}<script type=\"a\">{{else}}<script>{{end}})";
    case Problem::kAmbiguousLineStart:
      return "a --> where branches disagree on whether a line of the script began (it would be "
             "a comment in one of them)";
    case Problem::kSplitCdata:
      return "a <![CDATA[ section of SVG or MathML that does not end in the same text: write it "
             "whole, without {{...}} in it";
    case Problem::kSplitComment:
      return "<!-- split by an action or a branch: write it whole";
    case Problem::kScriptInComment:
      return "<script inside <!-- in a script (the script would not end at its </script>)";
  }
  return "";
}

// Why no value may follow the lead of an end tag or a comment that text ends in.
std::string_view LeadRefusal(const HtmlContext& c) {
  // Refusal calls this only with a lead open, and not for a single < in a script. The narrower
  // cases come first, since the advice differs: script text can use a backslash escape where HTML
  // text needs a character reference.
  const bool comment = (c.flags & kLeadComment) != 0;
  if (c.state == State::kText)
    return "a value right after <! or <!- in HTML text, which it could make a comment: write "
           "&lt;! for the text";
  if (c.element == Element::kScript && comment)
    return "a value right after <! or <!- in a script, which it could make <!--: write the "
           "< as \\x3C";
  if (c.lead == 1) return "a value right after < in element text: write &lt; for the text";
  if (c.element == Element::kScript)
    return "a value that could complete an end tag: write <\\/ in a script string";
  return "a value that could complete an end tag: write &lt;/ for the text";
}

// Why no value may be printed in script state c, or empty.
std::string_view ScriptRefusal(const HtmlContext& c) {
  if ((c.flags & kUrlScript) != 0)
    return "a value in an import map or speculation rules, which choose where code comes "
           "from: write them whole in the template";
  // The pending backslash would apply to the first character of the value and change its meaning.
  if ((c.flags & kBackslashPending) != 0)
    return "a value right after a \\ in a script string, template literal or regular "
           "expression: put the \\ into the value, or write \\\\ for a back slash";
  // An empty value shows the danger: a dollar, nothing, and then {x} from the template would join
  // into a substitution.
  if ((c.flags & kDollarPending) != 0)
    return "a value right after $ in a template literal, where the text after could begin "
           "${: write \\$ for the dollar";
  return "";
}

// What the text before left open, which tells apart places that read alike.
void AppendPending(const HtmlContext& c, std::string& s) {
  if ((c.flags & kAmpPending) != 0) s += " right after a & (write &amp; for it)";
  if (c.lead != 0) s += " right after the start of an end tag or of <!--";
  if ((c.flags & kBackslashPending) != 0) s += " right after a \\";
  if ((c.flags & kDollarPending) != 0) s += " right after a $";
  if ((c.flags & kSlashPending) != 0) s += " right after a /";
  if ((c.flags & kNameFromValue) != 0) s += " after an attribute name printed from a value";
}

}  // namespace

Attr AttrKindOf(std::string_view name, Element e) {
  std::string n = ascii::ToLower(name);
  // Only the part after the colon counts, so xlink:href is judged as href. A declaration such as
  // xmlns:xlink is a URL whatever name follows the colon.
  if (auto colon = n.find(':'); colon != std::string::npos) {
    if (n.compare(0, colon, "xmlns") == 0) return Attr::kUrl;
    n = n.substr(colon + 1);  // xlink:href and the like
  }
  // These two are tested before data- is cut off, so data-type on a script is not taken for its
  // type.
  if (e == Element::kMeta && n == "content") return Attr::kMetaContent;
  if (e == Element::kScript && n == "type") return Attr::kScriptType;
  // A data- attribute is treated like the attribute it is named after: data-href is a URL and
  // data-onclick a script. This errs on the strict side, as data-online also becomes a script.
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
  // Catches names outside the list, such as data-image-url. It comes last so that the more
  // specific kinds above win.
  if (n.find("url") != std::string::npos || n.find("uri") != std::string::npos) return Attr::kUrl;
  return Attr::kNone;
}

HtmlContext EnterValue(HtmlContext c, Delim d) {
  c.delim = d;
  // The caller must have set attr, which alone picks the state here.
  c.state = c.attr == Attr::kScript  ? State::kJs
            : c.attr == Attr::kStyle ? State::kCss
                                     : State::kAttr;
  // A handler starts where a statement may, so a slash there begins a regular expression, and its
  // start also counts as the start of a line (kLineStart below).
  c.slash = JsSlash::kRegexp;
  const bool url = c.attr == Attr::kUrl || c.attr == Attr::kSrcset || c.attr == Attr::kUrlList;
  c.url = url ? UrlPart::kStart : UrlPart::kNone;
  c.inner = Inner::kText;
  if (c.attr == Attr::kScript) c.flags |= kLineStart;
  return c;
}

HtmlContext ValueStart(HtmlContext c) { return EnterValue(c, Delim::kAdded); }

std::string_view Refusal(const HtmlContext& c) {
  switch (c.state) {
    case State::kBeforeValue:
      // ValueStart never gives kBeforeValue back, so this recurses just once.
      return Refusal(ValueStart(c));  // the same rules, quoted or not
    case State::kTagOpen:
    case State::kEndTagOpen:
    case State::kTagName:
      return "a value in a tag name (a < right before a value: write &lt; for the text)";
    case State::kAttrName:
      return "a value that goes on an attribute name";
    case State::kError:
      return ProblemText(c.problem);
    default:
      break;
  }
  // AfterValue sets this flag after a printed name, so two values side by side in a tag are
  // refused at the second one, which would extend the name.
  if ((c.flags & kNameFromValue) != 0 && BetweenAttributes(c))
    return "a value that goes on an attribute name";
  // After "<" in a script a value may stand: its "!" is escaped.
  if (c.lead != 0 && !(c.lead == 1 && c.element == Element::kScript)) return LeadRefusal(c);
  if (IsJs(c.state) || c.state == State::kScriptData) {
    if (auto why = ScriptRefusal(c); !why.empty()) return why;
  }
  // From here on the rules concern attribute values only. Element text, style elements and places
  // between attributes that passed the checks above accept a value.
  if (!InValue(c)) return "";
  // For example, the text &l followed by a value t; would be read as one reference.
  if ((c.flags & kAmpPending) != 0)
    return "a value that could complete a character reference: write &amp; for a & before a "
           "value";
  if (c.attr == Attr::kScriptType) return "a value in the type of <script>";
  if (c.element == Element::kBase && c.attr == Attr::kUrl) return "a value in the URL of <base>";
  // A value after /app.js?v= is accepted, while one inside the path could choose which script is
  // loaded.
  if (c.element == Element::kScript && c.attr == Attr::kUrl && c.url != UrlPart::kQuery)
    return "a value in the URL of <script src> before its query";
  // This covers http-equiv written before content. For the other order AfterValue records
  // kMetaContentSet.
  if (c.attr == Attr::kMetaContent && (c.flags & kMetaHttpEquiv) != 0)
    return "a value in the content of <meta http-equiv>";
  if (c.attr == Attr::kSrcdoc && c.inner != Inner::kText)
    return "a value inside a tag or a script of a srcdoc document";
  if (c.url == UrlPart::kOpaque)
    return "a value in a URL whose scheme the template writes and that is no http, https, "
           "mailto or tel (javascript:, data:): put code in a <script> and data in a data-... "
           "attribute";
  return "";
}

HtmlContext AfterValue(HtmlContext c) {
  // The value itself opens the unquoted attribute value, so the context moves inside it before
  // anything else is updated.
  if (c.state == State::kBeforeValue) c = ValueStart(c);
  // These bits describe the token or line just before, and the printed value now stands in
  // between.
  c.flags &= ~(kAfterDot | kSlashPending | kLineStart | kLineStartUnknown);
  switch (c.state) {
    case State::kTag:
    case State::kAfterName:
      // The value was printed as an attribute name. Its kind is unknown, so attr is reset and
      // kNameFromValue keeps a further value from extending it.
      c.state = State::kAfterName;
      c.attr = Attr::kNone;
      c.flags |= kNameFromValue;
      return c;
    case State::kJs:
      // The value ends an expression, so a slash after it divides, as in a value followed by / 2.
      c.slash = JsSlash::kDiv;
      c.after_keyword = false;
      return c;
    default:
      break;
  }
  if (InValue(c)) {
    // A value at the start of href gives kAfterValue, because it may hold part of a scheme. Past
    // that point, in kPath or kQuery, the part stays as it is.
    if (UrlStartish(c.url)) c.url = UrlPart::kAfterValue;
    if (c.attr == Attr::kMetaContent) c.flags |= kMetaContentSet;
  }
  return c;
}

// Tries the merges from exact to loose. a and b are copies, so joined may point to a context the
// caller passed in, and it is left unwritten when the result is false.
bool Join(HtmlContext a, HtmlContext b, HtmlContext* joined) {
  // A line that began in one branch only: a "-->" right after would be ambiguous.
  constexpr uint32_t kLine = kLineStart | kLineStartUnknown;
  if ((a.flags & kLine) != (b.flags & kLine)) {
    a.flags = (a.flags & ~kLine) | kLineStartUnknown;
    b.flags = (b.flags & ~kLine) | kLineStartUnknown;
  }
  if (a == b) {
    *joined = a;
    return true;
  }
  // The script type flags have to agree because they decide how the element's text is read, which
  // one merged context could not express for both branches.
  if (BetweenAttributes(a) && BetweenAttributes(b) && a.element == b.element &&
      a.foreign == b.foreign && a.nest == b.nest &&
      ((a.flags ^ b.flags) & (kDataScript | kUrlScript | kScriptTypeSeen)) == 0) {
    // Between attributes, as after <option{{if .on}} selected{{end}}. A name one branch
    // left open must not be continued by what follows.
    *joined = a;
    joined->state = State::kTag;
    // The union keeps the warnings of both branches: http-equiv written in only one of them still
    // makes Refusal reject a value in a later content.
    joined->flags = a.flags | b.flags;
    // In the option example one branch ends in kAttrName and the other in kTagName, so the result
    // is kTag with this flag, and a value right there is refused.
    if (a.state != State::kTag || b.state != State::kTag) joined->flags |= kNameFromValue;
    return true;
  }
  HtmlContext a2 = a, b2 = b;
  // With the URL part blanked on both sides, equality means that nothing else differs.
  a2.url = b2.url = UrlPart::kNone;
  if (a2 == b2 && a.url != UrlPart::kNone && b.url != UrlPart::kNone) {
    // Different places in one URL: the strictest escaping serves both.
    *joined = a;
    // An empty branch at kStart and one that wrote /x, at kPath, meet in kAfterValue. kPath and
    // kQuery meet in kQuery.
    joined->url = UrlStartish(a.url) || UrlStartish(b.url) ? UrlPart::kAfterValue : UrlPart::kQuery;
    return true;
  }
  // Starts again from the full contexts, so that here only the meaning of a slash may differ and
  // the URL parts must be equal.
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

std::string HtmlContext::Describe() const {
  // Indexed by the number of the State, without a bounds check, so a new State needs its text at
  // the same position.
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
  // Indexed by Element in the same way. An empty entry means that no element is named in the
  // message.
  static constexpr std::string_view kElements[] = {
      "",     "script", "style", "title",    "textarea", "meta",    "base",     "svg", "svg",
      "math", "",       "",      "noscript", "iframe",   "noembed", "noframes", "xmp", "plaintext"};
  if (std::string_view name = kElements[static_cast<size_t>(element)]; !name.empty()) {
    s += " of <";
    s += name;
    s += ">";
  }
  // For kJs and kCss states this tells an attribute from an element: a string in an onclick reads
  // as a script string in an attribute value. The text for kAttr says so already.
  if (delim != Delim::kNone && state != State::kAttr) s += " in an attribute value";
  if (delim == Delim::kAdded) s += " that a value began (quoted by the engine)";
  if (url == UrlPart::kQuery) {
    s += " (URL query)";
  } else if (url != UrlPart::kNone) {
    s += " (URL)";
  }
  AppendPending(*this, s);
  if (InForeign(*this)) {
    s += " in SVG or MathML";
  } else if (foreign != 0) {
    s += " in HTML inside SVG or MathML";
  }
  return s;
}

}  // namespace platform::templates
