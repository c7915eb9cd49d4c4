"""The owner's tools in a real browser: image upload, preview, notices, forms.

usage: test_owner.py SERVER_BINARY SOURCE_DIR OUT_DIR
The site writes into a copy of web, so uploads never reach the source tree.
Screenshots go to OUT_DIR (admin-upload.png, admin-preview.png,
admin-edit-phone.png). Exit status
77 when the browser is missing.
"""

import os
import struct
import sys
import zlib
from urllib.parse import urlsplit

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

ARTICLE = {
    "title": "Статья с картинкой",
    "url": "statya-s-kartinkoj",
    "preview_text": "Картинка загружена из формы.",
    "text": "<p>Текст статьи с <em>картинкой</em>.</p>",
}
DATE = "2026-12-02"
OLDER_DATE = "2026-06-01"  # articles of the other tests stay below the upload test's one


def png(width, height, rgb):
    """A small PNG of one colour, made here so the test needs no image files."""
    return png_of_rows(width, height, lambda n: bytes(rgb) * (n // 3))


def png_of_rows(width, height, pixels):
    """A PNG whose rows of RGB bytes come from pixels(number of bytes)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\x00" + pixels(width * 3) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 1))
            + chunk(b"IEND", b""))


class Owner(harness.SiteCase):
    DATABASE = "korvanta_e2e_owner"
    LOG = "owner.chromium.log"
    COPY_WEB = True

    @classmethod
    def browser_ready(cls, browser):
        browser.set_basic_auth(harness.ADMIN_USER, harness.ADMIN_PASSWORD)

    def submit(self, label):
        b = self.browser
        mark = len(b.events)
        b.until_loaded(lambda: b.click_labelled("form button", label))
        self.status = b.document_status(mark)
        self.assert_accessible()
        return urlsplit(b.url()).path

    def fill(self, values):
        for name, value in values.items():
            self.browser.fill("[name=%s]" % name, value)

    def image_file(self, name, data):
        path = os.path.join(self.out, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_upload_save_and_show(self):
        b = self.open("/admin/article/add")
        self.assertTrue(b.evaluate("!document.querySelector('.upload').hidden"))

        # A text file is refused with the server's message; the field stays empty.
        b.set_files("#image_file", [self.image_file("notes.png", b"not an image\n")])
        status = b.until("(() => { const s = document.querySelector('#image_status');"
                         " return s.classList.contains('is-error') && s.textContent; })()")
        self.assertIn("PNG, JPEG, GIF или WebP", status)
        self.assertEqual(b.evaluate("document.querySelector('#image').value"), "")

        # A real image: uploaded, the field filled, the thumbnail drawn.
        b.set_files("#image_file", [self.image_file("photo.png", png(32, 18, (200, 40, 40)))])
        url = b.until("(() => { const v = document.querySelector('#image').value;"
                      " return v.startsWith('/img/uploads/') && v; })()")
        self.assertRegex(url, r"^/img/uploads/[0-9a-f]{32}-32x18\.png$")
        b.until("(() => { const t = document.querySelector('#image_thumb');"
                " return !t.hidden && t.complete && t.naturalWidth === 32; })()")
        self.assertEqual(b.evaluate("new URL(document.querySelector('#image_thumb').src).pathname"),
                         url)
        self.assertIn(url, b.text("#image_status"))
        b.screenshot(os.path.join(self.out, "admin-upload.png"))

        # The field stays editable, and the form saves as it always did.
        self.fill(ARTICLE)
        b.fill("#publish_time", DATE)
        b.click("[name=is_active]")
        self.assertEqual(self.submit("Сохранить"), "/admin")
        self.assertEqual(b.text(".notice"), "Статья добавлена")
        self.assertEqual(b.texts("table.list tbody tr td:nth-child(2)")[0], ARTICLE["title"])
        self.assertEqual(b.texts("table.list tbody tr td[data-label='Состояние']")[0],
                         "Опубликована")
        # Once: a reload says nothing more.
        self.open("/admin")
        self.assertIsNone(b.text(".notice"))

        b = self.open("/article/" + ARTICLE["url"])
        self.assertEqual(self.status, 200)
        self.assertEqual(
            b.evaluate("new URL(document.querySelector('.post__image img').src).pathname"), url)
        # Drawn from its WebP twin (a srcset width, so naturalWidth is the slot's).
        b.until("(() => { const i = document.querySelector('.post__image img');"
                " return i.complete && i.naturalWidth > 0; })()")
        self.assertEqual(
            b.evaluate("new URL(document.querySelector('.post__image img').currentSrc).pathname"),
            url[:-len(".png")] + ".webp")

    def test_photo_above_the_limit_is_made_smaller(self):
        # Noise does not compress: 1500 x 1000 pixels make a PNG of about 4.5 MB.
        big = png_of_rows(1500, 1000, os.urandom)
        self.assertGreater(len(big), 4 * 1024 * 1024)
        b = self.open("/admin/article/add")
        b.set_files("#image_file", [self.image_file("camera.png", big)])
        url = b.until("(() => { const v = document.querySelector('#image').value;"
                      " return v.startsWith('/img/uploads/') && v; })()", timeout=30)
        self.assertTrue(url.endswith(".jpg"), url)
        self.assertIn("уменьшена до 1500×1000", b.text("#image_status"))
        b.until("(() => { const t = document.querySelector('#image_thumb');"
                " return !t.hidden && t.naturalWidth === 1500; })()")

    def test_preview_from_the_form(self):
        b = self.open("/admin/article/add")
        button = b.call("""() => { for (const e of document.querySelectorAll('form button'))
                                     if (e.textContent.trim() === 'Предпросмотр')
                                       return [e.getAttribute('formaction'), e.formTarget]; }""")
        self.assertEqual(button, ["/admin/article/preview", "_blank"])
        self.fill(dict(ARTICLE, title="Только предпросмотр", url="tolko-predprosmotr",
                       image="/img/demo-2.svg"))
        b.fill("#publish_time", DATE)
        # The new tab's page, opened in this one to look at it.
        b.evaluate("document.querySelectorAll('form button').forEach(e => e.formTarget = '_self')")
        self.assertEqual(self.submit("Предпросмотр"), "/admin/article/preview")
        self.assertEqual(self.status, 200)
        self.assertEqual(b.evaluate("document.querySelector('h1.page-title').innerHTML"),
                         "Статья<br>Только предпросмотр")
        self.assertEqual(b.text(".preview-note"), "Предпросмотр: статья ещё не сохранена.")
        self.assertEqual(b.text(".post__header .date"), "2 декабря 2026")
        self.assertTrue(b.texts(".sidebar__list li a"))
        b.screenshot(os.path.join(self.out, "admin-preview.png"))
        self.assertEqual(self.site.query(
            "SELECT COUNT(*) FROM article WHERE url = 'tolko-predprosmotr'"), [["0"]])

    def test_errors_are_tied_to_their_fields(self):
        b = self.open("/admin/article/add")
        self.assertEqual(self.submit("Сохранить"), "/admin/article/add")
        # The first wrong field has the focus and names its message.
        self.assertEqual(b.evaluate("document.activeElement.id"), "title")
        described = b.call("""() => Array.from(document.querySelectorAll('[aria-invalid=true]'),
                                e => [e.id, e.getAttribute('aria-describedby').split(' ')
                                       .map(id => document.getElementById(id).textContent.trim())
                                       .pop()])""")
        self.assertEqual(described, [
            ["title", "Название обязательное поле"],
            ["url", "URL обязательное поле"],
            ["image", "Картинка должен быть URI"],
            ["text", "Текст обязательное поле"],
            ["publish_time", "Дата публикации обязательное поле"],
        ])
        self.assertEqual(b.evaluate(
            "Array.from(document.querySelectorAll('[aria-required=true]'), e => e.id).join()"),
            "title,url,image,text,publish_time")

    def test_unsaved_text_is_offered_back(self):
        b = self.open("/admin/article/add")
        self.fill({"title": "Недописанная", "text": "<p>Важный текст</p>"})
        b.select_options("#tags", ["Заметки"])
        b.until("localStorage.getItem('korvanta.draft:/admin/article/add') !== null")
        # The tab is closed and the form opened again.
        b = self.open("/admin/article/add")
        self.assertEqual(b.evaluate("document.querySelector('#title').value"), "")
        self.assertIn("Есть несохранённый текст этой формы", b.text(".draft-offer"))
        b.click_labelled(".draft-offer button", "Восстановить")
        self.assertIsNone(b.text(".draft-offer"))
        self.assertEqual(b.evaluate("document.querySelector('#title').value"), "Недописанная")
        self.assertEqual(b.evaluate("document.querySelector('#text').value"),
                         "<p>Важный текст</p>")
        self.assertEqual(b.selected_options("#tags"), ["Заметки"])
        self.assert_accessible()

        # Saved: the draft is gone, and the next empty form offers nothing.
        self.fill({"url": "nedopisannaya", "image": "/img/demo-1.svg"})
        b.fill("#publish_time", OLDER_DATE)
        self.assertEqual(self.submit("Сохранить"), "/admin")
        self.assertEqual(b.evaluate("localStorage.getItem('korvanta.draft:/admin/article/add')"),
                         None)
        b = self.open("/admin/article/add")
        self.assertIsNone(b.text(".draft-offer"))

        # Thrown away on request.
        self.fill({"title": "Лишнее"})
        b.until("localStorage.getItem('korvanta.draft:/admin/article/add') !== null")
        b = self.open("/admin/article/add")
        b.click_labelled(".draft-offer button", "Отбросить")
        self.assertIsNone(b.text(".draft-offer"))
        self.assertEqual(b.evaluate("localStorage.getItem('korvanta.draft:/admin/article/add')"),
                         None)

    def press_ctrl_s(self):
        b = self.browser
        mark = len(b.events)
        key = {"modifiers": 2, "key": "s", "code": "KeyS", "windowsVirtualKeyCode": 83}
        b.until_loaded(lambda: (b.send("Input.dispatchKeyEvent", dict(key, type="rawKeyDown")),
                                b.send("Input.dispatchKeyEvent", dict(key, type="keyUp"))))
        self.status = b.document_status(mark)
        self.assert_accessible()
        return urlsplit(b.url()).path

    def test_ctrl_s_saves(self):
        # A new article: saved as its "Сохранить" would.
        b = self.open("/admin/article/add")
        self.fill({"title": "Сохранена клавишами", "url": "sohranena-klavishami",
                   "image": "/img/demo-1.svg", "text": "<p>Ctrl+S</p>"})
        b.fill("#publish_time", OLDER_DATE)
        self.assertEqual(self.press_ctrl_s(), "/admin")
        self.assertEqual(b.text(".notice"), "Статья добавлена")
        [[article_id]] = self.site.query(
            "SELECT id FROM article WHERE url = 'sohranena-klavishami'")
        # An edit: applied, and the text stays on the screen.
        b = self.open("/admin/article/edit/" + article_id)
        b.fill("#title", "Изменена клавишами")
        self.assertEqual(self.press_ctrl_s(), "/admin/article/edit/" + article_id)
        self.assertEqual(self.status, 200)
        self.assertEqual(b.evaluate("document.querySelector('#title').value"),
                         "Изменена клавишами")
        self.assertEqual(self.site.query(
            "SELECT title FROM article WHERE id = %s" % article_id), [["Изменена клавишами"]])

    def test_preview_shows_the_chosen_tags(self):
        b = self.open("/admin/article/add")
        self.fill(dict(ARTICLE, title="С тегами", url="s-tegami", image="/img/demo-2.svg"))
        b.fill("#publish_time", DATE)
        b.select_options("#tags", ["Алгоритмы", "C++"])
        b.evaluate("document.querySelectorAll('form button').forEach(e => e.formTarget = '_self')")
        self.assertEqual(self.submit("Предпросмотр"), "/admin/article/preview")
        self.assertEqual(b.texts(".post__tags a"), ["Алгоритмы", "C++"])

    def test_scheduled_and_markdown_articles(self):
        b = self.open("/admin/article/add")
        self.fill({"title": "Запланированная", "url": "zaplanirovannaya",
                   "image": "/img/demo-3.svg",
                   "text": "| Язык | Год |\n|---|---:|\n| C++ | 1985 |\n\n~~старое~~ новое"})
        b.click("input[name=format][value=markdown]")
        b.fill("#publish_time", "2099-06-01")
        b.fill("#publish_clock", "09:05")
        b.click("[name=is_active]")
        self.assertEqual(self.submit("Сохранить"), "/admin")
        row = b.call("""() => { for (const r of document.querySelectorAll('table.list tbody tr'))
                                  if (r.cells[1].textContent.trim() === 'Запланированная')
                                    return [r.className, r.cells[4].textContent.replace(/\\s+/g, ' ').trim(),
                                            r.cells[2].querySelector('a').pathname]; }""")
        self.assertEqual(row[:2], ["is-scheduled", "Запланирована на 1 июня 2099, 09:05"])
        self.assertRegex(row[2], r"^/admin/article/preview/\d+$")
        # Its link shows the stored article through the public templates.
        b = self.open(row[2])
        self.assertEqual(self.status, 200)
        self.assertEqual(b.text(".preview-note"),
                         "Предпросмотр: статья появится на сайте 1 июня 2099 в 09:05.")
        self.assertEqual(b.texts(".post__text table td"), ["C++", "1985"])
        self.assertEqual(b.text(".post__text del"), "старое")
        b.screenshot(os.path.join(self.out, "admin-markdown-preview.png"))
        # The edit form gives the time and the Markdown back.
        b = self.open("/admin/article/edit/" + row[2].rsplit("/", 1)[1])
        self.assertEqual(b.evaluate("document.querySelector('#publish_clock').value"), "09:05")
        self.assertTrue(b.evaluate(
            "document.querySelector('input[name=format][value=markdown]').checked"))
        self.assertTrue(b.evaluate(
            "document.querySelector('#text').value.startsWith('| Язык | Год |')"))
        # The other tests read the newest article first.
        self.site.query("DELETE FROM article WHERE url = 'zaplanirovannaya'")

    def test_uploaded_image_in_its_widths_and_the_images_page(self):
        b = self.open("/admin/article/add")
        b.set_files("#image_file", [self.image_file("wide.png", png(2000, 1000, (30, 90, 160)))])
        url = b.until("(() => { const v = document.querySelector('#image').value;"
                      " return v.startsWith('/img/uploads/') && v; })()")
        self.assertRegex(url, r"^/img/uploads/[0-9a-f]{32}-2000x1000\.png$")
        self.fill(dict(ARTICLE, title="Широкая картинка", url="shirokaya-kartinka"))
        b.fill("#publish_time", OLDER_DATE)
        b.click("[name=is_active]")
        self.assertEqual(self.submit("Сохранить"), "/admin")

        # The browser takes a WebP rendition that fits the column, not the original.
        b = self.open("/article/shirokaya-kartinka")
        b.until("document.querySelector('.post__image img').complete")
        chosen = b.evaluate("new URL(document.querySelector('.post__image img').currentSrc).pathname")
        self.assertRegex(chosen, r"-2000x1000-(960|1600)\.webp$")
        self.assertEqual(b.evaluate("document.querySelector('.post__image img').getAttribute('width')"),
                         "2000")

        # Another upload that no article uses.
        b = self.open("/admin/article/add")
        b.set_files("#image_file", [self.image_file("spare.png", png(40, 30, (1, 2, 3)))])
        spare = b.until("(() => { const v = document.querySelector('#image').value;"
                        " return v.startsWith('/img/uploads/') && v; })()")
        b = self.open("/admin/images")
        rows = b.call("""() => Array.from(document.querySelectorAll('table.list tbody tr'), r => [
                           new URL(r.querySelector('a').href).pathname,
                           r.cells[3].textContent.replace(/\\s+/g, ' ').trim(),
                           !!r.querySelector('form')])""")
        self.assertIn([url, "Широкая картинка", False], rows)
        self.assertIn([spare, "не используется", True], rows)
        b.until("Array.from(document.querySelectorAll('.images__thumb')).every("
                "i => i.complete && i.naturalWidth > 0)")
        b.screenshot(os.path.join(self.out, "admin-images.png"))
        mark = len(b.events)
        b.until_loaded(lambda: b.call(
            """name => { for (const f of document.querySelectorAll('form'))
                           if (f.querySelector('[name=name]').value === name)
                             return f.querySelector('button').click(); }""",
            spare[len("/img/uploads/"):]))
        self.assertEqual(b.text(".notice"), "Картинка удалена")
        self.assert_accessible()
        self.assertNotIn(spare, b.evaluate(
            "Array.from(document.querySelectorAll('table.list a'), a => a.pathname).join()"))

    def test_tag_hint_on_touch_screens(self):
        hint = "document.querySelector('#tags-help').innerText.trim()"
        b = self.open("/admin/article/add")
        self.assertEqual(b.evaluate(hint), "Несколько тегов — щелчком с Ctrl (⌘ на Mac).")
        b.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        try:
            b = self.open("/admin/article/add", width=390, height=844, mobile=True)
            self.assertTrue(b.evaluate("matchMedia('(pointer: coarse)').matches"))
            self.assertEqual(b.evaluate(hint), "Отметьте в списке один или несколько тегов.")
            b.evaluate("document.querySelector('#image').closest('.field').scrollIntoView()")
            b.screenshot(os.path.join(self.out, "admin-edit-phone.png"))
        finally:
            b.send("Emulation.setTouchEmulationEnabled", {"enabled": False})
            b.resize(1280, 900)

if __name__ == "__main__":
    sys.exit(harness.run(Owner))
