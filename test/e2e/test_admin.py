"""The administration area in a real browser: the owner's forms, end to end.

usage: test_admin.py SERVER_BINARY SOURCE_DIR OUT_DIR
Every change goes through the real forms and is then checked on the public
pages. Screenshots go to OUT_DIR (admin-articles.png, admin-edit.png,
admin-metrics.png). Exit status 77 when the browser is missing.
"""

import os
import sys
from urllib.parse import urlsplit

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

NEW = {
    "title": "Проверка из браузера",
    "url": "proverka-iz-brauzera",
    "image": "/img/demo-3.svg",
    "preview_text": "Статья, которую тест добавил через форму.",
    "text": "<p>Текст статьи из <strong>браузера</strong>.</p><h2>Раздел</h2>",
    "meta_keywords": "тест, браузер",
    "meta_description": "Статья из браузерного теста",
}
NEW_DATE = "2026-12-01"  # newer than every demo article
NEW_DATE_SHOWN = "1 декабря 2026"


class AdminArea(harness.SiteCase):
    DATABASE = "korvanta_e2e_admin"
    LOG = "admin.chromium.log"

    @classmethod
    def browser_ready(cls, browser):
        browser.set_basic_auth(harness.ADMIN_USER, harness.ADMIN_PASSWORD)

    # Steps ----------------------------------------------------------------------

    def submit(self, label):
        """Clicks the form button labelled label; returns the path of the page it leads to."""
        b = self.browser
        mark = len(b.events)
        b.until_loaded(lambda: b.click_labelled("form button", label))
        self.status = b.document_status(mark)
        self.assert_accessible()
        return urlsplit(b.url()).path

    def click_in_row(self, name, label):
        """Follows the link labelled label in the list row whose second cell is name."""
        b = self.browser
        b.until_loaded(lambda: b.call(
            """(name, label) => {
                 for (const row of document.querySelectorAll('table.list tbody tr')) {
                   if (row.cells[1].textContent.trim() !== name) continue;
                   for (const a of row.querySelectorAll('a'))
                     if (a.textContent.trim() === label) return a.click();
                 }
                 throw new Error('no ' + label + ' for ' + name);
               }""", name, label))
        return urlsplit(b.url()).path

    def list_names(self):
        return self.browser.texts("table.list tbody tr td:nth-child(2)")

    def field_error(self, name):
        return self.browser.call(
            "n => { const e = document.querySelector('[name=\"' + n + '\"]')"
            ".closest('.field').querySelector('.error'); return e && e.textContent.trim(); }",
            name)

    def fill_article(self, values, date, tags, active):
        b = self.browser
        for name, value in values.items():
            b.fill("[name=%s]" % name, value)
        b.fill("#publish_time", date)
        if b.evaluate("document.querySelector('[name=is_active]').checked") != active:
            b.click("[name=is_active]")
        b.select_options("#tags", tags)

    def public_titles(self, path):
        b = self.open(path)
        return b.texts(".grid .card__title")

    # Tests ----------------------------------------------------------------------

    def test_login_is_required(self):
        b = self.browser
        b.set_headers({})
        try:
            # Cancelling the browser's login prompt shows the guard's own answer.
            for answer in ((None, None), (harness.ADMIN_USER, "wrong")):
                with self.subTest(answer=answer):
                    b.answer_login(*answer)
                    self.open("/admin/tag")
                    self.assertEqual(self.status, 401)
                    self.assertEqual(b.evaluate("document.body.innerText.trim()"),
                                     "Unauthorized")
            # The right user and password, typed into the prompt, open the area.
            b.answer_login(harness.ADMIN_USER, harness.ADMIN_PASSWORD)
            self.open("/admin/tag")
            self.assertEqual(self.status, 200)
            self.assertEqual(b.text("main h1"), "Теги")
        finally:
            b.stop_answering_login()
            b.set_basic_auth(harness.ADMIN_USER, harness.ADMIN_PASSWORD)

    def test_article_lifecycle(self):
        b = self.open("/admin")
        self.assertEqual(b.evaluate("document.title"), "Администрирование")
        self.assertEqual(b.text(".admin-nav .is-current"), "Статьи")
        # Every article, the draft included, newest first.
        names = self.list_names()
        self.assertEqual(len(names), 8)
        self.assertEqual(names[0], "Черновик: адаптивная вёрстка без фреймворков")
        self.assertEqual(names[-1], "Первая статья: зачем мне свой блог")
        b.screenshot(os.path.join(self.out, "admin-articles.png"))

        # Add: a taken URL and a missing image are refused, the values stay.
        b.click_and_wait("a[href='/admin/article/add']")
        self.assertEqual(b.text("main h1"), "Добавление статьи")
        self.assertEqual(b.evaluate("document.querySelectorAll('button[value=apply]').length"), 0)
        self.fill_article(dict(NEW, url="indeksy-v-mysql", image=""), NEW_DATE,
                          ["Алгоритмы", "Заметки"], active=True)
        self.assertEqual(self.submit("Сохранить"), "/admin/article/add")
        self.assertEqual(self.field_error("url"), "Статья с данным URL уже существует")
        self.assertEqual(self.field_error("image"), "Картинка должен быть URI")
        self.assertIsNone(self.field_error("title"))
        self.assertEqual(b.evaluate("document.querySelector('#title').value"), NEW["title"])
        self.assertEqual(b.selected_options("#tags"), ["Алгоритмы", "Заметки"])

        # Add for real: published, dated, two tags.
        self.fill_article(NEW, NEW_DATE, ["Алгоритмы", "Заметки"], active=True)
        self.assertEqual(self.submit("Сохранить"), "/admin")
        self.assertEqual(self.list_names()[0], NEW["title"])

        # The public pages show it at once: the change emptied the page cache.
        self.assertEqual(self.public_titles("/")[0], NEW["title"])
        self.assertEqual(self.public_titles("/tag/zametki")[0], NEW["title"])
        b = self.open("/article/" + NEW["url"])
        self.assertEqual(b.evaluate("document.querySelector('h1.page-title').innerHTML"),
                         "Статья<br>" + NEW["title"])
        self.assertEqual(b.text(".post__header .date"), NEW_DATE_SHOWN)
        self.assertEqual(b.text(".post__text h2"), "Раздел")
        self.assertEqual(b.texts(".sidebar__list li a")[0], NEW["title"])

        # Edit: the form comes back filled from storage.
        self.open("/admin")
        path = self.click_in_row(NEW["title"], "Изменить")
        self.assertRegex(path, r"^/admin/article/edit/\d+$")
        self.assertEqual(b.text("main h1"), "Редактирование статьи")
        form = b.evaluate(
            "(() => { const v = n => document.querySelector('[name=' + n + ']');"
            " return [v('title').value, v('url').value, v('publish_time').value,"
            " v('is_active').checked, v('text').value]; })()")
        self.assertEqual(form, [NEW["title"], NEW["url"], NEW_DATE, True, NEW["text"]])
        self.assertEqual(b.selected_options("#tags"), ["Алгоритмы", "Заметки"])
        b.screenshot(os.path.join(self.out, "admin-edit.png"))

        # "Применить" saves and stays on the form.
        b.fill("#preview_text", "Анонс после применения.")
        self.assertEqual(self.submit("Применить"), path)
        self.assertEqual(b.evaluate("document.querySelector('#preview_text').value"),
                         "Анонс после применения.")

        # "Сохранить" with a new title and one tag swapped for another.
        edited = NEW["title"] + " (правка)"
        b.fill("#title", edited)
        b.select_options("#tags", ["Алгоритмы", "C++"])
        self.assertEqual(self.submit("Сохранить"), "/admin")
        self.assertIn(edited, self.list_names())
        b = self.open("/article/" + NEW["url"])
        self.assertEqual(b.evaluate("document.querySelector('h1.page-title').innerHTML"),
                         "Статья<br>" + edited)
        self.assertEqual(self.public_titles("/")[0], edited)
        self.assertEqual(self.public_titles("/tag/cpp")[0], edited)
        self.assertNotIn(edited, self.public_titles("/tag/zametki"))

        # Delete, after the confirmation page.
        self.open("/admin")
        self.assertRegex(self.click_in_row(edited, "Удалить"), r"^/admin/article/delete/\d+$")
        self.assertEqual(b.text(".confirm p"), "Удалить статью «%s»?" % edited)
        self.assertEqual(self.submit("Удалить"), "/admin")
        self.assertNotIn(edited, self.list_names())
        self.assertEqual(len(self.list_names()), 8)
        self.assertNotIn(edited, self.public_titles("/"))
        self.assertNotIn(edited, self.public_titles("/tag/cpp"))
        b = self.open("/article/" + NEW["url"])
        self.assertEqual(b.text("h1.page-title"), "Страница не найдена")

    def test_tag_lifecycle(self):
        b = self.open("/admin/tag")
        self.assertEqual(b.text(".admin-nav .is-current"), "Теги")
        self.assertEqual(self.list_names(),
                         ["Алгоритмы", "C++", "Базы данных", "Заметки", "Вёрстка"])

        # Add a tag; a taken URL is refused first.
        b.click_and_wait("a[href='/admin/tag/add']")
        self.assertEqual(b.text("main h1"), "Добавление тега")
        b.fill("#tag", "Браузер")
        b.fill("#url", "cpp")
        self.assertEqual(self.submit("Сохранить"), "/admin/tag/add")
        self.assertEqual(self.field_error("url"), "Тег с данным URL уже существует")
        self.assertEqual(b.evaluate("document.querySelector('#tag').value"), "Браузер")
        b.fill("#url", "brauzer")
        self.assertEqual(self.submit("Сохранить"), "/admin/tag")
        self.assertEqual(self.list_names()[-1], "Браузер")

        # An existing tag with no article yet: its page is empty, not missing.
        b = self.open("/tag/brauzer")
        self.assertEqual(b.text(".empty"), "Здесь пока нет ни одной статьи.")

        # Attach it to a demo article through the article's edit form.
        article = "Индексы в MySQL: что проверить первым делом"
        self.open("/admin")
        self.click_in_row(article, "Изменить")
        self.assertEqual(b.selected_options("#tags"), ["Базы данных"])
        b.select_options("#tags", ["Базы данных", "Браузер"])
        self.assertEqual(self.submit("Сохранить"), "/admin")
        self.assertEqual(self.public_titles("/tag/brauzer"), [article])
        b = self.open("/article/indeksy-v-mysql")
        self.assertIn("Браузер", b.texts(".sidebar .tags a"))

        # Delete it: the confirmation warns that articles still carry it.
        self.open("/admin/tag")
        self.assertRegex(self.click_in_row("Браузер", "Удалить"), r"^/admin/tag/delete/\d+$")
        self.assertEqual(b.text(".confirm p"), "Удалить тег «Браузер»?")
        self.assertTrue(b.text(".confirm .warning").startswith("Этот тег ещё есть у статей"))
        self.assertEqual(self.submit("Удалить"), "/admin/tag")
        self.assertNotIn("Браузер", self.list_names())
        b = self.open("/tag/brauzer")
        self.assertEqual(b.text("h1.page-title"), "Страница не найдена")
        b = self.open("/article/indeksy-v-mysql")
        self.assertNotIn("Браузер", b.texts(".sidebar .tags a"))

    def test_metrics_page_draws_live_charts(self):
        b = self.browser
        mark = len(b.events)
        b = self.open("/admin/metrics")
        self.assertEqual(self.status, 200)
        self.assertGreater(b.evaluate("document.querySelectorAll('canvas').length"), 0)
        b.idle(3.5)  # the page asks again 2.8 s after each answer
        fetches = [p["request"]["url"] for name, p in b.events[mark:]
                   if name == "Network.requestWillBeSent" and p.get("type") == "Fetch"]
        self.assertGreaterEqual(len(fetches), 2, fetches)
        self.assertTrue(all(urlsplit(u).path == "/admin/metrics" for u in fetches), fetches)
        self.assertTrue(b.text("#status").startswith("Обновлено в"), b.text("#status"))
        values = b.texts(".value")
        self.assertTrue(values and "—" not in values, values)
        # Some pixel of the first chart is painted.
        self.assertTrue(b.evaluate(
            "(() => { const c = document.querySelector('canvas');"
            " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            " for (let i = 3; i < d.length; i += 4) if (d[i]) return true;"
            " return false; })()"))
        b.screenshot(os.path.join(self.out, "admin-metrics.png"))


if __name__ == "__main__":
    sys.exit(harness.run(AdminArea))
