"""Compression and revalidation as a real browser meets them.

usage: test_caching.py SERVER_BINARY SOURCE_DIR OUT_DIR
Exit status 77 when the browser is missing.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

ARTICLE = ("/article/pervaya-statya", "Первая статья: зачем мне свой блог")


def header(headers, name):
    """A header of a DevTools response, by name without letter case."""
    for k, v in headers.items():
        if k.lower() == name.lower():
            return v
    return None


class Caching(harness.SiteCase):
    DATABASE = "korvanta_e2e_caching"
    ADMIN = False
    LOG = "caching.chromium.log"

    def responses(self, since):
        """url -> the response DevTools reported for it, after event index since."""
        out = {}
        for name, params in self.browser.events[since:]:
            if name == "Network.responseReceived":
                out[params["response"]["url"]] = params["response"]
        return out

    def raw_statuses(self, since):
        """The statuses that came over the wire (a 304 included), after event index since."""
        return [
            params.get("statusCode")
            for name, params in self.browser.events[since:]
            if name == "Network.responseReceivedExtraInfo"
        ]

    def test_pages_and_stylesheet_arrive_compressed_and_render(self):
        mark = len(self.browser.events)
        b = self.open(ARTICLE[0])
        self.assertEqual(self.status, 200)
        self.assertTrue(b.evaluate("document.title").endswith(" — Тальмирон"))
        self.assertIn(ARTICLE[1], b.evaluate("document.body.innerText"))
        got = self.responses(mark)
        page = got[self.site.url(ARTICLE[0])]
        self.assertEqual(header(page["headers"], "Content-Encoding"), "br")
        self.assertEqual(header(page["headers"], "Vary"), "Accept-Encoding")
        self.assertTrue(header(page["headers"], "ETag").startswith('"'))
        self.assertEqual(
            header(page["headers"], "Cache-Control"), "public, max-age=0, must-revalidate"
        )
        self.assertTrue(header(page["headers"], "Last-Modified").endswith(" GMT"))
        css = [r for url, r in got.items() if "/css/site.css?v=" in url]
        self.assertEqual(len(css), 1)
        self.assertEqual(header(css[0]["headers"], "Content-Encoding"), "br")
        self.assertEqual(
            header(css[0]["headers"], "Cache-Control"), "public, max-age=31536000, immutable"
        )
        # The stylesheet, decoded by the browser, is applied.
        rules = b.evaluate(
            "Array.from(document.styleSheets).filter(s => s.href &&"
            " s.href.includes('/css/site.css')).map(s => s.cssRules.length)"
        )
        self.assertGreater(rules[0], 10)

    def test_reload_revalidates_the_page(self):
        b = self.open("/")
        self.assertEqual(self.status, 200)
        first = b.evaluate("document.body.innerText")
        mark = len(b.events)
        b.until_loaded(lambda: b.send("Page.reload", {}))
        # The browser asked again with the page's tag and was told it is current.
        self.assertIn(304, self.raw_statuses(mark))
        self.assertEqual(b.evaluate("document.body.innerText"), first)


if __name__ == "__main__":
    sys.exit(harness.run(Caching))
