"""What a reader finds between the demo blog's articles, in a real browser: the
whole archive walked by its links, the articles before and after each one, and
the theme switch, whose chosen theme is there from the first paint.

usage: test_reader.py SERVER_BINARY SOURCE_DIR OUT_DIR
Exit status 77 when the browser is missing.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from test_public import PUBLISHED  # noqa: E402

# Recorded before any script of the page runs: the root's data-theme when the
# body first exists, and the body's background at the first animation frame.
FIRST_PAINT = """
window.__first = {};
new MutationObserver((records, observer) => {
  if (!document.body) return;
  window.__first.theme = document.documentElement.dataset.theme || "";
  observer.disconnect();
}).observe(document, {childList: true, subtree: true});
requestAnimationFrame(() => {
  window.__first.background = getComputedStyle(document.body).backgroundColor;
});
"""
LIGHT = "rgb(251, 250, 247)"
DARK = "rgb(20, 22, 26)"


class ReaderPages(harness.SiteCase):
    DATABASE = "korvanta_e2e_reader"
    ADMIN = False
    LOG = "reader.chromium.log"

    def links(self, b, selector):
        return b.evaluate("Array.from(document.querySelectorAll(%r), a => a.pathname)" % selector)

    def test_the_whole_archive_by_its_links(self):
        b = self.open("/")
        b.click_and_wait(".site-nav a[href='/archive']")
        self.assertEqual(b.text("h1.page-title"), "Архив")
        months = self.links(b, ".archive-months a")
        self.assertTrue(months)
        found = []
        for month in months:
            self.open(month)
            self.assertEqual(self.status, 200, month)
            found += [p.rsplit("/", 1)[1] for p in self.links(b, ".archive-list a")]
        self.assertEqual(found, [url for url, _, _ in PUBLISHED])

    def test_previous_and_next_walk_every_article_in_order(self):
        b = self.open("/article/" + PUBLISHED[0][0])
        self.assertEqual(b.evaluate("document.querySelectorAll('a[rel=next]').length"), 0)
        walked = [PUBLISHED[0][0]]
        while b.evaluate("document.querySelectorAll('.post-nav a[rel=prev]').length"):
            title = b.text(".post-nav a[rel=prev] .post-nav__title")
            b.click_and_wait(".post-nav a[rel=prev]")
            self.assertEqual(self.browser.evaluate("document.title"), title + " — Тальмирон")
            walked.append(b.evaluate("location.pathname").rsplit("/", 1)[1])
        self.assertEqual(walked, [url for url, _, _ in PUBLISHED])
        # At the oldest, the way back is the next link.
        b.click_and_wait(".post-nav a[rel=next]")
        self.assertEqual(b.evaluate("location.pathname"), "/article/" + PUBLISHED[-2][0])
        self.assertTrue(b.text(".post__header .reading-time").endswith("мин чтения"))

    def open_fresh(self, path, scheme="light"):
        b = self.browser
        b.send("Emulation.setEmulatedMedia",
               {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        script = b.send("Page.addScriptToEvaluateOnNewDocument", {"source": FIRST_PAINT})
        try:
            self.open(path)
        finally:
            b.send("Page.removeScriptToEvaluateOnNewDocument",
                   {"identifier": script["identifier"]})
        b.until("window.__first && window.__first.background !== undefined")
        return b.evaluate("window.__first")

    def switch(self, b):
        b.click("#theme-switch")
        return b.text("#theme-switch")

    def test_theme_switch_is_remembered_and_painted_first(self):
        b = self.browser
        self.open("/")
        b.evaluate("localStorage.removeItem('theme')")
        first = self.open_fresh("/", "light")
        self.assertEqual(first, {"theme": "", "background": LIGHT})
        self.assertEqual(self.open_fresh("/", "dark"), {"theme": "", "background": DARK})
        self.assertEqual(b.text("#theme-switch"), "Тема: как в системе")

        # Chosen against the system's: light on a dark system, then dark on a light one.
        self.assertEqual(self.switch(b), "Тема: светлая")
        self.assertEqual(self.open_fresh("/tag/cpp", "dark"), {"theme": "light", "background": LIGHT})
        self.assertEqual(self.switch(b), "Тема: тёмная")
        self.assertEqual(
            self.open_fresh("/article/" + PUBLISHED[1][0], "light"),
            {"theme": "dark", "background": DARK})
        self.assertEqual(b.text("#theme-switch"), "Тема: тёмная")
        b.screenshot(os.path.join(self.out, "article-dark.png"))
        # Back to the system's.
        self.assertEqual(self.switch(b), "Тема: как в системе")
        self.assertIsNone(b.evaluate("localStorage.getItem('theme')"))
        self.assertEqual(self.open_fresh("/", "light"), {"theme": "", "background": LIGHT})
        b.send("Emulation.setEmulatedMedia", {"features": []})


if __name__ == "__main__":
    sys.exit(harness.run(ReaderPages))
