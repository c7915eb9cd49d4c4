"""The public pages in a real browser: what a reader of the demo blog sees.

usage: test_public.py SERVER_BINARY SOURCE_DIR OUT_DIR
Screenshots go to OUT_DIR (main.png, article.png, tag.png, main-phone.png).
Exit status 77 when the browser is missing.
"""

import os
import sys
from urllib.parse import urlsplit

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

# The demo data's published articles, newest first; the draft must never show.
PUBLISHED = [
    ("shablony-stranic", "Как устроены шаблоны страниц этого сайта", "22 апреля 2026"),
    ("grafy-obhod-v-shirinu", "Обход графа в ширину на практике", "10 февраля 2026"),
    ("zametki-o-code-review", "Несколько заметок о код-ревью", "1 декабря 2025"),
    ("string-view-i-vremya-zhizni", "std::string_view и время жизни строк", "8 сентября 2025"),
    ("indeksy-v-mysql", "Индексы в MySQL: что проверить первым делом", "19 мая 2025"),
    ("binarnyj-poisk-bez-oshibok", "Бинарный поиск без ошибок на единицу", "2 марта 2025"),
    ("pervaya-statya", "Первая статья: зачем мне свой блог", "14 января 2025"),
]
DRAFT = ("chernovik-adaptivnaya-verstka", "Черновик: адаптивная вёрстка без фреймворков")
# Tags that published articles carry; "Вёрстка" is only on the draft.
USED_TAGS = {"Алгоритмы": "algoritmy", "C++": "cpp", "Базы данных": "bazy-dannyh",
             "Заметки": "zametki"}

def meta(browser, name):
    return browser.call(
        "n => { const m = document.querySelector('meta[name=\"' + n + '\"]');"
        " return m && m.content; }",
        name,
    )


class PublicPages(harness.SiteCase):
    DATABASE = "korvanta_e2e_public"
    ADMIN = False
    LOG = "public.chromium.log"

    def assert_layout(self, b, title="Тальмирон"):
        """The site's frame: answered 200, Russian document, title, stylesheet applied."""
        self.assertEqual(self.status, 200)
        self.assertEqual(b.evaluate("document.documentElement.lang"), "ru")
        self.assertEqual(b.evaluate("document.title"), title)
        self.assertEqual(b.text(".brand__name"), "Тальмирон")
        rules = b.evaluate(
            "Array.from(document.styleSheets).filter(s => s.href &&"
            " s.href.includes('/css/site.css?v=1')).map(s => s.cssRules.length)"
        )
        self.assertEqual(len(rules), 1, "site.css?v=1 is linked once")
        self.assertGreater(rules[0], 10, "site.css has rules")
        # The browser's own default is an 8px body margin and a serif font.
        style = b.evaluate(
            "(() => { const s = getComputedStyle(document.body);"
            " return [s.margin, s.fontFamily]; })()"
        )
        self.assertNotEqual(style[0], "8px")
        self.assertNotIn("Times New Roman", style[1])
        self.assertTrue(b.evaluate("document.querySelector('.site-footer').innerText")
                        .startswith("©"))

    def card_titles(self, b):
        return b.texts(".grid .card .card__title")

    def test_main_page(self):
        b = self.open("/")
        self.assert_layout(b)
        self.assertEqual(b.text("h1.page-title"), "Список статей")
        self.assertEqual(meta(b, "description"), "список статей")
        self.assertTrue(meta(b, "keywords").startswith("Ярвенто, программист"))
        self.assertEqual(self.card_titles(b), [title for _, title, _ in PUBLISHED])
        self.assertNotIn(DRAFT[1], b.evaluate("document.body.innerText"))
        self.assertEqual(b.texts(".grid .card .date"), [date for _, _, date in PUBLISHED])
        links = b.evaluate(
            "Array.from(document.querySelectorAll('.card__title a'), a => a.pathname)")
        self.assertEqual(links, ["/article/" + url for url, _, _ in PUBLISHED])
        # Cards come in rows of three.
        self.assertEqual(b.evaluate(
            "Array.from(document.querySelectorAll('.grid .row'), r => r.children.length)"),
            [3, 3, 1])
        self.assertTrue(b.evaluate(
            "Array.from(document.querySelectorAll('.card img')).every(i => i.complete)"))
        b.screenshot(os.path.join(self.out, "main.png"))

    def test_main_page_on_a_phone(self):
        b = self.open("/", width=390, height=844, mobile=True)
        self.assertEqual(self.status, 200)
        self.assertEqual(self.card_titles(b)[0], PUBLISHED[0][1])
        # Nothing sticks out sideways at phone width.
        self.assertLessEqual(b.evaluate("document.documentElement.scrollWidth"), 390)
        b.screenshot(os.path.join(self.out, "main-phone.png"))

    def test_article_page(self):
        url, title, date = PUBLISHED[0]
        b = self.open("/article/" + url)
        self.assert_layout(b, title + " — Тальмирон")
        # The heading carries a line break between the word and the title.
        self.assertEqual(b.evaluate("document.querySelector('h1.page-title').innerHTML"),
                         "Статья<br>" + title)
        self.assertEqual(b.text(".post__header .date"), date)
        self.assertEqual(meta(b, "description"), "Устройство шаблонов страниц блога")
        self.assertEqual(meta(b, "keywords"), "шаблоны, HTML, экранирование, блог")
        # The stored HTML of the text is markup, not escaped text.
        self.assertEqual(b.texts(".post__text h2"),
                         ["Экранирование по месту", "Раскладка и страница"])
        self.assertIn("Каждая страница сайта собирается на сервере", b.text(".post__text"))
        self.assertTrue(b.evaluate(
            "(() => { const i = document.querySelector('.post__image img');"
            " return i.complete && i.naturalWidth > 0 && i.alt === " + repr(title) + "; })()"))
        sidebar = b.texts(".sidebar__title")
        self.assertEqual(sidebar, ["Новые статьи", "Теги"])
        self.assertEqual(b.texts(".sidebar__list li a"), [t for _, t, _ in PUBLISHED[:3]])
        tags = b.evaluate(
            "Array.from(document.querySelectorAll('.sidebar .tags a'),"
            " a => [a.innerText.trim(), a.pathname])")
        self.assertEqual(sorted(tags), sorted([name, "/tag/" + u] for name, u in USED_TAGS.items()))
        b.screenshot(os.path.join(self.out, "article.png"))

    def test_tag_page(self):
        b = self.open("/tag/cpp")
        self.assert_layout(b, "C++ — Тальмирон")
        self.assertEqual(b.evaluate("document.querySelector('h1.page-title').innerHTML"),
                         "Тег<br>C++")
        self.assertEqual(meta(b, "description"), "статьи с тегом C++")
        self.assertEqual(meta(b, "keywords"), "программирование, статьи, блог, C++")
        # Articles 7, 4 and 2 carry the tag, newest first.
        self.assertEqual(self.card_titles(b),
                         [PUBLISHED[0][1], PUBLISHED[3][1], PUBLISHED[5][1]])
        b.screenshot(os.path.join(self.out, "tag.png"))

    def test_tag_of_the_draft_only_lists_nothing(self):
        b = self.open("/tag/verstka")
        self.assertEqual(self.status, 200)
        self.assertEqual(b.evaluate("document.querySelector('h1.page-title').innerHTML"),
                         "Тег<br>Вёрстка")
        self.assertEqual(self.card_titles(b), [])
        self.assertEqual(b.text(".empty"), "Здесь пока нет ни одной статьи.")

    def test_not_found_pages(self):
        # A draft is indistinguishable from a missing article; the page carries status 404.
        for path in ("/article/" + DRAFT[0], "/article/no-such-article", "/tag/no-such-tag",
                     "/no/such/page"):
            with self.subTest(path=path):
                b = self.open(path)
                self.assertEqual(b.text(".error-page__code"), "404")
                self.assertEqual(b.text("h1.page-title"), "Страница не найдена")
                self.assertEqual(b.text(".error-page__text"),
                                 "Запрашиваемая вами страница не найдена")
                self.assertEqual(b.evaluate("document.title"), "Тальмирон")
                self.assertEqual(self.status, 404)

    def test_error_pages_read_well_in_both_schemes(self):
        b = self.browser
        # The contrast of the large code against the page, as WCAG computes it.
        contrast = """(() => {
            const lum = c => { const [r, g, b] = c.match(/\\d+(\\.\\d+)?/g).slice(0, 3).map(v => {
                const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; });
              return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
            const code = document.querySelector('.error-page__code');
            const fg = lum(getComputedStyle(code).color);
            const bg = lum(getComputedStyle(document.body).backgroundColor);
            return getComputedStyle(code).opacity === '1' &&
                   (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
          })()"""
        for scheme in ("light", "dark"):
            with self.subTest(scheme=scheme):
                b.send("Emulation.setEmulatedMedia",
                       {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
                try:
                    self.open("/no/such/page")
                    self.assertGreaterEqual(b.evaluate(contrast), 4.5)
                    # A method the page does not take: the page names it.
                    mark = len(b.events)
                    b.until_loaded(lambda: b.evaluate(
                        "(() => { const f = document.createElement('form'); f.method = 'post';"
                        " f.action = '/'; document.body.append(f); f.submit(); })()"))
                    self.assertEqual(b.document_status(mark), 405)
                    self.assertEqual(b.text(".error-page__code"), "405")
                    self.assertEqual(b.text("h1.page-title"), "Метод не поддерживается")
                    self.assert_accessible()
                finally:
                    b.send("Emulation.setEmulatedMedia", {"features": []})

    def test_article_tags_lead_to_their_tag_pages(self):
        url, title, _ = PUBLISHED[0]
        b = self.open("/article/" + url)
        tags = b.evaluate(
            "Array.from(document.querySelectorAll('.post .post__tags a'),"
            " a => [a.innerText.trim(), a.pathname])")
        self.assertEqual(tags, [["C++", "/tag/cpp"], ["Заметки", "/tag/zametki"]])
        # Below the text, inside the article, shown.
        self.assertTrue(b.evaluate(
            "(() => { const t = document.querySelector('.post__tags').getBoundingClientRect();"
            " const x = document.querySelector('.post__text').getBoundingClientRect();"
            " return t.height > 0 && t.top >= x.bottom; })()"))
        b.until_loaded(lambda: b.click(".post__tags a[href='/tag/zametki']"))
        self.assertEqual(self.site.url("/tag/zametki"), b.url())
        self.assertEqual(b.evaluate("document.title"), "Заметки — Тальмирон")
        self.assertIn(title, self.card_titles(b))

    def test_head_names_the_page_and_links_the_feed(self):
        url, title, _ = PUBLISHED[0]
        b = self.open("/ARTICLE/" + url.upper())
        self.assertEqual(self.status, 200)
        self.assertEqual(b.evaluate("document.title"), title + " — Тальмирон")
        head = b.evaluate(
            "(() => { const p = n => { const m = document.querySelector('meta[property=\"' + n +"
            " '\"]'); return m && m.content; };"
            " return [document.querySelector('link[rel=canonical]').href, p('og:title'),"
            " p('og:type'), p('og:image'), document.querySelector("
            "'link[rel=alternate][type=\"application/rss+xml\"]').href]; })()")
        # Without SITE_URL the site's address is localhost and the port.
        site = "http://localhost:%d" % self.site.port
        self.assertEqual(head, [site + "/article/" + url, title + " — Тальмирон", "article",
                                site + "/img/demo-7.svg", self.site.url("/rss.xml")])
        # The feed it links is there for a feed reader.
        feed = b.evaluate(
            "fetch('/rss.xml').then(r => r.text().then(t => [r.headers.get('Content-Type'),"
            " new DOMParser().parseFromString(t, 'application/xml')"
            ".querySelector('item > title').textContent]))")
        self.assertEqual(feed, ["application/rss+xml; charset=utf-8", title])

    def test_nothing_requested_from_other_hosts(self):
        for path in ("/", "/article/" + PUBLISHED[1][0], "/tag/algoritmy"):
            self.open(path)
        hosts = {urlsplit(u).hostname for u in self.browser.requests
                 if urlsplit(u).scheme in ("http", "https", "ws", "wss")}
        self.assertEqual(hosts, {"127.0.0.1"})


if __name__ == "__main__":
    sys.exit(harness.run(PublicPages))
