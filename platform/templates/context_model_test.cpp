// The engine's model of where a value lands, checked against an HTML5 parser that is not
// ours (Google's gumbo). Seeded templates are built from pieces of the shapes where
// browsers and a first model once disagreed; every action prints a sentinel of its own or
// nothing. Each sentinel must land in the kind of node the engine believed: a text node of
// the element it believed, an attribute value of the kind it believed, an attribute name,
// or nowhere for a comment.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <random>
#include <string>
#include <vector>

#include "platform/core/ascii.h"
#include "platform/templates/escape.h"
#include "platform/templates/foreign.h"
#include "platform/templates/html_scanner.h"
#include "platform/templates/template_dir_for_test.h"

namespace platform::templates {
namespace {

using value::Map;
using value::Value;

// Pieces of templates; each "@" is an action.
constexpr const char* kPieces[] = {
    // Text, element text, comments.
    "<p>a @ b</p>",
    "@",
    "<title>@</title>",
    "<textarea>@</textarea>",
    "<!-- @ -->",
    "<p>a<!-- b -->@</p>",
    "<p>&lt;!@</p>",
    "<div>x\r\n@</div>",
    // Attribute values, quoted and not, and names.
    "<p title=\"@\">t</p>",
    "<p title='@'>t</p>",
    "<p title=@>t</p>",
    "<p title=x@ lang=ru>t</p>",
    "<img src=@ alt=\"@\">",
    "<p title=@ lang=@>t</p>",
    "<a @=\"@\">l</a>",
    "<a href @=\"@\">l</a>",
    "<input value=\"@\" @>",
    "<p class=@@>t</p>",
    "<p\ttitle=\"@\"\r\nlang=@>t</p>",
    // URLs, srcset, schemes the template writes.
    "<a href=\"@\">l</a>",
    "<a href=@>l</a>",
    "<a href=\"/p/@?q=@#@\">l</a>",
    "<a href=\"https://example.com/@\">l</a>",
    "<img srcset=\"/a.png 1x, @ 2x\">",
    "<img srcset=@>",
    "<form action=@><button formaction=\"@\">b</button></form>",
    // Documents in attributes.
    "<iframe srcdoc=\"<p>@</p>\"></iframe>",
    "<iframe srcdoc=@></iframe>",
    "<iframe srcdoc=\"<script>x='</b>'</script><i>@</i>\"></iframe>",
    // Scripts, with line terminators and split tokens.
    "<script>var a = @;</script>",
    "<script>var a = \"@\";</script>",
    "<script>var a = 'x \\\r\ny @';</script>",
    "<script>var a = `$@{ @ }`;</script>",
    "<script>var a = `a ${ `b ${ @ }` } c`;</script>",
    "<script>var r = /a@b/;</script>",
    "<script>x = o.with(1) / 2; y = '@';</script>",
    "<script>if /* c */ (x) /'/.test('@');</script>",
    "<script>// @\r\nvar a = @;</script>",
    "<script>document.write(\"<!-- n -->\"); var a = @;</script>",
    "<script>var a = \"<@\";</script>",
    "<script>var a = 1;</script@>",
    "<script>\n--> @\nvar a = @;</script>",
    "<script type=\"text/template\"><b>@</b></script>",
    "<script type=\"text/template\" type=\"text/javascript\"><b>@</b></script>",
    "<script type=\"application/json\">{\"a\": \"@\"}</script>",
    // Handlers, whose references are decoded first.
    "<p onclick=\"var a = &quot;@&quot;;\">t</p>",
    "<p onclick=@>t</p>",
    "<p onclick=\"x = a&ensp;/&ensp;2; y = '@'\">t</p>",
    // Styles.
    "<style>p { color: @ }</style>",
    "<p style=@>t</p>",
    // Foreign content and animations.
    "<svg><title>@</title><text x=\"@\">@</text></svg>",
    "<svg><a><animate attributeName=\"href\" values=\"/a;@\"/><text>t</text></a></svg>",
    "<math><mi>@</mi></math>",
    "<svg><foreignObject><p title=\"@\">@</p><textarea>@</textarea></foreignObject>@</svg>",
    "<math><mtext><style>p { color: @ }</style><title>@</title></mtext>@</math>",
    "<svg><desc><svg><title>@</title></svg></desc><text>@</text></svg>",
    "<svg><g><p>@</p><title>@</title>",
    // Not "</p>" in MathML: gumbo is older than the rule that it ends foreign content.
    "<svg><title>a @</svg><title>@</title>",
    "<math><svg><foreignObject>@</foreignObject></svg></math>",
    "<svg><foreignObject><script>var a = @;</script></foreignObject></svg>",
    "<svg><![CDATA[</svg><title>]]><title>@</title></svg>",
    // Not <noscript>: gumbo reads it as a browser without scripting does, as markup.
    "<xmp><p title=\"</xmp><p title=@>\">@</xmp>",
    "<iframe><b title=\"@\"></iframe>@",
    "<noembed>@</noembed>",
    "<svg><g @=\"1\"/></svg>",
};

// A template: its text, and for each action whether it prints a sentinel.
struct Generated {
  std::string text;
  std::vector<std::string> values;  // per action: the sentinel or ""
};

std::string Sentinel(size_t i) { return "zq" + std::to_string(i) + "x"; }

Generated Generate(std::mt19937& rng) {
  Generated g;
  const size_t pieces = 1 + rng() % 3;
  for (size_t p = 0; p < pieces; ++p) {
    std::string piece = kPieces[rng() % std::size(kPieces)];
    for (char ch : piece) {
      if (ch != '@') {
        g.text.push_back(ch);
        continue;
      }
      size_t n = g.values.size();
      g.text += "{{.k" + std::to_string(n) + "}}";
      g.values.push_back(rng() % 4 == 0 ? "" : Sentinel(n));
    }
  }
  return g;
}

// Where a sentinel was found in the parsed page.
struct Place {
  enum Kind { kText, kAttrName, kAttrValue } kind;
  std::string element;  // the element of the text or attribute, lower case
  bool foreign = false;
  std::string attr;           // the attribute's name
  std::string srcdoc_parent;  // inside a srcdoc document: the element of its text
  bool html_element = true;   // the element is in the HTML namespace
};

std::string TagName(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece p = e.original_tag;
  gumbo_tag_from_original_text(&p);
  return ascii::ToLower(std::string_view(p.data, p.length));
}

void Find(const GumboNode* n, std::string_view s, std::vector<Place>& out);

bool IsIntegrationPoint(const std::string& tag, GumboNamespaceEnum ns) {
  if (ns == GUMBO_NAMESPACE_SVG) return tag == "foreignobject" || tag == "desc" || tag == "title";
  return ns == GUMBO_NAMESPACE_MATHML &&
         (tag == "mi" || tag == "mo" || tag == "mn" || tag == "ms" || tag == "mtext");
}

// The element whose text holds s in the document html, or "" (or "?" when twice).
std::string TextParentIn(const std::string& html, std::string_view s) {
  GumboOutput* doc = gumbo_parse(html.c_str());
  std::vector<Place> inner;
  Find(doc->root, s, inner);
  gumbo_destroy_output(&kGumboDefaultOptions, doc);
  if (inner.size() != 1) return inner.empty() ? "" : "?";
  return inner[0].kind == Place::kText ? inner[0].element : "@" + inner[0].attr;
}

void Find(const GumboNode* n, std::string_view s, std::vector<Place>& out) {
  if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) return;
  const GumboElement& e = n->v.element;
  const std::string tag = TagName(e);
  // Text in an integration point is HTML; its attributes are not.
  const bool foreign = e.tag_namespace != GUMBO_NAMESPACE_HTML;
  const bool html_inside = !foreign || IsIntegrationPoint(tag, e.tag_namespace);
  for (unsigned i = 0; i < e.attributes.length; ++i) {
    auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
    std::string_view name(a->name), value(a->value);
    if (name.find(s) != std::string_view::npos)
      out.push_back({Place::kAttrName, tag, foreign, std::string(name), ""});
    if (value.find(s) != std::string_view::npos) {
      std::string inner = name == "srcdoc" ? TextParentIn(a->value, s) : "";
      out.push_back({Place::kAttrValue, tag, foreign, std::string(name), inner});
    }
  }
  for (unsigned i = 0; i < e.children.length; ++i) {
    auto* c = static_cast<const GumboNode*>(e.children.data[i]);
    if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE ||
        c->type == GUMBO_NODE_CDATA) {
      if (std::string_view(c->v.text.text).find(s) != std::string_view::npos)
        out.push_back({Place::kText, tag, !html_inside, "", "", !foreign});
    } else if (c->type == GUMBO_NODE_COMMENT) {
      if (std::string_view(c->v.text.text).find(s) != std::string_view::npos)
        out.push_back({Place::kText, "#comment", foreign, "", ""});
    } else {
      Find(c, s, out);
    }
  }
}

std::string RawElementOf(Element e) {
  switch (e) {
    case Element::kScript:
      return "script";
    case Element::kStyle:
      return "style";
    case Element::kTitle:
      return "title";
    case Element::kTextarea:
      return "textarea";
    case Element::kNoscript:
      return "noscript";
    case Element::kIframe:
      return "iframe";
    case Element::kNoembed:
      return "noembed";
    case Element::kXmp:
      return "xmp";
    default:
      return "";
  }
}

bool IsRawElement(const std::string& tag) {
  for (auto raw : {"script", "style", "title", "textarea", "noscript", "iframe", "noembed",
                   "noframes", "xmp", "plaintext", "#comment"})
    if (tag == raw) return true;
  return false;
}

// Why the places found differ from what the engine believed at c, or "".
std::string Mismatch(const HtmlContext& c, const std::vector<Place>& found) {
  const Escaper esc = EscaperFor(c);
  if (esc.mode == Escaper::Mode::kDrop)
    return found.empty() ? "" : "printed where the engine dropped it";
  if (found.size() != 1) return "found " + std::to_string(found.size()) + " times";
  const Place& p = found[0];
  if (esc.mode == Escaper::Mode::kAttrName)
    return p.kind == Place::kAttrName ? "" : "not an attribute name";
  if (c.state == State::kBeforeValue || c.delim != Delim::kNone) {
    if (p.kind != Place::kAttrValue) return "not in an attribute value";
    Element el = p.element == "meta"     ? Element::kMeta
                 : p.element == "script" ? Element::kScript
                                         : Element::kNone;
    Attr kind = AttrKindOf(p.attr, el);
    if (p.foreign && kind == Attr::kNone)
      kind = p.attr == "values"                                     ? Attr::kUrlList
             : p.attr == "to" || p.attr == "from" || p.attr == "by" ? Attr::kUrl
                                                                    : Attr::kNone;
    if (kind != c.attr) return "in the attribute " + p.attr + ", of another kind";
    if (c.attr == Attr::kSrcdoc && (p.srcdoc_parent.empty() || p.srcdoc_parent[0] == '@' ||
                                    p.srcdoc_parent == "?" || IsRawElement(p.srcdoc_parent)))
      return "in the srcdoc document, not in its text but in " + p.srcdoc_parent;
    return "";
  }
  if (p.kind != Place::kText) return "not in a text";
  const std::string raw = RawElementOf(c.element);
  if (!raw.empty() && c.state != State::kText) {
    if (p.element != raw || !p.html_element)
      return "in the text of " + p.element + ", not of " + raw;
    return "";
  }
  if (IsRawElement(p.element) && p.html_element)
    return "in the text of " + p.element + ", not in HTML text";
  if (InForeign(c) != p.foreign) return "foreign content believed wrongly";
  return "";
}

TEST(ContextModel, SentinelsLandWhereTheEngineBelieves) {
  std::mt19937 rng(20261221);
  int loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    Generated g = Generate(rng);
    // The engine's contexts, action by action, as the compiler walks a text without branches.
    std::vector<HtmlContext> at;
    HtmlContext c;
    size_t pos = 0;
    bool refused = false;
    while (true) {
      size_t open = g.text.find("{{", pos);
      c = AdvanceText(c, std::string_view(g.text).substr(pos, open - pos), nullptr);
      if (open == std::string::npos || c.state == State::kError) break;
      if (!Refusal(c).empty()) refused = true;
      at.push_back(c);
      c = AfterValue(c);
      pos = g.text.find("}}", open) + 2;
    }
    Map data;
    for (size_t i = 0; i < g.values.size(); ++i) data["k" + std::to_string(i)] = Value(g.values[i]);
    auto page = RenderOne(g.text, data);
    if (!page.ok()) {
      EXPECT_TRUE(refused || c.state == State::kError || at.size() < g.values.size() ||
                  c.state != State::kText)
          << g.text << ": " << page.error().text();
      continue;
    }
    ++loaded;
    GumboOutput* doc = gumbo_parse(page->c_str());
    for (size_t i = 0; i < g.values.size(); ++i) {
      if (g.values[i].empty()) continue;
      std::vector<Place> found;
      Find(doc->root, g.values[i], found);
      std::string why = Mismatch(at[i], found);
      EXPECT_EQ(why, "") << "MISMATCH action " << i << " of " << g.text << " (believed "
                         << at[i].Describe() << ")\npage: " << *page;
    }
    gumbo_destroy_output(&kGumboDefaultOptions, doc);
  }
  EXPECT_GT(loaded, 500);  // most templates load: the check sees pages, not refusals
}

}  // namespace
}  // namespace platform::templates
