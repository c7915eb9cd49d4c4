// The HTML state machine over literal text: (start, text) -> end, case by case.
#include "platform/templates/html_scanner.h"

#include <gtest/gtest.h>

namespace platform::templates {
namespace {

using S = State;

// The state defaults to kAttr because only script and style values run a state of their own inside
// the quotes, so the style case passes kCss as the third argument. The element keeps its default,
// and a case on a particular element sets it afterwards.
HtmlContext AttrValue(Attr a, Delim d = Delim::kDouble, S s = S::kAttr) {
  return {.state = s, .delim = d, .attr = a};
}

// The part of the URL matters as much as the state here: kStart, kScheme, kPath and kQuery all
// share kAttr. Srcset cases pass their own attribute kind and reuse the same parts, plus
// kDescriptor.
HtmlContext Url(UrlPart u, Delim d = Delim::kDouble, enum Attr a = Attr::kUrl) {
  HtmlContext c = AttrValue(a, d);
  c.url = u;
  return c;
}

// The slash field says what a "/" would mean next: kRegexp where an operand is due, as after "x =
// ", and kDiv after an operand, as after "x". No flags are set, since the first token that is
// neither blank nor comment clears the kLineStart that the opening tag left; a case ending before
// such a token must add it using With.
HtmlContext Js(S s, JsSlash slash = JsSlash::kRegexp) {
  return {.state = s, .element = Element::kScript, .slash = slash};
}

// Unlike in a script element, the delimiter is set and the element keeps its default: the
// attribute kind alone sends the value to the JavaScript scanner.
HtmlContext JsAttr(S s, JsSlash slash = JsSlash::kRegexp) {
  return {.state = s, .delim = Delim::kDouble, .attr = Attr::kScript, .slash = slash};
}

// Only the state and the problem are filled in, because the test compares nothing else once
// scanning has failed.
HtmlContext Error(Problem p) {
  HtmlContext c;
  c.state = S::kError;
  c.problem = p;
  return c;
}

// The context is taken by value, so the flags are added to a copy and calls can be nested around
// the other helpers.
HtmlContext With(HtmlContext c, uint32_t flags) {
  c.flags |= flags;
  return c;
}

// An open tag keeps its element in the context while its attributes are read, so what is expected
// inside an iframe's srcdoc must name the iframe too.
HtmlContext InIframe(HtmlContext c) {
  c.element = Element::kIframe;
  return c;
}

// c after text that ends in the first n characters of an end tag or of "<!--".
HtmlContext Lead(HtmlContext c, uint8_t n) {
  // The count includes the "</": "</title" gives 7 and "</scr" gives 5. A lead of "<!" or "<!-"
  // would also need kLeadComment, which this helper does not set.
  c.lead = n;
  return c;
}

// The name only labels a failure and need not be unique; "after a name" stands for both an
// attribute and a script case. An empty start is plain page text, while a filled one resumes where
// an earlier text stopped. Unless an error is expected, want must match in every field that the
// comparison covers, flags and lead included.
struct Case {
  const char* name;
  HtmlContext start;
  const char* text;
  HtmlContext want;
};

// Where the text before a value leaves it: what escaping chooses from.
const Case kCases[] = {
    {"text", {}, "<p>a & b</p>", {}},
    {"tag", {}, "<p ", {.state = S::kTag}},
    {"tag name at the end", {}, "<p", {.state = S::kTagName}},
    {"< at the end", {}, "a <", {.state = S::kTagOpen}},
    {"</ at the end", {}, "a </", {.state = S::kEndTagOpen}},
    {"< resumed", {.state = S::kTagOpen}, "p class=", {.state = S::kBeforeValue}},
    {"not a tag", {}, "a < b", {}},
    {"attribute name", {}, "<p class", {.state = S::kAttrName}},
    {"after a name", {}, "<p class ", {.state = S::kAfterName}},
    {"before a value", {}, "<p class=", {.state = S::kBeforeValue}},
    {"quoted value", {}, "<p class=\"a", AttrValue(Attr::kNone)},
    {"single quotes", {}, "<p class='a", AttrValue(Attr::kNone, Delim::kSingle)},
    {"unquoted value", {}, "<p class=a", AttrValue(Attr::kNone, Delim::kSpace)},
    {"value closed", {}, "<p class=\"a\"", {.state = S::kTag}},
    {"title", {}, "<title>a <b>", {.state = S::kRcdata, .element = Element::kTitle}},
    {"title ended", {}, "<title>a</title>", {}},
    {"title ending",
     {},
     "<title>a</title",
     Lead({.state = S::kRcdata, .element = Element::kTitle}, 7)},
    {"textarea < at the end",
     {},
     "<textarea>a<",
     Lead({.state = S::kRcdata, .element = Element::kTextarea}, 1)},
    {"comment", {}, "<!-- a", {.state = S::kHtmlCmt}},
    {"comment ended", {}, "<!-- <a href=\" -->", {}},
    {"style", {}, "<style>p { color:", {.state = S::kCss, .element = Element::kStyle}},
    {"style attribute", {}, "<p style=\"color:", AttrValue(Attr::kStyle, Delim::kDouble, S::kCss)},
    // Scripts.
    {"script", {}, "<script>var x = ", Js(S::kJs)},
    {"after a name", {}, "<script>x", Js(S::kJs, JsSlash::kDiv)},
    {"after )", {}, "<script>f(x)", Js(S::kJs, JsSlash::kDiv)},
    {"regexp after if (...)", {}, "<script>if (a(b)) /\"", Js(S::kJsRegexp)},
    {"division after (...)", {}, "<script>x = (a + b) / \"", Js(S::kJsDq)},
    {"division after a call in while (...)",
     {},
     "<script>while (f(a) / \"",
     [] {
       // "while" marks the first "(" as a keyword's, setting bit 0 of paren_keywords. The "(" of
       // the call is entered at depth 1 with its bit clear, so its ")" leaves kDiv and the "/"
       // divides. The quote then opens a string with one parenthesis still open and bit 0 still
       // set.
       HtmlContext c = Js(S::kJsDq);
       c.parens = 1;
       c.paren_keywords = 1;
       return c;
     }()},
    {"after return", {}, "<script>return", Js(S::kJs)},
    {"a property named return", {}, "<script>x = a.return / \"", Js(S::kJsDq)},
    {"regexp after return and a no-break space", {}, "<script>return\u00A0/\"", Js(S::kJsRegexp)},
    {"regexp after return and U+3000", {}, "<script>return\u3000/\"", Js(S::kJsRegexp)},
    {"division after a non-ASCII name", {}, "<script>\u0436 / \"", Js(S::kJsDq)},
    {"string", {}, "<script>x = \"a", Js(S::kJsDq)},
    {"string with an escaped quote", {}, "<script>x = 'a\\'", Js(S::kJsSq)},
    {"string ended", {}, "<script>x = \"a\"", Js(S::kJs, JsSlash::kDiv)},
    {"regexp", {}, "<script>var r = /\"", Js(S::kJsRegexp)},
    {"regexp ended", {}, "<script>var r = /\"/; var x = ", Js(S::kJs)},
    {"regexp with / in a class", {}, "<script>r = /[/\"]/g.test(s) ? ", Js(S::kJs)},
    {"regexp class open", {}, "<script>r = /[", With(Js(S::kJsRegexp), kRegexpClass)},
    {"division", {}, "<script>x = a / b / ", Js(S::kJs)},
    {"division, not a regexp", {}, "<script>x = a / \"", Js(S::kJsDq)},
    {"x++ / 2", {}, "<script>x = a++ / \"", Js(S::kJsDq)},
    {"x + /re/", {}, "<script>x = a + /\"", Js(S::kJsRegexp)},
    {"line comment", {}, "<script>x = 1 // \"", Js(S::kJsLineCmt, JsSlash::kDiv)},
    {"line comment ended",
     {},
     "<script>x = 1 // \"\n",
     With(Js(S::kJs, JsSlash::kDiv), kLineStart)},
    {"block comment", {}, "<script>/* \" */ x = ", Js(S::kJs)},
    {"template literal", {}, "<script>t = `a", Js(S::kJsTmpl)},
    {"substitution",
     {},
     "<script>t = `a${",
     [] {
       // The "${" returns the scanner to kJs one level down, with that level's count of "{" at
       // zero. The level has to be kept, or the matching "}" would not lead back to the template
       // text.
       HtmlContext c = Js(S::kJs);
       c.substitution = 1;
       return c;
     }()},
    {"braces in a substitution", {}, "<script>t = `${ {a: {b: 1}} }", Js(S::kJsTmpl)},
    {"template ended", {}, "<script>t = `${a}`;", Js(S::kJs)},
    {"nested template literal",
     {},
     "<script>t = `${ `",
     [] {
       // The level counts open "${", not open backticks, so the inner literal leaves it at 1. When
       // that literal ends, the scanner is back in the expression of the outer one.
       HtmlContext c = Js(S::kJsTmpl);
       c.substitution = 1;
       return c;
     }()},
    {"too deep template literals",
     {},
     "<script>t = `${ `${ `${ `${ `",
     Error(Problem::kNestedTemplateLiteral)},
    {"script ended in a string", {}, "<script>x = \"</script>", {}},
    {"</scr at the end", {}, "<script>x = \"</scr", Lead(Js(S::kJsDq), 5)},
    {"</script at the end", {}, "<script>x = \"</script", Lead(Js(S::kJsDq), 8)},
    {"data script",
     {},
     "<script type=\"text/template\">",
     {.state = S::kScriptData, .element = Element::kScript, .flags = kLineStart}},
    {"JSON script", {}, "<script type=\"application/ld+json\">{\"a\": \"", Js(S::kJsDq)},
    {"event handler", {}, "<p onclick=\"x = ", JsAttr(S::kJs)},
    // Character references are decoded before the script, style or URL is read.
    {"&quot; in a handler", {}, "<p onmouseover=\"x = &quot;", JsAttr(S::kJsDq)},
    {"&#34; in a handler", {}, "<p onclick=\"x = &#34;", JsAttr(S::kJsDq)},
    {"&#x22; in a handler", {}, "<p onclick=\"x = &#x22;", JsAttr(S::kJsDq)},
    {"&quot; without ;", {}, "<p onclick=\"x = &quot ", JsAttr(S::kJsDq)},
    {"&apos; and &sol;",
     {},
     "<p onclick='x = &sol;&apos;",
     [] {
       // The value decodes to x = /' and the "/" stands where an operand is due, so it begins a
       // regular expression and the quote after it is just a character in it. The delimiter is
       // searched for before decoding, so &apos; does not close the attribute.
       HtmlContext c = JsAttr(S::kJsRegexp);
       c.delim = Delim::kSingle;
       return c;
     }()},
    {"& at the end", {}, "<p onclick=\"x = &", With(JsAttr(S::kJs), kAmpPending)},
    {"&#1 at the end", {}, "<a href=\"&#1", With(Url(UrlPart::kStart), kAmpPending)},
    // URLs.
    {"URL start", {}, "<a href=\"", Url(UrlPart::kStart)},
    {"blanks keep the start", {}, "<a href=\"  \t", Url(UrlPart::kStart)},
    {"&#32; keeps the start", {}, "<a href=\"&#32;&Tab;", Url(UrlPart::kStart)},
    {"scheme letters", {}, "<a href=\"java", Url(UrlPart::kScheme)},
    {"path", {}, "<a href=\"/a/", Url(UrlPart::kPath)},
    {"after the scheme", {}, "<a href=\"http:", Url(UrlPart::kPath)},
    {"query", {}, "<a href=\"/a?q=", Url(UrlPart::kQuery)},
    {"unquoted URL", {}, "<a href=/a", Url(UrlPart::kPath, Delim::kSpace)},
    {"xlink:href",
     {},
     "<svg><a xlink:href=\"",
     [] {
       // foreign counts the open levels and nest holds two bits for each, the outermost lowest.
       // One svg is 1 and 1; a title inside it would make them 2 and 1 | 3 << 2. The <a> adds no
       // level.
       HtmlContext c = Url(UrlPart::kStart);
       c.foreign = 1;
       c.nest = 1;
       return c;
     }()},
    {"srcset start", {}, "<img srcset=\"", Url(UrlPart::kStart, Delim::kDouble, Attr::kSrcset)},
    {"srcset URL", {}, "<img srcset=\"/a.png", Url(UrlPart::kPath, Delim::kDouble, Attr::kSrcset)},
    {"srcset descriptor",
     {},
     "<img srcset=\"/a.png ",
     Url(UrlPart::kDescriptor, Delim::kDouble, Attr::kSrcset)},
    {"srcset after a comma",
     {},
     "<img srcset=\"/a.png 1x, ",
     Url(UrlPart::kStart, Delim::kDouble, Attr::kSrcset)},
    {"srcset after a comma, no blank",
     {},
     "<img srcset=\"/a.png,",
     Url(UrlPart::kStart, Delim::kDouble, Attr::kSrcset)},
    // Documents in attributes, and other elements.
    {"srcdoc text", {}, "<iframe srcdoc=\"<p>", InIframe(AttrValue(Attr::kSrcdoc))},
    {"srcdoc tag",
     {},
     "<iframe srcdoc=\"<p title=",
     [] {
       // The inner document is tracked in the inner field alone, so the outer state stays kAttr
       // and the delimiter stays that of the srcdoc attribute.
       HtmlContext c = InIframe(AttrValue(Attr::kSrcdoc));
       c.inner = Inner::kTag;
       return c;
     }()},
    {"srcdoc script",
     {},
     "<iframe srcdoc=\"<script>",
     [] {
       // A script inside srcdoc is recorded as kRaw and does not move the outer state to kJs.
       HtmlContext c = InIframe(AttrValue(Attr::kSrcdoc));
       c.inner = Inner::kRaw;
       return c;
     }()},
    {"meta content",
     {},
     "<meta name=\"description\" content=\"",
     [] {
       HtmlContext c = AttrValue(Attr::kMetaContent);
       c.element = Element::kMeta;
       return c;
     }()},
    {"meta http-equiv content",
     {},
     "<meta http-equiv=\"refresh\" content=\"",
     [] {
       // The flag is set as soon as the name http-equiv is read, whatever its value, and leaving
       // that value does not clear it. That is how it reaches the content attribute later in the
       // same tag.
       HtmlContext c = With(AttrValue(Attr::kMetaContent), kMetaHttpEquiv);
       c.element = Element::kMeta;
       return c;
     }()},
    {"base href",
     {},
     "<base href=\"",
     [] {
       // The URL part is the same as for a link; only the element tells a base href from it.
       HtmlContext c = Url(UrlPart::kStart);
       c.element = Element::kBase;
       return c;
     }()},
    {"svg", {}, "<svg viewBox=\"0 0 1 1\"><g>", {.foreign = 1, .nest = 1}},
    {"noscript is raw text", {}, "<noscript><p title=\"</noscript><p>", {}},
    {"iframe text", {}, "<iframe><b>", {.state = S::kRcdata, .element = Element::kIframe}},
    {"xmp in SVG is markup", {}, "<svg><xmp></xmp>", {.foreign = 1, .nest = 1}},
    {"plaintext never ends",
     {},
     "<plaintext></plaintext><p>",
     {.state = S::kRcdata, .element = Element::kPlaintext}},
    {"HTML in an SVG title", {}, "<svg><title>", {.foreign = 2, .nest = 1 | 3 << 2}},
    {"SVG title ended", {}, "<svg><title><b>x</b></title>", {.foreign = 1, .nest = 1}},
    {"style in MathML text",
     {},
     "<math><mtext><style>",
     {.state = S::kCss, .element = Element::kStyle, .foreign = 2, .nest = 2 | 3 << 2}},
    {"script in foreignObject",
     {},
     "<svg><foreignObject><p><script>",
     With({.state = S::kJs, .element = Element::kScript, .foreign = 2, .nest = 1 | 3 << 2},
          kLineStart)},
    {"svg in foreignObject",
     {},
     "<svg><foreignObject><svg><desc>",
     {.foreign = 4, .nest = 1 | 3 << 2 | 1 << 4 | 3 << 6}},
    {"svg ended from its title", {}, "<svg><title>a</svg>", {}},
    {"mtext is no integration point in SVG",
     {},
     "<svg><mtext><style>",
     Error(Problem::kForeignRawText)},
    {"title is none in MathML", {}, "<math><title><script>", Error(Problem::kForeignRawText)},
    {"svg inside math stays MathML",
     {},
     "<math><svg><foreignObject><style>",
     Error(Problem::kForeignRawText)},
    {"HTML ends SVG", {}, "<svg><g><p><title>", {.state = S::kRcdata, .element = Element::kTitle}},
    {"</p> ends MathML",
     {},
     "<math><mi></mi></p><textarea>",
     {.state = S::kRcdata, .element = Element::kTextarea}},
    {"font in SVG", {}, "<svg><font color=red>", Error(Problem::kForeignFont)},
    {"svg ended", {}, "<svg><g></g></svg>", {}},
    {"self-closed svg", {}, "<svg/>", {}},
    {"<script/> opens a script", {}, "<script/>", With(Js(S::kJs), kLineStart)},
    {"script in svg", {}, "<svg><script>", Error(Problem::kForeignRawText)},
    {"a name goes on after a branch",
     {.state = S::kTag, .flags = kNameFromValue},
     "x",
     Error(Problem::kNameFromValue)},
    {"a name ends after a branch", {.state = S::kTag, .flags = kNameFromValue}, ">", {}},
    {"scheme after a value", Url(UrlPart::kAfterValue),
     "script:", Error(Problem::kSchemeFromValue)},
    {"path after a value", Url(UrlPart::kAfterValue), "/a:b", Url(UrlPart::kPath)},
};

// Each case scans one text with no output string, so this checks contexts only. An error that was
// expected but did not occur falls through to the full comparison and fails there, since the
// states differ.
TEST(HtmlScanner, EndContextOfText) {
  for (const auto& c : kCases) {
    HtmlContext got = AdvanceText(c.start, c.text, nullptr);
    if (got.state == S::kError) {
      // What led there does not matter, only why.
      EXPECT_EQ(c.want.state, S::kError) << c.name << ": " << got.Describe();
      // The rest of a failed context is whatever the scanner held when it stopped, such as the
      // element or the nesting, so the full comparison is skipped.
      EXPECT_EQ(got.problem, c.want.problem) << c.name;
      continue;
    }
    // The lead is a uint8_t and would print as a character, hence the int.
    EXPECT_EQ(got, c.want) << c.name << ": got " << got.Describe() << " (flags " << got.flags
                           << ", lead " << int{got.lead} << "), want " << c.want.Describe()
                           << " (flags " << c.want.flags << ", lead " << int{c.want.lead} << ")";
  }
}

// The same "<!-- -->" is dropped between tags but kept inside an attribute value, where it is
// ordinary text.
TEST(HtmlScanner, CopiesTextWithoutComments) {
  std::string out;
  AdvanceText({}, "a<!-- b -->c<p title=\"<!-- d -->\">", &out);
  EXPECT_EQ(out, "ac<p title=\"<!-- d -->\">");
  out.clear();
  // The scanner puts the "<" back in front to read the tag whole, but marks that one byte as
  // already copied, so the output starts at "p".
  AdvanceText({.state = S::kTagOpen}, "p>", &out);
  EXPECT_EQ(out, "p>");  // the "<" was copied with the text before
}

}  // namespace
}  // namespace platform::templates
