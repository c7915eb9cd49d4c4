"""The administration area in a real browser: no page may show it inside a frame.

usage: test_admin_framing.py SERVER_BINARY SOURCE_DIR OUT_DIR
A public page of the site puts an administration page and a public page into
frames; the browser shows the public one and refuses the other, as it would for
any other site. Exit status 77 when the browser is missing.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

# Puts each path into a frame of the page and resolves to what each frame shows:
# its document's title, or null when the browser did not show the page there.
FRAME = """paths => Promise.all(paths.map(path => new Promise(resolve => {
  const frame = document.createElement('iframe');
  frame.onload = () => {
    let shown = null;
    try {
      const d = frame.contentDocument;
      if (d && d.location.href !== 'about:blank') shown = d.title;
    } catch (e) {}
    resolve(shown);
  };
  frame.src = path;
  document.body.appendChild(frame);
})))"""


class AdminFraming(harness.SiteCase):
    DATABASE = "korvanta_e2e_framing"
    LOG = "framing.chromium.log"

    @classmethod
    def browser_ready(cls, browser):
        browser.set_basic_auth(harness.ADMIN_USER, harness.ADMIN_PASSWORD)

    def test_admin_pages_are_not_shown_in_frames(self):
        b = self.open("/")
        self.assertEqual(self.status, 200)
        # Without a frame the area opens as usual.
        admin, public = b.call(FRAME, ["/admin/tag", "/"])
        self.assertIsNone(admin)
        self.assertTrue(public)
        self.open("/admin/tag")
        self.assertEqual(self.status, 200)
        self.assertEqual(b.text("main h1"), "Теги")


if __name__ == "__main__":
    sys.exit(harness.run(AdminFraming))
