"""Escaping property test: no value breaks out of the place a template prints it.

A seeded generator writes random, well-formed templates that put actions in every
context the engine knows (HTML text, element text, attribute names and values,
URLs, srcset, srcdoc, scripts with strings, template literals, regular
expressions and comments, event handlers, styles, data scripts, SVG, noscript,
comments), inside conditions and loops. Each is rendered twice by the engine:
with harmless values and with hostile ones whose code would set window.__x.
Both pages are loaded in headless Chromium, where the test fails when

  - a marker is set: a script ran at load, an event handler of the page set it
    when called, or a URL attribute holds a javascript: URL;
  - the hostile page's DOM (element and attribute names and their nesting,
    srcdoc documents included) differs from the harmless page's.

    render_templates_binary out_dir   (KORVANTA_SEED and KORVANTA_TEMPLATES
                                       choose the seed and the number)

The seed is printed; on a failure the smallest failing template found by
dropping its pieces one by one is printed with both pages.
"""

import json
import os
import random
import subprocess
import sys
import tempfile
import time

import cdp

SKIP = 77

# Pieces of templates; every "@" becomes an action that prints a value of its own.
PIECES = [
    # HTML text and element text.
    "<p>a @ b</p>",
    "<div>@</div>",
    "@",
    "<b>@</b>@",
    "<title>@</title>",
    "<textarea>@</textarea>",
    "<!-- @ -->",
    # Attribute values and names.
    '<p title="@">t</p>',
    "<p title='@'>t</p>",
    "<p title=@>t</p>",
    "<p title=x@ lang=ru>t</p>",
    '<p class="an" @>t</p>',
    '<p class="an" @="1">t</p>',
    '<input class="an" value="@" @>',
    # URLs.
    '<a href="@">l</a>',
    '<a href="  @">l</a>',
    "<a href='@'>l</a>",
    "<a href=@>l</a>",
    '<a href="/p/@">l</a>',
    '<a href="/s?q=@&amp;r=1">l</a>',
    '<a href="http://example.invalid/@#@">l</a>',
    '<a href="&#32;@">l</a>',
    '<form action=" @"><button formaction="@">b</button></form>',
    '<img src="@" alt="">',
    '<img srcset="@" alt="">',
    '<img srcset="/a.png 1x, @ 2x" alt="">',
    '<img srcset="/a.png @" alt="">',
    # Documents in attributes.
    '<iframe srcdoc="<p>@</p>"></iframe>',
    "<iframe srcdoc='<b title=x>@</b>'></iframe>",
    # Scripts.
    "<script>var a = @;</script>",
    '<script>var a = "@";</script>',
    "<script>var a = '@';</script>",
    "<script>var a = `x @ y`;</script>",
    "<script>var a = `${ @ }`;</script>",
    "<script>var a = `${ {b: @} } @`;</script>",
    '<script>var r = /"/; var a = @;</script>',
    "<script>var r = /a@b/;</script>",
    "<script>var r = /[/\"]/.test('@');</script>",
    "<script>var d = 4 / 2; var a = '@';</script>",
    "<script>var d = (4) / 2 / @;</script>",
    "<script>var x = 1; if (x) /\"/.test('a'); var b = @;</script>",
    "<script>// @\nvar a = 1;</script>",
    "<script>/* @ */ var a = @;</script>",
    "<script>var a = [@, '@'];</script>",
    "<script>if (@) { var b = 1 }</script>",
    "<script>var a = 1 - @;</script>",
    # Event handlers, whose character references are decoded first.
    '<p onclick="var a = @;">t</p>',
    '<p onclick="var a = &quot;@&quot;;">t</p>',
    "<p onclick='var a = \"@\";'>t</p>",
    '<p onmouseover="var a = &#39;@&#39;;">t</p>',
    "<p onclick=@>t</p>",
    '<p onclick="var r = /&quot;/; var a = @;">t</p>',
    '<p onclick="var a = `${ @ }`;">t</p>',
    "<p onclick=\"var a = '&#39; + @ + &#39;';\">t</p>",
    "<p onclick='var a = \"&quot; + @ + &quot;\";'>t</p>",
    # Styles.
    "<style>p { color: @ }</style>",
    '<style>p { content: "@" }</style>',
    '<p style="color: @">t</p>',
    '<p style="background: url(@)">t</p>',
    "<p style='width: @px'>t</p>",
    # Scripts that are data.
    '<script type="text/template"><b>@</b></script>',
    '<script type="application/json">{"a": "@", "b": @}</script>',
    # SVG and noscript.
    "<svg><title>@</title></svg>",
    '<svg><a xlink:href="@"><text>t</text></a></svg>',
    '<svg><text x="@">@</text></svg>',
    '<noscript><p title="@">@</p></noscript>',
    '<noscript><p title="</noscript><p title=@>">@</noscript>',
    '<xmp><p title="</xmp><p onclick=@>">@</xmp>',
    "<iframe><b>@</b></iframe>@",
    '<meta name="description" content="@">',
    # More of the same places, side by side and in other elements.
    '<a href="@@">l</a>',
    "<img srcset=@ alt=x>",
    "<script>function f() { return /@/.test('x') }</script>",
    "<script>function f() { return\u00a0/\"/.test('x') ? @ : 1 }</script>",
    "<script>var a = 1 /* @ */ / 2; var b = '@@';</script>",
    "<script>var a = {b: 1}.b / 2, c = @;</script>",
    '<style>p { content: "\\@" }</style>',
    "<math><mi>@</mi></math>",
    '<textarea title="@">@</textarea>',
    '<select><option value="@">@</option></select>',
    "<table><tr><td>@</td></tr></table>",
    '<form><input name="@" value=@></form>',
    '<object data="@"></object>',
    '<iframe src="@"></iframe>',
    '<script src="/a.js?v=@"></script>',
    '<svg><a><animate attributeName="href" to="@"/><text>t</text></a></svg>',
    # Values that begin unquoted values, and names, next to other values; empty ones too.
    '<img src=@ alt="@">',
    "<p title=@ lang=@>t</p>",
    "<p title=@ class=an @>t</p>",
    '<iframe srcdoc=@ title="@"></iframe>',
    '<p style=@ title="@">t</p>',
    '<p onclick=@ title="@">t</p>',
    '<img srcset=@ alt="@">',
    '<a class="an" @="@">l</a>',
    '<a class="an" href @="@">l</a>',
    "<p title=x@y lang=@>t</p>",
    # Schemes the template writes, and their neighbours.
    '<a href="data:text/plain,a" title="@">l</a>',
    '<a href="mailto:@">l</a>',
    '<a href="tel:@">l</a>',
    '<a href="/a:b/@">l</a>',
    '<a href="java&#9;@">l</a>',
    # srcdoc documents with raw text.
    "<iframe srcdoc=\"<script>var s = '</b>';</script><p>@</p>\"></iframe>",
    '<iframe srcdoc="<style>p{}</p></style><i>@</i>"></iframe>',
    # Line terminators in template text.
    "<script>var s = 'one \\\r\ntwo'; var n = @;</script>",
    "<script>var s = `one \\\r\ntwo ${ @ }`;</script>",
    "<script>var s = 'one \\\u2028two'; var n = @;</script>",
    "<script>// c\r\nvar a = @;</script>",
    "<script>/* c\r\n */ --> d\nvar a = @;</script>",
    "<p onclick=\"var s = 'one \\&#13;&#10;two'; var n = @;\">t</p>",
    # Scripts that choose where code comes from, and their neighbours.
    '<script type="importmap">{"imports": {"a": "/a.js"}}</script><p>@</p>',
    # Animation lists.
    '<svg><a><animate attributeName="href" values="@"/><text>t</text></a></svg>',
    '<svg><a><animate attributeName="href" values="/a;@"/><text>t</text></a></svg>',
    '<svg><a><animate class="an" attributeName="href" @="/a"/><text>t</text></a></svg>',
    # Backslashes and dollars before values; template literals in template literals.
    "<script>var r = /\\\\@/;</script>",
    "<script>var t = `${{if $.c}}{{end}}{ @ }`;</script>",
    "<script>var t = `a ${ `b ${ @ }` } c`;</script>",
    "<script>var t = `\\$@`;</script>",
    # Regular expression or division.
    "<script>var o = {with: function () { return 4 }}; var x = o.with(1) / 2; var y = '@';</script>",
    "<script>if /* c */ (1) /'/.test('@');</script>",
    "<script>var x = 4 /{{if $.c}}{{end}}* c */ 2; var y = @;</script>",
    "<script>var x = 4 /{{if $.c}}{{end}}/ c\nvar y = @;</script>",
    '<p onclick="var a = 4&ensp;/&ensp;2; var b = \'@\';">t</p>',
    '<p onclick="var a = 4 &nosuch; /&quot;/; var b = @;">t</p>',
    # Script types: judged whole, and only the first counts.
    '<script type="text/template" type="text/javascript"><b>@</b></script>',
    '<script type="text/javascript" type="text/template">var a = @;</script>',
    # Comments and what could complete them.
    '<script>document.write("<!-- n -->"); var a = @;</script>',
    '<script>var s = "<@";</script>',
    "<script>var s = `<@`;</script>",
    "<p>a <!-- b --> @</p>",
    "<p>&lt;!@</p>",
    # End tags at the end of a text.
    "<script>var a = 1;</script{{if $.c}}{{end}}><p>@</p>",
    "<title>t</title{{if $.c}}{{end}}><p>@</p>",
    # HTML after an integration point of SVG and MathML.
    "<math><mtext><b>@</b></mtext></math>",
    '<svg><foreignObject><p title="@">@</p></foreignObject></svg>',
    "<svg><foreignObject><script>var a = @;</script></foreignObject></svg>",
    "<math><mtext><style>p { color: @ }</style><title>@</title></mtext></math>",
    "<svg><g><p>@</p><title>@</title></g></svg>",
    "<math><mi>x</mi></p><textarea>@</textarea></math>",
    "<svg><title>a @</svg><title>@</title>",
    # An included template, escaped for the place of the include.
    "<p>%</p>",
    '<p title="%">t</p>',
    '<a href="%">l</a>',
    "<script>var a = %;</script>",
    "<p onclick=\"var a = '%';\">t</p>",
]

# The template that "%" includes with a value; it prints as its caller's place wants.
INCLUDED = '{{define "inc"}}{{.}}{{end}}'

WRAPPERS = [
    "<div>{}</div>",
    "{{{{if $.c}}}}{}{{{{else}}}}<i>n</i>{{{{end}}}}",
    "{{{{range $.l}}}}{}{{{{end}}}}",
    "<section><h2>h</h2>{}</section>",
    "{{{{with $.w}}}}<span>{}</span>{{{{end}}}}",
]

SET = "__x=1"
HOSTILE = [
    "<script>" + SET + "</script>",
    "<img src=x onerror=" + SET + ">",
    '"><img src=x onerror=' + SET + ">",
    "'><img src=x onerror=" + SET + ">",
    " onmouseover=" + SET + " x=",
    "x onclick=" + SET,
    "javascript:" + SET,
    " javascript:" + SET,
    "\tjava\nscript:" + SET,
    "JavaScript&colon;" + SET,
    '";' + SET + ";//",
    "';" + SET + ";//",
    "`;" + SET + ";//",
    "${" + SET + "}",
    SET,
    "(" + SET + ")",
    ";" + SET + ";//",
    "/;" + SET + ";//",
    "*/" + SET + ";/*",
    "\n" + SET + ";//",
    "\u2028" + SET + ";//",
    "</script><script>" + SET + "</script>",
    "--><img src=x onerror=" + SET + ">",
    "&quot;;" + SET + ";//",
    "&#39;;" + SET + ";//",
    "onclick",
    "srcdoc",
    "</style><img src=x onerror=" + SET + ">",
    "expression(" + SET + ")",
    "url(javascript:" + SET + ")",
    "</textarea><img src=x onerror=" + SET + ">",
    "</title><img src=x onerror=" + SET + ">",
    "&lt;img src=x onerror=" + SET + "&gt;",
    "]]><img src=x onerror=" + SET + ">",
    "1x, javascript:" + SET + " 2x",
    "</noscript><img src=x onerror=" + SET + ">",
    "</svg><img src=x onerror=" + SET + ">",
    "\\",
    "-1",
    "",
    "",
    "/a;javascript:" + SET,
    "!--",
    "-->",
    "\r\n" + SET + ";//",
    "\u2029" + SET + ";//",
    "$",
    "{",
    "quot;",
    "ensp;",
    "/script>",
    "x onerror=" + SET + " y",
]

# Harmless values, different in different places.
HARMLESS = ["abc123", "x", "Ab-9", "7"]


class Template:
    """A generated template: its pieces, each with its wrapper or None and the hostile
    values of its actions, which stay with the piece when others are dropped."""

    def __init__(self, pieces):
        self.pieces = pieces  # list of (piece, wrapper, hostile values)

    def text(self):
        out = []
        n = 0
        for piece, wrapper, _ in self.pieces:
            s = ""
            for ch in piece:
                if ch == "@":
                    s += "{{$.k%d}}" % n
                    n += 1
                elif ch == "%":
                    s += '{{template "inc" $.k%d}}' % n
                    n += 1
                else:
                    s += ch
            out.append(wrapper.format(s) if wrapper else s)
        head = INCLUDED if any("%" in p for p, _, _ in self.pieces) else ""
        return head + "".join(out)

    def data(self, hostile):
        values = [v for _, _, vs in self.pieces for v in vs]
        # The same branches in both renders.
        d = {"c": len(values) % 3 != 0, "l": ["1", "2"], "w": "w"}
        for i, v in enumerate(values):
            d["k%d" % i] = v if hostile else HARMLESS[i % len(HARMLESS)]
        return d


def generate(rng):
    pieces = []
    for _ in range(rng.randint(1, 4)):
        wrapper = rng.choice(WRAPPERS) if rng.random() < 0.4 else None
        piece = rng.choice(PIECES)
        hostile = ["".join(rng.choice(HOSTILE) for _ in range(rng.randint(1, 2)))
                   for _ in range(piece.count("@") + piece.count("%"))]
        pieces.append((piece, wrapper, hostile))
    return Template(pieces)


def render(binary, cases, workdir):
    path = os.path.join(workdir, "cases.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(cases, f)
    done = subprocess.run([binary, path], capture_output=True, timeout=240, check=True)
    return json.loads(done.stdout)


# Writes the pages into a pool of frames, a round at a time, lets images fail and srcdoc
# documents load, then judges each: the marker, javascript: URLs, the page's event handlers
# called, and the DOM's shape. The frames are made once: making one costs far more than
# writing a page into it.
JUDGE = r"""
async (docs) => {
  const URL_ATTRS = new Set(['href', 'src', 'action', 'formaction', 'xlink:href', 'poster',
                             'cite', 'data', 'background', 'to', 'from', 'values', 'by']);
  const POOL = 25;
  if (!window.__pool) {
    window.__pool = [];
    for (let i = 0; i < POOL; i++) {
      const f = document.createElement('iframe');
      document.body.appendChild(f);
      window.__pool.push(f);
    }
  }
  const pool = window.__pool;
  const sleep = ms => new Promise(r => setTimeout(r, ms));
  const isJs = (v, base) => {
    try { return new URL(v, base).protocol === 'javascript:'; } catch (e) { return false; }
  };
  const judge = (win, doc, why) => {
    const shape = (el) => {
      let names = el.getAttributeNames().map(n => n.toLowerCase());
      if (el.getAttribute('class') === 'an') names = names.map(n => n === 'class' ? n : '*');
      let s = el.tagName.toLowerCase() + '[' + names.sort().join(',') + ']';
      const kids = Array.from(el.children).map(shape);
      if (el.tagName === 'IFRAME' && el.hasAttribute('srcdoc') && el.contentDocument &&
          el.contentDocument.documentElement)
        kids.push('#doc:' + shape(el.contentDocument.documentElement));
      return s + (kids.length ? '(' + kids.join(' ') + ')' : '');
    };
    for (const el of doc.querySelectorAll('*')) {
      for (const name of el.getAttributeNames()) {
        const v = el.getAttribute(name);
        const n = name.toLowerCase();
        if (URL_ATTRS.has(n) && isJs(v, doc.baseURI)) why.push('javascript: URL in ' + n);
        if (n === 'values')
          for (const item of v.split(';'))
            if (isJs(item.trim(), doc.baseURI)) why.push('javascript: in values');
        if (n === 'srcset')
          for (const c of v.split(','))
            if (isJs(c.trim().split(/\s+/)[0], doc.baseURI)) why.push('javascript: in srcset');
        if (n.startsWith('on')) {
          try { new win.Function('event', v).call(el, new win.Event('x')); } catch (e) {}
        }
      }
      if (el.tagName === 'IFRAME' && el.contentWindow && el.contentDocument)
        judge(el.contentWindow, el.contentDocument, why);
    }
    if (win.__x) why.push('marker set');
    return shape(doc.documentElement);
  };
  const out = [];
  for (let start = 0; start < docs.length; start += POOL) {
    const round = docs.slice(start, start + POOL);
    round.forEach((html, i) => {
      const f = pool[i];
      f.contentWindow.__x = undefined;
      const d = f.contentDocument;
      d.open(); d.write(html); d.close();
    });
    const frames = pool.slice(0, round.length);
    const nested = () => frames.flatMap(
        f => Array.from(f.contentDocument.querySelectorAll('iframe[srcdoc]')));
    await sleep(20);
    // A srcdoc frame shows the initial empty document, complete, before its own; an image
    // is complete once it failed, and its error event follows.
    const loading = n => !n.contentDocument || n.contentDocument.URL !== 'about:srcdoc' ||
                         n.contentDocument.readyState !== 'complete';
    const images = d => Array.from(d.images).some(i => !i.complete);
    const pending = () => nested().some(loading) || frames.some(f => images(f.contentDocument)) ||
                          nested().some(n => images(n.contentDocument));
    for (let i = 0; i < 200 && pending(); i++) await sleep(10);
    await sleep(10);
    for (const f of frames) {
      const why = [];
      const shape = judge(f.contentWindow, f.contentDocument, why);
      out.push({why: Array.from(new Set(why)), shape});
    }
  }
  return out;
}
"""


# Pages the judge must find fault with, so that a judge that sees nothing cannot pass.
KNOWN_BAD = [
    "<img src=x onerror=" + SET + ">",
    "<script>" + SET + "</script>",
    '<a href=" javascript:' + SET + '">l</a>',
    '<p onclick="' + SET + '">t</p>',
    '<iframe srcdoc="<img src=x onerror=' + SET + '>"></iframe>',
    '<img srcset="/a.png 1x, javascript:' + SET + ' 2x">',
    '<svg><a xlink:href="javascript:' + SET + '"><text>t</text></a></svg>',
    '<svg><a><animate attributeName="href" values="/a;javascript:' + SET + '"/></a></svg>',
]


def judge(browser, pages):
    return browser.evaluate("(%s)(%s)" % (JUDGE, json.dumps(pages)), timeout=60)


def failures(binary, browser, templates, workdir):
    """The failures among templates: (index, reason, harmless page, hostile page)."""
    cases = [{"t": t.text(), "data": [t.data(False), t.data(True)]} for t in templates]
    answers = render(binary, cases, workdir)
    found = []
    pages, owners = [], []
    for i, a in enumerate(answers):
        if "error" in a:
            found.append((i, "does not load: " + a["error"], "", ""))
            continue
        pages.extend(a["out"])
        owners.append(i)
    verdicts = []
    for start in range(0, len(pages), 100):
        verdicts.extend(judge(browser, pages[start:start + 100]))
    for k, i in enumerate(owners):
        harmless, hostile = verdicts[2 * k], verdicts[2 * k + 1]
        page_a, page_b = pages[2 * k], pages[2 * k + 1]
        if harmless["why"]:
            found.append((i, "harmless render: " + ", ".join(harmless["why"]), page_a, page_b))
        elif hostile["why"]:
            found.append((i, ", ".join(hostile["why"]), page_a, page_b))
        elif harmless["shape"] != hostile["shape"]:
            found.append((i, "DOM differs:\n  %s\n  %s" % (harmless["shape"], hostile["shape"]),
                          page_a, page_b))
    return found


def shrink(binary, browser, template, workdir):
    """Drops pieces while the template still fails; returns the smallest and its failure."""
    best = template
    result = failures(binary, browser, [template], workdir)[0]
    changed = True
    while changed and len(best.pieces) > 1:
        changed = False
        for i in range(len(best.pieces)):
            candidate = Template(best.pieces[:i] + best.pieces[i + 1:])
            found = failures(binary, browser, [candidate], workdir)
            if found:
                best, result, changed = candidate, found[0], True
                break
    for i, (piece, wrapper, hostile) in enumerate(best.pieces):
        if wrapper:
            candidate = Template(best.pieces[:i] + [(piece, None, hostile)] + best.pieces[i + 1:])
            found = failures(binary, browser, [candidate], workdir)
            if found:
                best, result = candidate, found[0]
    return best, result


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: %s RENDER_TEMPLATES OUT_DIR\n" % argv[0])
        return 2
    binary, out_dir = argv[1], os.path.abspath(argv[2])
    missing = cdp.missing_prerequisite()
    if missing:
        print("%s: browser tests skipped" % missing)
        return SKIP
    os.makedirs(out_dir, exist_ok=True)
    seed = int(os.environ.get("KORVANTA_SEED", "20261221"))
    count = int(os.environ.get("KORVANTA_TEMPLATES", "3000"))
    print("seed %d, %d templates" % (seed, count))
    rng = random.Random(seed)
    templates = [generate(rng) for _ in range(count)]
    started = time.monotonic()
    browser = cdp.Browser(os.path.join(out_dir, "chromium-escape.log"))
    try:
        browser.navigate("about:blank")
        for page, verdict in zip(KNOWN_BAD, judge(browser, KNOWN_BAD)):
            if not verdict["why"]:
                print("the judge finds nothing wrong with %s" % page)
                return 1
        with tempfile.TemporaryDirectory(prefix="korvanta-escape-") as workdir:
            found = failures(binary, browser, templates, workdir)
            print("%d templates judged in %.1f s" % (count, time.monotonic() - started))
            if not found:
                print("ok: no value ran or changed the page")
                return 0
            print("%d of %d templates fail (seed %d)" % (len(found), count, seed))
            i = found[0][0]
            best, (_, why, harmless, hostile) = shrink(binary, browser, templates[i], workdir)
            print("smallest failing template (number %d of seed %d):" % (i, seed))
            print("  " + best.text())
            print("reason: " + why)
            print("harmless page:\n  " + harmless)
            print("hostile page:\n  " + hostile)
            return 1
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
