// Places where the browser reads a page differently from a first model of it: at the end
// of a text, at a line end, in a scheme, a comment or a list. One table per class, each
// with hostile values (.v and .w) and the exact page, or the refusal at load.
#include <gtest/gtest.h>

#include "platform/templates/template_dir_for_test.h"

namespace platform::templates {
namespace {

using value::Map;
using value::Value;

struct Case {
  const char* text;
  const char* v;  // the value of .v
  const char* w;  // the value of .w
  const char* want;
};

// Inside quotes this is one value. Where quotes are missing or paired wrongly, its blanks would
// split it and onerror would become an attribute of its own.
constexpr const char* kSet = "x onerror=alert(1) y";

// Both values are always present as text, so an "if" on .w takes its branch only when the case
// gives it a non-empty string. A refusal at load and an error at render both come back through
// r.error() and compare like a page.
void Check(std::span<const Case> cases) {
  for (const auto& c : cases) {
    auto r = RenderOne(c.text, Map{{"v", Value(c.v)}, {"w", Value(c.w)}});
    EXPECT_EQ(r.ok() ? *r : "ERROR: " + r.error().text(), c.want) << c.text;
  }
}

TEST(EscapeClasses, AValueThatBeginsAnUnquotedValueIsQuoted) {
  // With nothing written for an empty src, the browser would skip the blank and take the alt text
  // up to its first blank as the value of src, leaving onerror as a real attribute. The added
  // quotes run to the end of the whole value: template text after the action stays inside with its
  // own quote escaped (x&#34;y), and two actions in a row share one pair. An empty value in
  // onclick still prints an empty script string.
  const Case cases[] = {
      {"<img src={{.w}} alt=\"{{.v}}\">", kSet, "", "<img src=\"\" alt=\"x onerror=alert(1) y\">"},
      {"<img src={{.w}} alt=\"{{.v}}\">", kSet, "/a b.png",
       "<img src=\"/a%20b.png\" alt=\"x onerror=alert(1) y\">"},
      {"<p title={{.w}} lang={{.v}}>t</p>", "a b=c", "", "<p title=\"\" lang=\"a b=c\">t</p>"},
      {"<p title={{.w}}x\"y z=1>t</p>", "", "", "<p title=\"x&#34;y\" z=1>t</p>"},
      {"<iframe srcdoc={{.w}} title=\"{{.v}}\"></iframe>", kSet, "",
       "<iframe srcdoc=\"\" title=\"x onerror=alert(1) y\"></iframe>"},
      {"<p style={{.w}} title=\"{{.v}}\">t</p>", kSet, "",
       "<p style=\"\" title=\"x onerror=alert(1) y\">t</p>"},
      {"<p onclick={{.w}} title=\"{{.v}}\">t</p>", kSet, "",
       "<p onclick=\"&#34;&#34;\" title=\"x onerror=alert(1) y\">t</p>"},
      {"<img srcset={{.w}} alt={{.v}}>", kSet, "",
       "<img srcset=\"\" alt=\"x onerror=alert(1) y\">"},
      {"<p title={{.w}}{{.v}}>t</p>", "\" onclick=alert(1)", "",
       "<p title=\"&#34; onclick=alert(1)\">t</p>"},
  };
  Check(cases);
}

TEST(EscapeClasses, AnAttributeNameFromAValueIsNeverEmpty) {
  // HTML allows blanks before "=", so an empty name after href would hand the quoted text to href
  // itself. The word "blocked" keeps the "=" on an attribute of its own. A harmless name such as
  // title is printed as it is.
  const Case cases[] = {
      {"<a {{.w}}=\"{{.v}}\">l</a>", kSet, "", "<a blocked=\"x onerror=alert(1) y\">l</a>"},
      {"<a href {{.w}}=\"{{.v}}\">l</a>", "javascript:alert(1)", "",
       "<a href blocked=\"javascript:alert(1)\">l</a>"},
      {"<a {{.w}}>l</a>", "", "title", "<a title>l</a>"},
  };
  Check(cases);
}

TEST(EscapeClasses, SchemesThatTheTemplateWrites) {
  constexpr const char* kRefusal =
      "ERROR: template: page:1: a value in a URL whose scheme the template writes and that is no "
      "http, https, mailto or tel (javascript:, data:): put code in a <script> and data in a "
      "data-... attribute";
  // The scheme is recognised as the browser would see it: after character references are decoded,
  // with tabs and line ends dropped, and in either letter case. So "&colon;", "&#9;" and a
  // carriage return in the middle of the word are refused too. A colon after a slash, as in /a:b/,
  // belongs to the path and starts no scheme.
  const Case cases[] = {
      {"<a href=\"javascript:f('{{.v}}')\">l</a>", "');alert(1)//", "", kRefusal},
      {"<iframe src=\"data:text/html,{{.v}}\"></iframe>", "<script>alert(1)</script>", "",
       kRefusal},
      {"<form action=\"javascript:{{.v}}\"></form>", "alert(1)", "", kRefusal},
      {"<a href=\"javascript&colon;{{.v}}\">l</a>", "alert(1)", "", kRefusal},
      {"<a href=\"java&#9;script:{{.v}}\">l</a>", "alert(1)", "", kRefusal},
      {"<a href=\"Java\rScript:{{.v}}\">l</a>", "alert(1)", "", kRefusal},
      {"<a href=javascript:{{.v}}>l</a>", "alert(1)", "", kRefusal},
      {"<a href=\"https://example.com/{{.v}}\">l</a>", "a b", "",
       "<a href=\"https://example.com/a%20b\">l</a>"},
      {"<a href=\"mailto:{{.v}}\">l</a>", "a@b.c", "", "<a href=\"mailto:a@b.c\">l</a>"},
      {"<a href=\"tel:{{.v}}\">l</a>", "+1 2", "", "<a href=\"tel:+1%202\">l</a>"},
      {"<a href=\"/a:b/{{.v}}\">l</a>", "c", "", "<a href=\"/a:b/c\">l</a>"},
  };
  Check(cases);
}

TEST(EscapeClasses, UnquotedValuesAreRefusedWhereQuotedOnesAre) {
  // Leaving out the quotes changes neither the refusals nor the reasons for them. In the last case
  // the value "quot;" would join the template's & into a reference that the browser decodes to a
  // quote inside the script; the case before it shows that a plain value in onclick is accepted
  // and becomes a string literal.
  const Case cases[] = {
      {"<script src={{.v}}></script>", "https://evil.example/x.js", "",
       "ERROR: template: page:1: a value in the URL of <script src> before its query"},
      {"<base href={{.v}}>", "https://evil.example/", "",
       "ERROR: template: page:1: a value in the URL of <base>"},
      {"<meta http-equiv=refresh content={{.v}}>", "0;url=javascript:alert(1)", "",
       "ERROR: template: page:1: a value in the content of <meta http-equiv>"},
      {"<script type={{.v}}></script>", "module", "",
       "ERROR: template: page:1: a value in the type of <script>"},
      {"<p onclick={{.v}}>t</p>", "alert(1)", "", "<p onclick=\"&#34;alert(1)&#34;\">t</p>"},
      {"<p onclick=x=&{{.v}}>t</p>", "quot;", "",
       "ERROR: template: page:1: a value that could complete a character reference: write "
       "&amp; for a & before a value"},
  };
  Check(cases);
}

TEST(EscapeClasses, RawTextInSrcdocEndsWhereTheBrowserEndsIt) {
  // Raw text ends only at the end tag of its own element. The closing b tag inside the script and
  // the name scriptx do not end it, so those values still lie in a script and are refused. Upper
  // case and a blank before the ">" do end it, and the value after is ordinary text of the inner
  // document, escaped once for that document and once for the attribute.
  const Case cases[] = {
      {"<iframe srcdoc=\"<script>document.write('<b>hi</b>'); var n = {{.v}};</script>\">"
       "</iframe>",
       "alert(1)", "",
       "ERROR: template: page:1: a value inside a tag or a script of a srcdoc document"},
      {"<iframe srcdoc=\"<style>p{}</p></style><p>{{.v}}</p>\"></iframe>", "<b>", "",
       "<iframe srcdoc=\"<style>p{}</p></style><p>&amp;lt;b&amp;gt;</p>\"></iframe>"},
      {"<iframe srcdoc=\"<script>x = '</scriptx>'; {{.v}}</script>\"></iframe>", "alert(1)", "",
       "ERROR: template: page:1: a value inside a tag or a script of a srcdoc document"},
      {"<iframe srcdoc=\"<script>1</SCRIPT ><i>{{.v}}</i>\"></iframe>", "<b>", "",
       "<iframe srcdoc=\"<script>1</SCRIPT ><i>&amp;lt;b&amp;gt;</i>\"></iframe>"},
  };
  Check(cases);
}

TEST(EscapeClasses, EveryLineTerminatorAfterABackslash) {
  // A backslash before a line end continues the string, and CR LF counts as one line end: if only
  // the CR were skipped, the LF would seem to break the string and every quote after it would be
  // paired wrongly. U+2028 counts as a line end as well.
  const Case cases[] = {
      {"<script>var s = 'one \\\r\ntwo'; var n = {{.v}};</script>", "alert(1)", "",
       "<script>var s = 'one \\\r\ntwo'; var n = \"alert(1)\";</script>"},
      {"<script>var s = 'one \\\rtwo'; var n = {{.v}};</script>", "alert(1)", "",
       "<script>var s = 'one \\\rtwo'; var n = \"alert(1)\";</script>"},
      {"<script>var s = 'one \\\xE2\x80\xA8two'; var n = {{.v}};</script>", "alert(1)", "",
       "<script>var s = 'one \\\xE2\x80\xA8two'; var n = \"alert(1)\";</script>"},
      {"<script>var s = `one \\\r\ntwo ${ {{.v}} }`;</script>", "alert(1)", "",
       "<script>var s = `one \\\r\ntwo ${ \"alert(1)\" }`;</script>"},
      {"<script>var s = 'a\\{{if .v}}{{end}}'; x = {{.v}};</script>", "alert(1)", "",
       "<script>var s = 'a\\'; x = alert(1);</script>"},  // all one string
      {"<script>var s = 'a\\{{.v}}';</script>", "';alert(1)//", "",
       "ERROR: template: page:1: a value right after a \\ in a script string, template literal "
       "or regular expression: put the \\ into the value, or write \\\\ for a back slash"},
  };
  Check(cases);
}

TEST(EscapeClasses, ScriptsThatChooseWhereCodeComesFrom) {
  constexpr const char* kRefusal =
      "ERROR: template: page:1: a value in an import map or speculation rules, which choose "
      "where code comes from: write them whole in the template";
  // The refusal depends on the type alone: it holds for quoted and unquoted type attributes, for a
  // value inside a JSON string and for one standing as a whole JSON value, and even for a harmless
  // path such as /a.
  const Case cases[] = {
      {"<script type=\"importmap\">{\"imports\": {\"app\": \"{{.v}}\"}}</script>",
       "data:text/javascript,alert(1)", "", kRefusal},
      {"<script type=importmap>{\"imports\": {\"app\": {{.v}}}}</script>", "//evil.example/a.js",
       "", kRefusal},
      {"<script type=\"speculationrules\">{\"prefetch\": [{\"urls\": [\"{{.v}}\"]}]}</script>",
       "/a", "", kRefusal},
  };
  Check(cases);
}

TEST(EscapeClasses, EveryItemOfAnAnimationListIsAUrl) {
  // In values, ";" separates the URLs. Inside a value it becomes %3B, so the first case stays one
  // relative URL whose colon comes after a slash. After the template's own ";", with or without a
  // blank, a new URL begins and its scheme is checked again, giving #blocked.
  const Case cases[] = {
      {"<svg><a><animate attributeName=\"href\" values=\"{{.v}}\"/></a></svg>",
       "/a;javascript:alert(1)", "",
       "<svg><a><animate attributeName=\"href\" values=\"/a%3Bjavascript:alert(1)\"/></a></svg>"},
      {"<svg><a><animate attributeName=\"href\" values=\"/a; {{.v}}\"/></a></svg>",
       "javascript:alert(1)", "",
       "<svg><a><animate attributeName=\"href\" values=\"/a; #blocked\"/></a></svg>"},
      {"<svg><a><animate attributeName=\"href\" values=\"/a;{{.v}}\"/></a></svg>",
       "javascript:alert(1)", "",
       "<svg><a><animate attributeName=\"href\" values=\"/a;#blocked\"/></a></svg>"},
      {"<svg><a><animate attributeName=\"href\" {{.v}}=\"javascript:alert(1)\"/></a></svg>", "to",
       "", "<svg><a><animate attributeName=\"href\" blocked=\"javascript:alert(1)\"/></a></svg>"},
      {"<svg><a><animate {{.v}}=\"href\" to=\"/a\"/></a></svg>", "attributeName", "",
       "<svg><a><animate blocked=\"href\" to=\"/a\"/></a></svg>"},
      {"<svg><a><set attributeName=\"href\" {{.v}}=\"/a\"/></a></svg>", "values", "",
       "<svg><a><set attributeName=\"href\" blocked=\"/a\"/></a></svg>"},
  };
  // The last three cases take an attribute name from a value. On these elements the names decide
  // which attribute is animated and which holds URLs, so "to", "values" and "attributeName" are
  // replaced although each is an ordinary name.
  Check(cases);
}

TEST(EscapeClasses, AValueAfterABackslashInARegularExpression) {
  // What counts is whether the backslash is still open. A single one would take the first
  // character of the value as its partner, so that is refused, inside a character class too. Two
  // form a finished pair, and the value after them is escaped as usual, with "/" written as \/. In
  // the third case the escaped bracket leaves the class open, so the bracket in the value is
  // escaped as well.
  const Case cases[] = {
      {"<script>var r = /\\{{.v}}/;</script>", "/;alert(1);//", "",
       "ERROR: template: page:1: a value right after a \\ in a script string, template literal "
       "or regular expression: put the \\ into the value, or write \\\\ for a back slash"},
      {"<script>var r = /\\\\{{.v}}/;</script>", "/;alert(1);//", "",
       "<script>var r = /\\\\\\/;alert\\(1\\);\\/\\//;</script>"},
      {"<script>var r = /[\\]{{.v}}]/;</script>", "]/;alert(1)//", "",
       "<script>var r = /[\\]\\]\\/;alert\\(1\\)\\/\\/]/;</script>"},
      {"<script>var r = /[\\{{.v}}]/;</script>", "x", "",
       "ERROR: template: page:1: a value right after a \\ in a script string, template literal "
       "or regular expression: put the \\ into the value, or write \\\\ for a back slash"},
  };
  Check(cases);
}

TEST(EscapeClasses, ASubstitutionThatBeginsAcrossAnAction) {
  const Case cases[] = {
      {"<script>var t = `${{.w}}{ {{.v}} }`;</script>", "alert(1)", "",
       "ERROR: template: page:1: a value right after $ in a template literal, where the text "
       "after could begin ${: write \\$ for the dollar"},
      {"<script>var t = `${{if .w}}{{end}}{ {{.v}} }`;</script>", "alert(1)", "",
       "<script>var t = `${ \"alert(1)\" }`;</script>"},
      {"<script>var t = `\\${{.v}}`;</script>", "{alert(1)}", "",
       "<script>var t = `\\$\\u007Balert(1)\\u007D`;</script>"},
      {"<script>var t = `\\$ {{.v}}`;</script>", "{alert(1)}", "",
       "<script>var t = `\\$ \\u007Balert(1)\\u007D`;</script>"},
  };
  Check(cases);
}

TEST(EscapeClasses, RegularExpressionOrDivision) {
  // Whether a slash divides or opens a regular expression depends on what precedes it, and a wrong
  // choice would pair the later quotes wrongly. After a dot, "with" and "return" are property
  // names, so the slash divides, even with a line break between. After the closing bracket of an
  // if condition it opens an expression, whose quote starts no string. In attributes the
  // references are decoded first: &ensp; and &NewLine; are blanks, while the unknown &nosuch;
  // stays as written.
  const Case cases[] = {
      {"<script>x = o.with(1) / 2; y = '{{.v}}';</script>", "';alert(1)//", "",
       "<script>x = o.with(1) / 2; y = '\\u0027;alert(1)\\/\\/';</script>"},
      {"<script>x = o.\nreturn / 2; y = '{{.v}}';</script>", "';alert(1)//", "",
       "<script>x = o.\nreturn / 2; y = '\\u0027;alert(1)\\/\\/';</script>"},
      {"<script>if /* c */ (x) /'/.test(s); y = {{.v}};</script>", "alert(1)", "",
       "<script>if /* c */ (x) /'/.test(s); y = \"alert(1)\";</script>"},
      {"<p onclick=\"x = a&ensp;/&ensp;2; y = '{{.v}}'\">t</p>", "';alert(1)//", "",
       "<p onclick=\"x = a&ensp;/&ensp;2; y = '\\u0027;alert(1)\\/\\/'\">t</p>"},
      {"<p onclick=\"x = 1 &nosuch; /&quot;/; y = {{.v}}\">t</p>", "alert(1)", "",
       "<p onclick=\"x = 1 &nosuch; /&quot;/; y = &#34;alert(1)&#34;\">t</p>"},
      {"<p onclick=\"if&NewLine;(x) /&quot;/.test(s); y = {{.v}}\">t</p>", "alert(1)", "",
       "<p onclick=\"if&NewLine;(x) /&quot;/.test(s); y = &#34;alert(1)&#34;\">t</p>"},
  };
  Check(cases);
}

TEST(EscapeClasses, CommentsThatBeginAcrossABranch) {
  // A slash at the end of one text and a "*" or "/" at the start of the next form a comment when
  // the branch between prints nothing, so the slash cannot be judged before the next text is seen.
  // Once the comment ends, the scan goes on from the code before it: the third case still divides
  // a by 2.
  const Case cases[] = {
      {"<script>x = 4 /{{if .w}}{{end}}* c */ {{.v}}</script>", ";alert(1);", "",
       "<script>x = 4 /* c */ \";alert(1);\"</script>"},
      {"<script>x = /{{if .w}}{{end}}* c */ {{.v}}</script>", ";alert(1);", "",
       "<script>x = /* c */ \";alert(1);\"</script>"},
      {"<script>x = a /{{if .w}}{{end}}/ c\n/ 2; y = '{{.v}}'</script>", "';alert(1)//", "",
       "<script>x = a // c\n/ 2; y = '\\u0027;alert(1)\\/\\/'</script>"},
      {"<script>y = 1{{if .w}}\n{{end}}--> `\nx = {{.v}}`</script>", "${alert(1)}", "",
       "ERROR: template: page:2: cannot escape for a --> where branches disagree on whether a "
       "line of the script began (it would be a comment in one of them)"},
      {"<script>\n--> `\nx = {{.v}}`</script>", "${alert(1)}", "",
       "<script>\n--> `\nx = \"${alert(1)}\"`</script>"},
  };
  Check(cases);
}

TEST(EscapeClasses, TheTypeOfAScriptIsJudgedWhole) {
  const Case cases[] = {
      {"<script type=\"text/{{if .w}}x-template{{else}}javascript{{end}}\">var a = {{.v}};"
       "</script>",
       "alert(1)", "",
       "ERROR: template: page:1: cannot escape for a type of <script> split by an action or a "
       "branch: write the whole start tag in each branch ({{if .x}}<script "
       "type=\"a\">{{else}}<script>{{end}})"},
      {"<script type=\"text/javascript\" type=\"text/template\">var a = {{.v}};</script>",
       "alert(1)", "",
       "<script type=\"text/javascript\" type=\"text/template\">var a = \"alert(1)\";</script>"},
      {"<script type=\"text/template\" type=\"text/javascript\"><b>{{.v}}</b></script>",
       "</script>", "",
       "<script type=\"text/template\" type=\"text/javascript\"><b>\"\\u003C\\/script\\u003E\"</b>"
       "</script>"},
  };
  Check(cases);
}

TEST(EscapeClasses, AValueThatCouldCompleteACommentOpening) {
  const Case cases[] = {
      {"<script>var s = \"<!{{.v}}\";</script>", "--", "",
       "ERROR: template: page:1: a value right after <! or <!- in a script, which it could make "
       "<!--: write the < as \\x3C"},
      {"<script>var s = `<!-{{.v}}`;</script>", "-", "",
       "ERROR: template: page:1: a value right after <! or <!- in a script, which it could make "
       "<!--: write the < as \\x3C"},
      {"<script>var s = \"<{{.v}}\";</script>", "!--<script>", "",
       "<script>var s = \"<\\u0021--\\u003Cscript\\u003E\";</script>"},
      {"<p>a <!{{.v}}</p>", "--", "",
       "ERROR: template: page:1: a value right after <! or <!- in HTML text, which it could "
       "make a comment: write &lt;! for the text"},
      {"<p>a <!-{{if .w}}{{end}}- {{.v}} --></p>", "<b>", "",
       "ERROR: template: page:1: cannot escape for <!-- split by an action or a branch: write it "
       "whole"},
      {"<script>var s = \"<!-{{if .w}}{{end}}-<script>\";</script>", "", "",
       "ERROR: template: page:1: cannot escape for <script inside <!-- in a script (the script "
       "would not end at its </script>)"},
      {"<script>document.write(\"<!-- note -->\"); var a = {{.v}};</script>", "alert(1)", "",
       "<script>document.write(\"<!-- note -->\"); var a = \"alert(1)\";</script>"},
  };
  // The sixth case contains no value and is refused all the same: a script start tag after an open
  // comment mark puts the HTML parser in a state where the next closing tag does not end the
  // script. In the last case the mark is closed within the string, so the value after it is
  // printed normally.
  Check(cases);
}

TEST(EscapeClasses, AnEndTagAtTheEndOfAText) {
  // A value directly after the name of an end tag could lengthen that name, so it is refused even
  // when it would print nothing. An empty branch is different: the texts around it join into a
  // real end tag. In the last case this happens inside a script string, which the HTML parser
  // knows nothing about, so the script ends there and the value is escaped as HTML text.
  const Case cases[] = {
      {"<script>var a = 1;</script{{.v}}>", "", "",
       "ERROR: template: page:1: a value that could complete an end tag: write <\\/ in a script "
       "string"},
      {"<script>var a = 1;</script{{if .w}}{{end}}><p>{{.v}}</p>", "<b>", "",
       "<script>var a = 1;</script><p>&lt;b&gt;</p>"},
      {"<title>a</title{{.v}}>", "x", "",
       "ERROR: template: page:1: a value that could complete an end tag: write &lt;/ for the "
       "text"},
      {"<script>var a = '</scr{{if .w}}{{end}}ipt>'; <p>{{.v}}</p>", "<b>", "",
       "<script>var a = '</script>'; <p>&lt;b&gt;</p>"},
  };
  Check(cases);
}

TEST(EscapeClasses, RawTextElementsEndOnlyAtTheirEndTag) {
  // To a browser that runs scripts the content of noscript is raw text, so the closing tag inside
  // the title quotes ends the element and the img after it is a real tag. Its onerror value is
  // therefore written as a quoted script literal. The same holds for xmp. In the href and iframe
  // cases the value itself carries the closing tag, and escaping its "<" keeps it from ending the
  // element.
  const Case cases[] = {
      {"<noscript><p title=\"</noscript><img src=x onerror={{.v}}>\"></noscript>", "alert(1)", "",
       "<noscript><p title=\"</noscript><img src=x onerror=\"&#34;alert(1)&#34;\">\"></noscript>"},
      {"<xmp><p title=\"</xmp><p onclick={{.v}}>\"></xmp>", "alert(1)", "",
       "<xmp><p title=\"</xmp><p onclick=\"&#34;alert(1)&#34;\">\"></xmp>"},
      {"<noscript><a href=\"{{.v}}\">l</a></noscript>", "</noscript><script>alert(1)</script>", "",
       "<noscript><a href=\"&lt;/noscript&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">l</a>"
       "</noscript>"},
      {"<iframe>{{.v}}</iframe>", "</iframe><script>alert(1)</script>", "",
       "<iframe>&lt;/iframe&gt;&lt;script&gt;alert(1)&lt;/script&gt;</iframe>"},
      {"<noembed>a</noembed{{.v}}>", "", "",
       "ERROR: template: page:1: a value that could complete an end tag: write &lt;/ for the "
       "text"},
  };
  Check(cases);
}

TEST(EscapeClasses, HtmlInsideSvgAndMathMl) {
  // Inside foreignObject, the mtext of MathML and the title of SVG the content is HTML again, so
  // script, style and textarea hold raw text and take their usual escaping. A p tag closes the
  // svg, which makes the title after it an HTML one. Directly in svg, script text is markup and is
  // refused; mtext has no special meaning there, so the sixth case is refused without any value.
  const Case cases[] = {
      {"<svg><foreignObject><script>var a = {{.v}};</script></foreignObject></svg>",
       "</script><script>alert(1)//", "",
       "<svg><foreignObject><script>var a = \"\\u003C\\/script\\u003E\\u003Cscript\\u003Ealert(1)"
       "\\/\\/\";</script></foreignObject></svg>"},
      {"<math><mtext><style>p { color: {{.v}} }</style></mtext></math>", "red} body {x:y", "",
       "<math><mtext><style>p { color: blocked }</style></mtext></math>"},
      {"<svg><title><textarea>{{.v}}</textarea></title></svg>", "</textarea><b>", "",
       "<svg><title><textarea>&lt;/textarea&gt;&lt;b&gt;</textarea></title></svg>"},
      {"<svg><p><title>{{.v}}</title>", "</title><b>", "",
       "<svg><p><title>&lt;/title&gt;&lt;b&gt;</title>"},
      {"<svg><script>var a = {{.v}};</script></svg>", "1", "",
       "ERROR: template: page:1: cannot escape for <script> or <style> inside SVG or MathML, where "
       "their text is markup: put them outside the <svg> or <math>, or inside its <foreignObject> "
       "or <mtext>"},
      {"<svg><mtext><style></style></svg>", "", "",
       "ERROR: template: page:1: cannot escape for <script> or <style> inside SVG or MathML, where "
       "their text is markup: put them outside the <svg> or <math>, or inside its <foreignObject> "
       "or <mtext>"},
      {"<svg><![CDATA[</svg><script>]]></script><p>{{.v}}</p></svg>", "<b>", "",
       "<svg><![CDATA[</svg><script>]]></script><p>&lt;b&gt;</p></svg>"},
      {"<svg><![CDATA[ {{.v}} ]]></svg>", "x", "",
       "ERROR: template: page:1: cannot escape for a <![CDATA[ section of SVG or MathML that does "
       "not end in the same text: write it whole, without {{...}} in it"},
      {"<svg><font color=red>{{.v}}</font></svg>", "", "",
       "ERROR: template: page:1: cannot escape for <font> inside SVG or MathML (with color, face "
       "or "
       "size it ends them): write <span>"},
  };
  // A CDATA section runs to its ]]>, so the closing svg tag and the script tag inside it are only
  // characters, and the value after it is ordinary text. A value within the section is refused.
  Check(cases);
}

}  // namespace
}  // namespace platform::templates
