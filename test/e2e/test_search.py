"""Search in a real browser: a reader types in the header's field on the demo
blog, sees the results with the matched words marked, and follows one.

usage: test_search.py SERVER_BINARY SOURCE_DIR OUT_DIR
A screenshot goes to OUT_DIR (search.png). Exit status 77 when the browser is missing.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402


class Search(harness.SiteCase):
    DATABASE = "korvanta_e2e_search"
    ADMIN = False
    LOG = "search.chromium.log"

    @classmethod
    def browser_ready(cls, browser):
        # The demo data is loaded by SQL, so its search index is filled as an owner would.
        done = subprocess.run([cls.site.binary, "-reindex"],
                              cwd=os.path.join(cls.site._root, "cmd", "app"),
                              capture_output=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError("korvanta -reindex failed: " + done.stderr.decode(errors="replace"))

    def test_type_see_marks_and_follow(self):
        b = self.open("/")
        self.assertEqual(self.status, 200)
        b.fill(".site-search__field", "Шаблонами")
        b.until_loaded(lambda: b.evaluate("document.querySelector('.site-search').requestSubmit()"))
        self.assertEqual(b.evaluate("location.pathname + location.search"),
                         "/search?q=%D0%A8%D0%B0%D0%B1%D0%BB%D0%BE%D0%BD%D0%B0%D0%BC%D0%B8")
        self.assertEqual(b.evaluate("document.title"), "Поиск: Шаблонами — Тальмирон")
        self.assertEqual(b.evaluate("document.querySelector('.search-form__field').value"),
                         "Шаблонами")
        titles = b.texts(".search-result__title")
        self.assertEqual(titles, ["Как устроены шаблоны страниц этого сайта",
                                  "Первая статья: зачем мне свой блог"])
        self.assertEqual(b.text(".search-count"), "Найдено статей: 2")
        # Every mark is a form of the word, and each result shows at least one.
        marks = b.texts(".search-result__snippet mark")
        self.assertTrue(marks)
        for mark in marks:
            self.assertTrue(mark.lower().startswith("шаблон"), mark)
        self.assertEqual(b.evaluate(
            "Array.from(document.querySelectorAll('.search-result'),"
            " r => r.querySelectorAll('mark').length > 0)"), [True, True])
        # The marks stand out from the text around them.
        colours = b.evaluate(
            "(() => { const m = document.querySelector('mark');"
            " return [getComputedStyle(m).backgroundColor,"
            " getComputedStyle(m.parentElement).backgroundColor]; })()")
        self.assertNotEqual(colours[0], colours[1])
        b.screenshot(os.path.join(self.out, "search.png"))

        b.click_and_wait(".search-result__title a")
        self.assertEqual(b.evaluate("location.pathname"), "/article/shablony-stranic")
        self.assertEqual(b.evaluate("document.title"),
                         "Как устроены шаблоны страниц этого сайта — Тальмирон")

    def test_nothing_found_and_the_form_without_javascript(self):
        b = self.open("/search?q=" + "зеленьдубовая")
        self.assertEqual(self.status, 200)
        self.assertEqual(b.text(".empty"), "По запросу «зеленьдубовая» ничего не найдено.")
        # The header's field is a plain form: its address works without any script (the
        # only scripts are the theme switch's).
        form = b.evaluate(
            "(() => { const f = document.querySelector('.site-search');"
            " const others = Array.from(document.scripts).filter(s =>"
            " !(s.src || '').includes('/js/theme.js') && !s.textContent.includes('dataset.theme'));"
            " return [f.method, new URL(f.action).pathname, f.querySelector('input').name,"
            " others.length]; })()")
        self.assertEqual(form, ["get", "/search", "q", 0])


if __name__ == "__main__":
    sys.exit(harness.run(Search))
