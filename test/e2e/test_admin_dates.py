"""The article form with a publication date the blog cannot store, in a real browser.

usage: test_admin_dates.py SERVER_BINARY SOURCE_DIR OUT_DIR
The form comes back with the date's message and everything typed, and nothing is
stored. Exit status 77 when the browser is missing.
"""

import os
import sys
from urllib.parse import urlsplit

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

DATE_MESSAGE = "Дата публикации должна быть настоящей датой в виде ГГГГ-ММ-ДД, с 1000 по 9999 год"
TITLE = "Статья с неверной датой"


class BadDates(harness.SiteCase):
    DATABASE = "korvanta_e2e_admin_dates"
    LOG = "admin_dates.chromium.log"

    @classmethod
    def browser_ready(cls, browser):
        browser.set_basic_auth(harness.ADMIN_USER, harness.ADMIN_PASSWORD)

    def submit(self):
        b = self.browser
        b.until_loaded(lambda: b.click_labelled("form button", "Сохранить"))
        return urlsplit(b.url()).path

    def value(self, name, attribute=False):
        """The field's value; with attribute, the one the server wrote into the page."""
        what = "getAttribute('value')" if attribute else "value"
        return self.browser.evaluate("document.querySelector('[name=%s]').%s" % (name, what))

    def test_a_bad_date_comes_back_with_its_message_and_the_typed_text(self):
        cases = [
            # Picked in the browser's date field: a day before the year 1000.
            ("date field", "0999-12-31", False),
            # Typed where the browser offers a plain text field.
            ("text field", "31.12.2026", True),
        ]
        count = self.site.query("SELECT COUNT(*) FROM article")
        for name, date, as_text in cases:
            with self.subTest(name):
                b = self.open("/admin/article/add")
                b.fill("#title", TITLE)
                b.fill("#url", "nevernaya-data")
                b.fill("#image", "/img/demo-1.svg")
                b.fill("#text", "<p>Текст</p>")
                if as_text:
                    b.evaluate("document.querySelector('#publish_time').type = 'text'")
                b.fill("#publish_time", date)
                self.assertEqual(self.value("publish_time"), date)
                self.assertEqual(self.submit(), "/admin/article/add")
                error = b.call(
                    "() => { const e = document.querySelector('#publish_time')"
                    ".closest('.field').querySelector('.error'); return e && e.textContent.trim(); }")
                self.assertEqual(error, DATE_MESSAGE)
                self.assertEqual(self.value("title"), TITLE)
                self.assertEqual(self.value("url"), "nevernaya-data")
                self.assertEqual(self.value("text"), "<p>Текст</p>")
                self.assertEqual(self.value("publish_time", attribute=True), date)
                self.assertEqual(self.site.query("SELECT COUNT(*) FROM article"), count)


if __name__ == "__main__":
    sys.exit(harness.run(BadDates))
