// Escaping that no value can break out of: one table per class of place where a value
// once could, each with the hostile value and the exact page; what is refused at load.
#include <gtest/gtest.h>

#include "platform/templates/template_dir_for_test.h"

namespace platform::templates {
namespace {

using value::List;
using value::Map;
using value::Value;

// One row of a table. A row whose template is refused has a want that begins with "ERROR: ", since
// Render folds a failure into the same string as a page. As v is a C string, a row can carry text
// only, and no NUL byte; a number needs a direct call of Render.
struct Case {
  const char* text;
  const char* v;  // the value of .v
  const char* want;
};

// Gives back either the whole page or "ERROR: " and the error's text, so one string comparison
// covers both printing and refusal, and a template that is wrongly accepted shows its page in the
// failure message.
std::string Render(const std::string& text, const Value& v) {
  // The list l is the same for every row; the rows that range over $.l count on it holding exactly
  // "x" and "y", in that order.
  auto r = RenderOne(text, Map{{"v", v}, {"l", Value(List{Value("x"), Value("y")})}});
  return r.ok() ? *r : "ERROR: " + r.error().text();
}

// EXPECT_EQ rather than ASSERT_EQ lets the rows after a failing one still run, and the template
// text streamed to it tells which row failed.
void Check(std::span<const Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(Render(c.text, Value(c.v)), c.want) << c.text;
}

TEST(EscapeSoundness, ScriptAfterARegularExpression) {
  const Case cases[] = {
      {"<script>var r = /\"/; var x = {{.v}};</script>", "alert(1)",
       "<script>var r = /\"/; var x = \"alert(1)\";</script>"},
      {"<script>var r = /[/\"]/g; x = {{.v}};</script>", "alert(1)",
       "<script>var r = /[/\"]/g; x = \"alert(1)\";</script>"},
      {"<script>x = a / 2; y = '{{.v}}';</script>", "';alert(1)//",
       "<script>x = a / 2; y = '\\u0027;alert(1)\\/\\/';</script>"},
      {"<script>var r = /^{{.v}}$/;</script>", "/;alert(1);/[",
       "<script>var r = /^\\/;alert\\(1\\);\\/\\[$/;</script>"},
      {"<script>var r = /{{.v}}/;</script>", "", "<script>var r = /(?:)/;</script>"},
      {"<script>var r = /{{.v}}/;</script>", "\"</script>\n-",
       "<script>var r = /\\u0022\\u003C\\/script\\u003E\\u000A\\u002D/;</script>"},
      {"<script>return /{{.v}}/</script>", "a.b", "<script>return /a\\.b/</script>"},
      {"<script>if (x) /\"/.test(s); y = {{.v}};</script>", "alert(1)",
       "<script>if (x) /\"/.test(s); y = \"alert(1)\";</script>"},
  };
  Check(cases);
}

TEST(EscapeSoundness, TemplateLiterals) {
  const Case cases[] = {
      {"<script>var t = `${ {{.v}} }`;</script>", "alert(1)",
       "<script>var t = `${ \"alert(1)\" }`;</script>"},
      {"<script>var t = `a {{.v}} b`;</script>", "${alert(1)}`+alert(2)+`\\",
       "<script>var t = `a \\u0024\\u007Balert(1)\\u007D\\u0060+alert(2)+\\u0060\\u005C "
       "b`;</script>"},
      {"<script>var t = `${ {a: 1} } {{.v}}`;</script>", "</script><b>",
       "<script>var t = `${ {a: 1} } \\u003C\\/script\\u003E\\u003Cb\\u003E`;</script>"},
      {"<script>var t = `${ `{{.v}}` }`;</script>", "`+alert(1)+`",
       "<script>var t = `${ `\\u0060+alert(1)+\\u0060` }`;</script>"},
      {"<script>var t = `a ${ `b ${ {{.v}} }` } c`;</script>", "x",
       "<script>var t = `a ${ `b ${ \"x\" }` } c`;</script>"},
  };
  Check(cases);
}

// A browser decodes character references before it hands the attribute to the script or URL
// parser, so the place of a value is judged on the decoded text. &quot; opens a script string,
// &#x2F;a&#x2F; is a regular expression, and &#106; is the j of a scheme, after which the value's
// colon is written as %3A. &#x20; is a mere blank, so the value after it still starts the URL and
// is checked for its scheme. On output the two layers run in the other order: the script literal
// is built first, then its quotes become &#34;.
TEST(EscapeSoundness, AttributesAreDecodedBeforeTheirLanguage) {
  const Case cases[] = {
      {"<p onmouseover=\"x = &quot;{{.v}}&quot;\">", "\";alert(1)//",
       "<p onmouseover=\"x = &quot;\\u0022;alert(1)\\/\\/&quot;\">"},
      {"<p onclick=\"x = &#39;{{.v}}&#39;\">", "';alert(1)//",
       "<p onclick=\"x = &#39;\\u0027;alert(1)\\/\\/&#39;\">"},
      {"<p onclick=\"x = &#x2F;a&#x2F;; y = {{.v}}\">", "alert(1)",
       "<p onclick=\"x = &#x2F;a&#x2F;; y = &#34;alert(1)&#34;\">"},
      {"<a href=\"&#106;{{.v}}\">", "avascript:alert(1)",
       "<a href=\"&#106;avascript%3Aalert(1)\">"},
      {"<a href=\"&#x20;{{.v}}\">", "javascript:alert(1)", "<a href=\"&#x20;#blocked\">"},
      {"<p onclick=\"x = &{{.v}}\">", "#39;alert(1)",
       "ERROR: template: page:1: a value that could complete a character reference: write "
       "&amp; for a & before a value"},
  };
  Check(cases);
}

// The attribute's value is parsed as HTML a second time, so a value in its text is escaped twice:
// < becomes &lt; for the inner document, then &amp;lt; for the attribute around it. With one layer
// only, decoding the attribute would bring back the tag. An unquoted srcdoc gets quotes written
// around the value.
TEST(EscapeSoundness, SrcdocIsADocument) {
  const Case cases[] = {
      {"<iframe srcdoc=\"<p>{{.v}}</p>\"></iframe>", "<script>alert(1)</script>",
       "<iframe srcdoc=\"<p>&amp;lt;script&amp;gt;alert(1)&amp;lt;/script&amp;gt;</p>\">"
       "</iframe>"},
      {"<iframe srcdoc={{.v}}></iframe>", "<img src=x onerror=alert(1)>",
       "<iframe srcdoc=\"&amp;lt;img src=x onerror=alert(1)&amp;gt;\"></iframe>"},
      {"<iframe srcdoc=\"<a href='{{.v}}'>\"></iframe>", "javascript:alert(1)",
       "ERROR: template: page:1: a value inside a tag or a script of a srcdoc document"},
      {"<iframe srcdoc=\"<script>{{.v}}</script>\"></iframe>", "alert(1)",
       "ERROR: template: page:1: a value inside a tag or a script of a srcdoc document"},
  };
  Check(cases);
}

// URL parsers drop leading blanks and control characters, and tabs and line ends anywhere, so
// "\x01javascript:" and "java\tscript:" still name the script scheme and must be blocked as a
// whole. For the same reason blanks in the template do not count as the start of the URL. Once
// real text such as java stands before the value, its colon is encoded instead, so no scheme can
// form. A colon in the template right after a value cannot be encoded that way, and that template
// is refused.
TEST(EscapeSoundness, UrlsThatStartWithBlanks) {
  const Case cases[] = {
      {"<a href=\"  {{.v}}\">", "javascript:alert(1)", "<a href=\"  #blocked\">"},
      {"<a href=\"\t\n{{.v}}\">", "javascript:alert(1)", "<a href=\"\t\n#blocked\">"},
      {"<img src=\" {{.v}}\">", "javascript:alert(1)", "<img src=\" #blocked\">"},
      {"<form action=\" {{.v}}\">", " javascript:alert(1)", "<form action=\" #blocked\">"},
      {"<a href=\"{{.v}}\">", "\x01javascript:alert(1)", "<a href=\"#blocked\">"},
      {"<a href=\"{{.v}}\">", "java\tscript:alert(1)", "<a href=\"#blocked\">"},
      {"<a href=\"java{{.v}}\">", "script:alert(1)", "<a href=\"javascript%3Aalert(1)\">"},
      {"<a href=\"{{.v}}:alert(1)\">", "javascript",
       "ERROR: template: page:1: cannot escape for a URL scheme ending after a value (\":\" "
       "right after {{...}})"},
      {"<a href=\"  {{.v}}\">", "https://example.com/a b",
       "<a href=\"  https://example.com/a%20b\">"},
  };
  Check(cases);
}

// A comma followed by a new candidate puts the value back at the start of a URL, where its scheme
// is checked again. After a URL and a blank the value is a descriptor: "2x" passes, "1x,
// javascript:alert(1)" does not. Within a URL, blanks and commas are encoded, so "a.png 1x,
// /evil.png" stays a single candidate, a.png%201x%2C%20/evil.png.
TEST(EscapeSoundness, EverySrcsetCandidateStartsAUrl) {
  const Case cases[] = {
      {"<img srcset=\"{{.v}}\">", "javascript:alert(1)", "<img srcset=\"#blocked\">"},
      {"<img srcset=\"/a.png 1x, {{.v}} 2x\">", "javascript:alert(1)",
       "<img srcset=\"/a.png 1x, #blocked 2x\">"},
      {"<img srcset=\"/a.png 1x,{{.v}}\">", "javascript:alert(1)",
       "<img srcset=\"/a.png 1x,#blocked\">"},
      {"<img srcset=\"/a.png {{.v}}\">", "1x, javascript:alert(1)",
       "<img srcset=\"/a.png blocked\">"},
      {"<img srcset=\"/a.png {{.v}}\">", "2x", "<img srcset=\"/a.png 2x\">"},
      {"<img srcset=\"/img/{{.v}} 1x\">", "a.png 1x, /evil.png",
       "<img srcset=\"/img/a.png%201x%2C%20/evil.png 1x\">"},
      {"<img srcset=\"{{.v}}\">", "/a.png, /b.png 2x", "<img srcset=\"/a.png%2C%20/b.png%202x\">"},
  };
  Check(cases);
}

// Places where the meaning of a value hangs on something beside it: the element, another
// attribute, or the text just before. Where the value alone decides, it is printed or replaced by
// "blocked"; where its neighbours would have to be known first, the template is refused whatever
// the value is.
TEST(EscapeSoundness, NeighbouringPlaces) {
  // Some rows come in pairs that mark a border. "0; url=..." is plain text in a description but
  // refused with http-equiv, in either order of the attributes. A value in <script src> is taken
  // only after the "?", because "/" followed by "/evil.example/x.js" would name another host. In a
  // script string "<" before a value is accepted, since the value's slash is written as \/, but
  // "</scr" is refused, since "ipt " has nothing in it to escape.
  const Case cases[] = {
      // Scripts that are no scripts get JSON.
      {"<script type=\"text/template\"><p>{{.v}}</p></script>", "</script><b>",
       "<script type=\"text/template\"><p>\"\\u003C\\/script\\u003E\\u003Cb\\u003E\"</p>"
       "</script>"},
      {"<script type=\"application/ld+json\">{\"name\": \"{{.v}}\"}</script>", "\"}</script>",
       "<script type=\"application/ld+json\">{\"name\": \"\\u0022}\\u003C\\/script\\u003E\"}"
       "</script>"},
      // SVG: title is markup there, and xlink:href a URL.
      {"<svg><title>{{.v}}</title></svg>", "<script>", "<svg><title>&lt;script&gt;</title></svg>"},
      {"<svg><a xlink:href=\"{{.v}}\"><text>x</text></a></svg>", "javascript:alert(1)",
       "<svg><a xlink:href=\"#blocked\"><text>x</text></a></svg>"},
      {"<noscript><p title=\"{{.v}}\"></p></noscript>", "</noscript><script>alert(1)</script>",
       "<noscript><p title=\"&lt;/noscript&gt;&lt;script&gt;alert(1)&lt;/script&gt;\"></p>"
       "</noscript>"},
      // Attribute names and handlers from values.
      {"<p {{.v}}=\"x\">", "onclick", "<p blocked=\"x\">"},
      {"<p {{.v}}=\"x\">", "srcdoc", "<p blocked=\"x\">"},
      {"<p {{.v}}>", "title", "<p title>"},
      {"<p on{{.v}}=\"alert(1)\">", "click",
       "ERROR: template: page:1: a value that goes on an attribute name"},
      {"<p {{.v}}click=\"x\">", "on",
       "ERROR: template: page:1: cannot escape for an attribute name that goes on after a "
       "value or a branch"},
      {"<{{.v}}>", "script",
       "ERROR: template: page:1: a value in a tag name (a < right before a value: write &lt; "
       "for the text)"},
      {"<s{{.v}}>", "cript",
       "ERROR: template: page:1: a value in a tag name (a < right before a value: write &lt; "
       "for the text)"},
      // Styles.
      {"<p style=\"background: url({{.v}})\">", "javascript:alert(1)",
       "<p style=\"background: url(blocked)\">"},
      {"<style>p { width: expression({{.v}}) }</style>", "alert(1)",
       "<style>p { width: expression(blocked) }</style>"},
      {"<style>{{.v}}</style>", "@import 'x.css';", "<style>blocked</style>"},
      {"<style>p { content: \"{{.v}}\" }</style>", "\\\" } body { color: red",
       "<style>p { content: \"blocked\" }</style>"},
      {"<p style=\"color: &quot;{{.v}}\">", "\"; color: red", "<p style=\"color: &quot;blocked\">"},
      // Meta and base.
      {"<meta name=\"description\" content=\"{{.v}}\">", "0; url=javascript:alert(1)",
       "<meta name=\"description\" content=\"0; url=javascript:alert(1)\">"},
      {"<meta http-equiv=\"refresh\" content=\"0; url={{.v}}\">", "javascript:alert(1)",
       "ERROR: template: page:1: a value in the content of <meta http-equiv>"},
      {"<meta content=\"{{.v}}\" http-equiv=\"refresh\">", "0; url=javascript:alert(1)",
       "ERROR: template: page:1: cannot escape for http-equiv after a content printed from a "
       "value"},
      {"<base href=\"{{.v}}\">", "https://evil.example/",
       "ERROR: template: page:1: a value in the URL of <base>"},
      {"<script src=\"{{.v}}\"></script>", "https://evil.example/x.js",
       "ERROR: template: page:1: a value in the URL of <script src> before its query"},
      {"<script src=\"/{{.v}}\"></script>", "/evil.example/x.js",
       "ERROR: template: page:1: a value in the URL of <script src> before its query"},
      {"<script src=\"/js/a.js?v={{.v}}\"></script>", "1&x=<",
       "<script src=\"/js/a.js?v=1%26x%3D%3C\"></script>"},
      {"<svg><a><animate attributeName=\"href\" to=\"{{.v}}\"/><text>t</text></a></svg>",
       "javascript:alert(1)",
       "<svg><a><animate attributeName=\"href\" to=\"#blocked\"/><text>t</text></a></svg>"},
      {"<script{{if .v}} type=\"text/template\"{{end}}>var a = \"{{.v}}\";</script>", "x",
       "ERROR: template: page:1: {{if}} branches end in different contexts: a tag of <script> "
       "and a tag name of <script>"},
      {"<script type=\"text/javascript; charset=utf-8\">var a = \"{{.v}}\";</script>", "x",
       "<script type=\"text/javascript; charset=utf-8\">var a = \"\"x\"\";</script>"},
      {"<script type=\"{{.v}}\"></script>", "module",
       "ERROR: template: page:1: a value in the type of <script>"},
      // End tags that a value could complete.
      {"<title>a<{{.v}}</title>", "/title ",
       "ERROR: template: page:1: a value right after < in element text: write &lt; for the "
       "text"},
      {"<script>x = \"</scr{{.v}}\"</script>", "ipt ",
       "ERROR: template: page:1: a value that could complete an end tag: write <\\/ in a "
       "script string"},
      {"<script>x = \"<{{.v}}\"</script>", "/script ", "<script>x = \"<\\/script \"</script>"},
      {"<script>x = a-{{.v}}</script>", "", "<script>x = a-\"\"</script>"},
  };
  Check(cases);
  // Needs an integer, which a Case cannot hold. Without the blank the page would read a--1, a
  // decrement instead of a subtraction.
  EXPECT_EQ(Render("<script>x = a-{{.v}}</script>", Value(-1)), "<script>x = a- -1</script>");
}

// After a branch the text must mean the same whichever way was taken. After x a slash divides,
// after + it begins a regular expression, so a slash that follows both is refused; where a +
// follows instead, the template is accepted. A range counts as a branch too, because its body may
// run zero times: "0" and "0 + value" both end in an operand, but an empty start and "x" do not
// agree. The last rows end inside an open element, which is refused with the page's name and no
// line number.
TEST(EscapeSoundness, BranchesAndEnds) {
  const Case cases[] = {
      {"<script>{{if .v}}x{{else}}+{{end}}/a/</script>", "",
       "ERROR: template: page:1: cannot escape for a / where branches disagree on whether it "
       "starts a regular expression"},
      {"<script>x = {{if .v}}a{{else}}(b){{end}} + {{.v}}</script>", "1",
       "<script>x = a + \"1\"</script>"},
      {"<p {{if .v}}on{{end}}click=\"{{.v}}\">", "alert(1)",
       "ERROR: template: page:1: cannot escape for an attribute name that goes on after a "
       "value or a branch"},
      {"<option{{if .v}} selected{{end}}>", "1", "<option selected>"},
      {"<p onclick=\"x = &{{if .v}}quot;{{end}}\">", "1",
       "ERROR: template: page:1: cannot escape for a character reference split by an action or "
       "a branch (write &amp; for a & before {{...}})"},
      {"<script>var a = 0{{range $.l}} + {{.}}{{end}};</script>", "",
       "<script>var a = 0 + \"x\" + \"y\";</script>"},
      {"<script>{{range $.l}}x{{end}} / 2</script>", "",
       "ERROR: template: page:1: cannot escape for a / where branches disagree on whether it "
       "starts a regular expression"},
      {"<script>var x = 1;", "", "ERROR: template: page: ends inside script of <script>"},
      {"<svg><g>", "", "ERROR: template: page: ends inside HTML text in SVG or MathML"},
      {"<title>x", "", "ERROR: template: page: ends inside element text of <title>"},
  };
  Check(cases);
}

// Uses an engine over three files, because the point is what stays loaded when one of them is
// refused: a, read before b, is kept, while b and c are not.
TEST(EscapeSoundness, AnEscapingErrorStopsTheWalk) {
  TemplateDir dir;
  dir.Write("a.html", "<p>{{template \"c\" .}}</p>");
  // The type decides how the script's body is escaped, so it has to be known at load and a value
  // there is refused.
  dir.Write("b.html", "<script type=\"{{.}}\"></script>");
  dir.Write("c.html", "<b>{{.}}</b>");
  Engine e(dir.path(), ".html");
  Status st = e.Load();
  // Ends the test if the load succeeds, as the next line reads the error.
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "template: b:1: a value in the type of <script>");
  EXPECT_FALSE(e.Has("b"));
  EXPECT_FALSE(e.Has("c"));  // reached after b, as after a parse error
  // Must hold for the last check to mean anything: the render has to fail over c, called from a,
  // and not because a itself is missing.
  ASSERT_TRUE(e.Has("a"));
  std::string out;
  Status r = e.Render(out, "a", {}, "");
  ASSERT_FALSE(r.ok());
  // The call to c fails only when a is rendered, and the error gives the caller's name and line,
  // a:1.
  EXPECT_EQ(r.error().text(), "template: a:1: no such template \"c\"");
}

}  // namespace
}  // namespace platform::templates
