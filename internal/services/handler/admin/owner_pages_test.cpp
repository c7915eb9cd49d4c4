// The owner's tools against the running server with the real templates: image
// upload, preview, the articles' state and the notice after a change.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/fs/atomic_file.h"
#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"
#include "test/smtp/smtp.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpResponse;
using testsupport::SqlValue;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kDb = "korvanta_owner";
// Article 1 is published, with a time of day and one tag. Article 2 is a draft at midnight without
// tags. The tests count on these differences and on the totals of two articles and one link.
constexpr const char* kFixture = R"sql(
INSERT INTO article (id, url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, is_active) VALUES
 (1, 'first', '2022-03-05 14:30:00', 'Первая', '/img/1.png', '<p>Текст первой</p>', NULL, NULL, NULL, 1),
 (2, 'second', '2021-01-01 00:00:00', 'Вторая', '/img/2.png', 'b', 'p', 'k', 'd', 0);
INSERT INTO tag (id, tag, url) VALUES (1, 'Один', 'odin'), (2, 'Два', 'dva');
INSERT INTO article_tag (article_id, tag_id) VALUES (1, 1);
)sql";

// A real PNG of one colour, w x h pixels, made here.
std::string Png(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  // A PNG chunk is the length, the kind, the data and a checksum. The length counts the data
  // alone, while the checksum covers the kind as well, which is why the two are joined first.
  auto chunk = [](std::string_view kind, const std::string& data) {
    std::string body = std::string(kind) + data;
    // PNG stores numbers with the highest byte first: 2000 becomes 00 00 07 D0.
    auto be32 = [](uint32_t v) {
      return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    return be32(static_cast<uint32_t>(data.size())) + body +
           be32(static_cast<uint32_t>(
               crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string rows;
  for (int y = 0; y < h; ++y) {
    // PNG puts a filter byte before each row, and zero means that the row is unfiltered. An image
    // of 32 x 18 pixels thus has 18 rows of 1 + 96 bytes, 1746 in all.
    rows += '\0';
    for (int x = 0; x < w; ++x) rows += {char(r), char(g), char(b)};
  }
  // The size goes in as the room available and comes back from compress as the length really used.
  // The string is then cut to it, or the unused rest would end up in the IDAT chunk.
  uLongf size = compressBound(rows.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(rows.data()), rows.size());
  packed.resize(size);
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  // The length is given because the literal contains zero bytes, and a string made from it without
  // a length would end at the first one.
  std::string ihdr = be32(w) + be32(h) + std::string("\x08\x02\0\0\0", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) +
         chunk("IEND", "");
}

// The width a PNG's header states.
int PngWidth(const std::string& png) {
  // The signature takes 8 bytes, the chunk's length and kind 4 each, so the width stands at bytes
  // 16 to 19 and the height ends at 24. Anything shorter gives 0, which matches no width a test
  // expects.
  if (png.size() < 24) return 0;
  // The cast through unsigned char matters for bytes above 7F: the D0 in the width 2000 would turn
  // negative where char is signed and spoil the combined number.
  auto b = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(png[i])); };
  return b(16) << 24 | b(17) << 16 | b(18) << 8 | b(19);
}

// The standard picture of these tests; its size comes back in stored names as 32x18 and on the
// images page as 32 × 18.
const std::string kPng = Png(32, 18, 200, 40, 40);
// This string and the next one state their length because their bytes include zeros, at which a
// plain literal would be cut off.
const std::string kGif(
    "GIF89a\1\0\1\0\x80\0\0\0\0\0\xFF\xFF\xFF!\xF9\4\1\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\2D\1\0;", 43);
const std::string kWebp(
    "RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0", 34);

// One server works for the whole suite on a web folder of its own. The database and the img folder
// are reset before each test, but the server's page cache is not, so tests that compare cached
// pages request them first.
class Owner : public ::testing::Test {
 protected:
  // Runs before the first SetUp, which needs web_ both to clear the images and to start the
  // server.
  static void SetUpTestSuite() {
    web_ = fs::path(std::getenv("KORVANTA_BINARY_DIR")) / "owner-web";
    fs::remove_all(web_);
    fs::create_directories(web_);
  }
  void SetUp() override {
    testsupport::FreshDatabase(kDb, testsupport::Servers::kSingle);
    testsupport::Sql(kDb, kFixture);
    // Removes the uploads of the test before, so that Stored lists what the current test has
    // caused. The server keeps running and makes the folders again when an upload needs them.
    fs::remove_all(web_ / "img");
    if (!server_) {
      testsupport::ServerOptions o;
      o.settings = testsupport::DatabaseSettings(kDb);
      o.settings["ADMIN_USER"] = "admin";
      o.settings["ADMIN_PASSWORD"] = "secret";
      // The server gets the test mail server's settings, because some tests wait for the mail
      // about an internal error or check that none is sent.
      for (const char* key : {"SMTP_HOST", "SMTP_PORT", "SMTP_USER", "SMTP_PASSWORD"})
        o.settings[key] = testsupport::SmtpSetting(key);
      o.settings["ADMIN_EMAIL"] = "owner-uploads@example.org";
      o.web_dir = web_.string();
      server_ = new testsupport::ServerProcess(o);
      ASSERT_TRUE(server_->running()) << server_->Stderr();
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    fs::remove_all(web_);
  }
  static int port() { return server_->port(); }
  // Adds the administrator's credentials to the given headers. Upload takes its headers as they
  // are, so a test can leave the credentials out by passing an empty list.
  static Headers Auth(Headers more = {}) {
    more.push_back(testsupport::BasicAuth("admin", "secret"));
    return more;
  }
  static HttpResponse AGet(const std::string& path, Headers more = {}) {
    return testsupport::Get(port(), path, Auth(std::move(more)));
  }
  static HttpResponse APost(const std::string& path, const std::string& form) {
    return testsupport::PostForm(port(), path, form, Auth());
  }
  // A multipart body with one file part.
  static HttpResponse Upload(const std::string& field, const std::string& filename,
                             const std::string& bytes, Headers headers) {
    testsupport::HttpRequest req;
    req.method = "POST";
    req.target = "/admin/image";
    req.headers = std::move(headers);
    req.headers.emplace_back("Content-Type", "multipart/form-data; boundary=b0undary");
    // The part is declared as image/png whatever the bytes are. A test that sees another type
    // accepted or refused thus shows that the server does not go by this declaration.
    req.body = "--b0undary\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" +
               filename + "\"\r\nContent-Type: image/png\r\n\r\n" + bytes + "\r\n--b0undary--\r\n";
    return testsupport::Send(port(), req);
  }
  // Every file below the web folder, as paths relative to it.
  static std::vector<std::string> Stored() {
    // The order is that of the directory, which is unspecified, so a test that expects several
    // files compares them as a set.
    std::vector<std::string> out;
    if (!fs::exists(web_)) return out;
    for (const auto& e : fs::recursive_directory_iterator(web_))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), web_).string());
    return out;
  }
  // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
  // string.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // A photo 1200 x 600 whose EXIF turns it upright as 600 x 1200, with an author's name.
  static std::string RotatedJpeg() {
    // Returns the photo's bytes; KORVANTA_SOURCE_DIR has to be set for the test run.
    return Read(fs::path(std::getenv("KORVANTA_SOURCE_DIR")) /
                "internal/services/handler/admin/testdata/rotated-1200x600.jpg");
  }
  static std::string Count() { return SqlValue(kDb, "SELECT COUNT(*) FROM article"); }

  static fs::path web_;
  static testsupport::ServerProcess* server_;
};
fs::path Owner::web_;
testsupport::ServerProcess* Owner::server_ = nullptr;

// "/img/uploads/YYYY/MM/<32 hex>.<ext>" out of {"url": "..."}.
std::string UrlOf(const std::string& json) {
  // A body of any other form gives an empty string, which callers check before using the address.
  // What is cut off is the key in front and the closing quote and brace, two characters, at the
  // end.
  const std::string key = "{\"url\":\"";
  if (!json.starts_with(key) || !json.ends_with("\"}")) return "";
  return json.substr(key.size(), json.size() - key.size() - 2);
}

// The last two cases carry a name that contradicts the content and a name that climbs out of the
// folder. The address is made of a content hash, the upright size and the type found in the bytes,
// so neither name leaves a trace in it.
TEST_F(Owner, UploadKeepsTheFourImageTypesByTheirBytes) {
  struct Case {
    const char* name;
    std::string filename;
    std::string bytes;
    const char* size;  // as stored, upright
    const char* ext;
    const char* type;
  } cases[] = {
      {"png", "photo.png", kPng, "32x18", "png", "image/png"},
      {"jpeg", "photo.JPG", RotatedJpeg(), "600x1200", "jpg", "image/jpeg"},
      {"gif", "anim.gif", kGif, "1x1", "gif", "image/gif"},
      {"webp", "pic.webp", kWebp, "1x1", "webp", "image/webp"},
      {"misnamed", "really-a-png.txt", Png(5, 3, 1, 2, 3), "5x3", "png", "image/png"},
      {"climbing name", "../../../cmd/app/evil.png", Png(6, 4, 9, 9, 9), "6x4", "png", "image/png"},
  };
  std::set<std::string> urls;
  for (const auto& c : cases) {
    auto r = Upload("file", c.filename, c.bytes, Auth());
    ASSERT_EQ(r.status, 201) << c.name << ": " << r.body;
    EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8") << c.name;
    std::string url = UrlOf(r.body);
    ASSERT_FALSE(url.empty()) << c.name << ": " << r.body;
    // Size and extension consist of letters and digits, so they can go into the pattern unescaped;
    // the dot between them cannot.
    const std::regex shape(std::string(R"(/img/uploads/[0-9a-f]{32}-)") + c.size + "\\." + c.ext);
    EXPECT_TRUE(std::regex_match(url, shape)) << c.name << ": " << url;
    // The six contents differ, so a repeated address would mean that one upload had replaced
    // another.
    EXPECT_TRUE(urls.insert(url).second) << "a name came twice: " << url;
    auto served = testsupport::Get(port(), url);
    EXPECT_EQ(served.status, 200) << c.name;
    // The leading slash has to go: joining web_ with an absolute path would discard web_ and read
    // from the root of the file system.
    EXPECT_EQ(served.body, Read(web_ / url.substr(1))) << c.name;
    EXPECT_EQ(served.Header("Content-Type"), c.type) << c.name;
    // Its name is never used again, so any cache may keep it.
    EXPECT_EQ(served.Header("Cache-Control"), "public, max-age=31536000, immutable") << c.name;
  }
  // A GIF is kept byte for byte, so that an animation stays one.
  EXPECT_EQ(Read(web_ / ("img/uploads/" + platform::fs::ContentHexName(kGif) + "-1x1.gif")), kGif);
  // Only the uploads and their renditions, all in the one folder.
  for (const auto& f : Stored()) {
    EXPECT_TRUE(f.starts_with("img/uploads/")) << f;
    // "img/uploads/" is 12 characters long, so a slash found from there on would mean a subfolder.
    EXPECT_EQ(f.find('/', 12), std::string::npos) << f;
  }
}

// A picture 2000 pixels wide gets copies of 480, 960 and 1600 pixels. Each width, the full one
// included, exists in PNG and in WebP, which makes eight files.
TEST_F(Owner, UploadStoresNarrowerWidthsInItsFormatAndWebp) {
  auto r = Upload("file", "wide.png", Png(2000, 1000, 10, 120, 200), Auth());
  ASSERT_EQ(r.status, 201) << r.body;
  std::string url = UrlOf(r.body);
  const std::string stem = url.substr(0, url.size() - 4);  // without ".png"
  ASSERT_TRUE(stem.ends_with("-2000x1000")) << url;
  struct Case {
    const char* suffix;
    int png_width;  // 0: a WebP file
  } cases[] = {
      {".png", 2000},    {".webp", 0},     {"-480.png", 480},   {"-480.webp", 0},
      {"-960.png", 960}, {"-960.webp", 0}, {"-1600.png", 1600}, {"-1600.webp", 0},
  };
  std::set<std::string> want;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    // Without its leading slash the address has the form in which Stored reports a file.
    want.insert(stem.substr(1) + c.suffix);
    auto served = testsupport::Get(port(), stem + c.suffix);
    ASSERT_EQ(served.status, 200);
    if (c.png_width != 0) {
      EXPECT_EQ(PngWidth(served.body), c.png_width);
    } else {
      // A WebP file is a RIFF container: the first four bytes name the container, the next four
      // hold its size, and the type follows at byte 8.
      EXPECT_EQ(served.body.substr(0, 4), "RIFF");
      EXPECT_EQ(served.body.substr(8, 4), "WEBP");
    }
  }
  auto files = Stored();
  // Comparing whole sets fails for a missing rendition and for an extra file alike.
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), want);

  // Upright, narrower only where the upright photo is wider, and the author's name gone.
  auto photo = Upload("file", "photo.jpg", RotatedJpeg(), Auth());
  ASSERT_EQ(photo.status, 201) << photo.body;
  std::string jpg = UrlOf(photo.body);
  ASSERT_TRUE(jpg.ends_with("-600x1200.jpg")) << jpg;
  const std::string jstem = jpg.substr(0, jpg.size() - 4);
  // The stored photo is 600 pixels wide once upright, so 480 is the one narrower width and a 960
  // version must not exist, as the request after the loop shows. Had the width been taken before
  // turning, 1200, there would be one.
  for (const char* suffix : {".jpg", ".webp", "-480.jpg", "-480.webp"}) {
    auto served = testsupport::Get(port(), jstem + suffix);
    EXPECT_EQ(served.status, 200) << suffix;
    // The author's name stands in the metadata of the uploaded photo; finding it in a served file
    // would mean that metadata had been copied.
    EXPECT_EQ(served.body.find("Owner Name"), std::string::npos) << suffix;
  }
  EXPECT_EQ(testsupport::Get(port(), jstem + "-960.jpg").status, 404);
}

TEST_F(Owner, PagesPrintTheRenditionsOfAnUploadedImage) {
  auto wide = UrlOf(Upload("file", "wide.png", Png(2000, 1000, 10, 120, 200), Auth()).body);
  auto gif = UrlOf(Upload("file", "anim.gif", kGif, Auth()).body);
  ASSERT_FALSE(wide.empty());
  ASSERT_FALSE(gif.empty());
  const std::string s = wide.substr(0, wide.size() - 4);  // the stem, without ".png"
  // Article 1 names the wide picture in its image field and in its text, since the two are printed
  // in different ways. Article 3 has a GIF without renditions and article 4 an image that is not
  // an upload, for contrast.
  testsupport::Sql(kDb, "UPDATE article SET image = '" + wide + "', text = '<p><img src=\"" + wide +
                            "\" alt=\"в тексте\"></p>' WHERE id = 1; " +
                            "INSERT INTO article (id, url, publish_time, title, image, text, "
                            "is_active) VALUES (3, 'gif', '2022-01-01', 'G', '" +
                            gif +
                            "', 't', 1), (4, 'elsewhere', '2021-06-01', 'E', '/img/demo-1.svg', "
                            "'t', 1)");
  // The list runs from the narrowest copy to the full picture, whose width comes from its own
  // name: 2000x1000 gives 2000w.
  const std::string webp = s + "-480.webp 480w, " + s + "-960.webp 960w, " + s +
                           "-1600.webp 1600w, " + s + ".webp 2000w";
  const std::string own =
      s + "-480.png 480w, " + s + "-960.png 960w, " + s + "-1600.png 1600w, " + s + ".png 2000w";
  // The pages differ in the sizes attribute, because an article shows its picture in a wide column
  // and the cards show it in a narrow one. The GIF and the SVG are expected without a srcset.
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> want;
  } cases[] = {
      {"article page",
       "/article/first",
       {"<source type=\"image/webp\" srcset=\"" + webp +
            "\" sizes=\"(min-width: 64rem) 50rem, 100vw\">",
        "<img src=\"" + wide + "\" srcset=\"" + own +
            "\" sizes=\"(min-width: 64rem) 50rem, 100vw\" alt=\"Первая\" width=\"2000\" "
            "height=\"1000\">",
        // An uploaded image inside the text.
        "<p><img src=\"" + wide + "\" alt=\"в тексте\" srcset=\"" + own +
            "\" sizes=\"(min-width: 64rem) 50rem, 100vw\" width=\"2000\" height=\"1000\"></p>"}},
      {"cards",
       "/",
       {"<source type=\"image/webp\" srcset=\"" + webp + "\" sizes=\"(min-width: 64rem) 23rem, " +
            "(min-width: 40rem) 50vw, 100vw\">",
        "<img src=\"" + wide + "\" srcset=\"" + own +
            "\" sizes=\"(min-width: 64rem) 23rem, (min-width: 40rem) 50vw, 100vw\" "
            "alt=\"Первая\" loading=\"lazy\" width=\"2000\" height=\"1000\">",
        "<img src=\"" + gif + "\" alt=\"G\" loading=\"lazy\" width=\"1\" height=\"1\">",
        "<img src=\"/img/demo-1.svg\" alt=\"E\" loading=\"lazy\" width=\"640\" "
        "height=\"360\">"}},
      {"a GIF's own size only",
       "/article/gif",
       {"<img src=\"" + gif + "\" alt=\"G\" width=\"1\" height=\"1\">"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = testsupport::Get(port(), c.path);
    ASSERT_EQ(r.status, 200);
    for (const auto& w : c.want) EXPECT_NE(r.body.find(w), std::string::npos) << w;
  }
  // The feed's reader gets the picture in the description, absolute addresses and all.
  auto feed = testsupport::Get(port(), "/rss.xml").body;
  // The description holds HTML escaped for XML, so the wanted parts are written with escaped
  // quotes and brackets.
  for (const std::string& want :
       {s + "-480.png 480w, ",
        s + ".png 2000w&#34; sizes=&#34;(min-width: 40rem) 40rem, 100vw&#34; "
            "width=&#34;2000&#34; height=&#34;1000&#34; alt=&#34;Первая&#34;&gt;",
        gif + "&#34; width=&#34;1&#34; height=&#34;1&#34;"})
    EXPECT_NE(feed.find(want), std::string::npos) << want;
  // Addresses in the feed have to be absolute, since a reader shows them away from the site.
  EXPECT_NE(feed.find("&lt;img src=&#34;http://"), std::string::npos);
  // Every address in the lists is served.
  for (const char* suffix : {"-480.webp", "-1600.png", ".webp"})
    EXPECT_EQ(testsupport::Get(port(), s + suffix).status, 200) << suffix;
}

// Declared ahead because this test needs it before its definition further down.
std::string CookieFrom(const HttpResponse& r);

TEST_F(Owner, ImagesPageListsUploadsWhereTheyAreUsedAndDeletesAnUnusedOne) {
  const std::string wide = UrlOf(Upload("file", "w.png", Png(2000, 1000, 1, 2, 3), Auth()).body);
  const std::string used = UrlOf(Upload("file", "u.png", kPng, Auth()).body);
  const std::string gif = UrlOf(Upload("file", "a.gif", kGif, Auth()).body);
  // An upload in the older layout, in dated folders and with a name that is no hash, is placed on
  // the disk directly because the upload handler no longer makes such names.
  fs::create_directories(web_ / "img/uploads/2025/01");
  std::ofstream(web_ / "img/uploads/2025/01/older.png") << kPng;
  // Named as the image of one article and, as a rendition, in the text of a draft.
  const std::string used_small = used.substr(0, used.size() - 4) + ".webp";
  // The picture counts as used by article 2 although the draft names just its WebP copy. That
  // holds because usage is searched by hash, not by the full address. The GIF is named by the
  // draft alone, which must be enough to keep it.
  testsupport::Sql(kDb, "UPDATE article SET image = '" + used + "' WHERE id = 1; " +
                            "UPDATE article SET text = '<img src=\"" + used_small +
                            "\"> <img src=\"" + gif + "\">' WHERE id = 2");
  auto page = AGet("/admin/images");
  ASSERT_EQ(page.status, 200);
  // Cuts the table row around the link to an upload: back to the nearest row start before it and
  // on to the row's end. An upload that is not listed gives an empty string, so a missing row is
  // told apart from a row with wrong content.
  auto row = [&](const std::string& url) {
    size_t at = page.body.find("<a href=\"" + url + "\">");
    if (at == std::string::npos) return std::string();
    size_t begin = page.body.rfind("<tr>", at), end = page.body.find("</tr>", at);
    return page.body.substr(begin, end - begin);
  };
  // "/img/uploads/" has 13 characters; what follows it is the name that the page lists and the
  // delete form sends.
  const std::string w = wide.substr(13), stem = wide.substr(0, wide.size() - 4);
  struct Case {
    const char* name;
    std::string url;
    std::vector<std::string> want;
    bool deletable;
  } cases[] = {
      {"unused, with renditions",
       wide,
       {"src=\"" + stem + "-480.png\"", "2000 × 1000", "не используется"},
       true},
      {"used by two articles",
       used,
       {"32 × 18", "<a href=\"/admin/article/edit/1\">Первая</a>",
        "<a href=\"/admin/article/edit/2\">Вторая</a>"},
       false},
      {"a GIF in a draft's text", gif, {"1 × 1", "Вторая"}, false},
      {"older upload", "/img/uploads/2025/01/older.png", {"2025/01/older.png", " Б"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string r = row(c.url);
    ASSERT_FALSE(r.empty()) << page.body;
    for (const auto& want : c.want) EXPECT_NE(r.find(want), std::string::npos) << want << "\n" << r;
    // The row offers the delete form just for an unused upload, so the presence of the form's
    // address shows which kind it is.
    EXPECT_EQ(r.find("/admin/images/delete") != std::string::npos, c.deletable) << r;
  }

  // An unused upload goes with every rendition; a used one stays.
  auto gone = APost("/admin/images/delete", "name=" + testsupport::UrlEncode(w));
  ASSERT_EQ(gone.status, 302);
  // The first 32 characters of the name are the hash, which the original shares with its
  // renditions. No stored file may contain it any more.
  for (const auto& f : Stored()) EXPECT_EQ(f.find(w.substr(0, 32)), std::string::npos) << f;
  auto kept = APost("/admin/images/delete", "name=" + testsupport::UrlEncode(used.substr(13)));
  ASSERT_EQ(kept.status, 302);
  EXPECT_EQ(testsupport::Get(port(), used).status, 200);
  // The refusal is told through the notice cookie, so the cookie of the redirect is sent along as
  // a browser would do.
  auto after = AGet("/admin/images", {{"Cookie", CookieFrom(kept)}});
  EXPECT_NE(after.body.find("Картинка используется в статьях и не удалена"), std::string::npos);
  // The name is compared as text with the listed uploads. A path that climbs out of the folder
  // equals none of them and ends as not found before any file is touched.
  for (const char* name : {"no-such.png", "../../cmd/app/korvanta", "2025/01/../../../x"})
    EXPECT_EQ(APost("/admin/images/delete", "name=" + testsupport::UrlEncode(name)).status, 404)
        << name;
  ASSERT_EQ(APost("/admin/images/delete", "name=2025%2F01%2Folder.png").status, 302);
  EXPECT_FALSE(fs::exists(web_ / "img/uploads/2025/01/older.png"));
}

TEST_F(Owner, TheSameFileUploadedTwiceIsStoredOnce) {
  auto first = Upload("file", "a.png", kPng, Auth());
  ASSERT_EQ(first.status, 201) << first.body;
  auto files = Stored();
  auto path = web_ / UrlOf(first.body).substr(1);
  // The list of names would look the same if the file were written a second time; the time of its
  // last change would not.
  auto written = fs::last_write_time(path);
  auto again = Upload("file", "other-name.png", kPng, Auth());
  ASSERT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(UrlOf(again.body), UrlOf(first.body));
  EXPECT_EQ(Stored(), files);
  EXPECT_EQ(fs::last_write_time(path), written);
  // Other bytes are another file.
  auto other = Upload("file", "a.png", Png(32, 18, 0, 0, 0), Auth());
  // The file name and the size in pixels are the same as before and the colour alone differs, so
  // the addresses can differ only by the hash.
  EXPECT_NE(UrlOf(other.body), UrlOf(first.body));
}

// The refusals fall into groups: content that is no supported image gives 415, a form without a
// usable file 400, and too many bytes 413. Missing credentials give 401 and a request from another
// site 403. The folder is checked once at the end, after all of them.
TEST_F(Owner, UploadRefusesEverythingElseAndStoresNothing) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>";
  struct Case {
    const char* name;
    std::string field;
    std::string bytes;
    Headers headers;
    int status;
    const char* message;  // in the body
  } cases[] = {
      {"svg", "file", svg, Auth(), 415, "PNG, JPEG, GIF или WebP"},
      {"text named .png", "file", "just some text\n", Auth(), 415, "PNG, JPEG, GIF или WebP"},
      {"empty file", "file", "", Auth(), 400, "Файл пуст"},
      {"another field", "image", kPng, Auth(), 400, "«file»"},
      {"over 4 MiB", "file", kPng + std::string(4 * 1024 * 1024, 'x'), Auth(), 413,
       "Файл больше 4 МБ"},
      {"body over the upload's limit", "file", std::string(5 * 1024 * 1024, 'x'), Auth(), 413,
       "Файл больше 4 МБ"},
      {"no credentials", "file", kPng, {}, 401, ""},
      {"foreign Origin", "file", kPng, Auth({{"Origin", "http://evil.example"}}), 403, ""},
      {"foreign Sec-Fetch-Site", "file", kPng, Auth({{"Sec-Fetch-Site", "cross-site"}}), 403, ""},
  };
  for (const auto& c : cases) {
    auto r = Upload(c.field, "a.png", c.bytes, c.headers);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body.substr(0, 200);
    EXPECT_NE(r.body.find(c.message), std::string::npos) << c.name << ": " << r.body.substr(0, 200);
    // The form's script reads the upload's own answers as JSON, so the type is checked for those;
    // refusals with 401 and 403 are left out.
    if (c.status != 401 && c.status != 403) {
      EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8") << c.name;
    }
  }
  // A request without a body and without a content type has no form to read, which is the sender's
  // mistake and not an internal error.
  testsupport::HttpRequest empty;
  empty.method = "POST";
  empty.target = "/admin/image";
  empty.headers = Auth();
  auto r = testsupport::Send(port(), empty);
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_TRUE(Stored().empty());
}

// The form's script sends a file of the largest size as it is.
TEST_F(Owner, UploadOfExactlyFourMebibytesIsKept) {
  // Filler after the picture brings the file to 4,194,304 bytes exactly, the largest size allowed;
  // one byte more belongs to the case refused above. The picture itself remains readable in front
  // of the filler.
  const std::string bytes = kPng + std::string(4 * 1024 * 1024 - kPng.size(), 'x');
  auto r = Upload("file", "big.png", bytes, Auth());
  ASSERT_EQ(r.status, 201) << r.body.substr(0, 200);
  // Stored as a picture again (upright, without metadata): what it holds is the image.
  const std::string stored = Read(web_ / UrlOf(r.body).substr(1));
  // The first eight bytes are the PNG signature, so the result is a PNG again.
  EXPECT_TRUE(stored.starts_with(kPng.substr(0, 8)));
  // The stored file is smaller because the filler is not part of the image and is lost when the
  // picture is encoded anew.
  EXPECT_LT(stored.size(), bytes.size());
}

TEST_F(Owner, UploadThatCannotBeWrittenIsAnInternalErrorAndLeavesNoFile) {
  // A file where the uploads folder belongs: the folders cannot be made.
  fs::create_directories(web_ / "img");
  // A plain file by the name of the folder makes the creation fail for any user, which removed
  // permissions would not do for root.
  std::ofstream(web_ / "img" / "uploads") << "in the way";
  // Taken before the upload, because the wait for the error mail below starts from this mark.
  auto mark = testsupport::MarkSmtp();
  auto r = Upload("file", "a.png", kPng, Auth());
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_NE(r.body.find("{\"error\":\""), std::string::npos) << r.body.substr(0, 200);
  // The blocking file is the sole content, so the failed upload has left no partial file behind.
  EXPECT_EQ(Stored(), std::vector<std::string>{"img/uploads"});
  auto mail = testsupport::WaitSmtpMessage(mark, "image upload: create");
  ASSERT_TRUE(mail.has_value()) << "no error mail";
  EXPECT_NE(mail->rcpt.front().find("owner-uploads@example.org"), std::string::npos);
}

// What a server killed while storing an upload left is removed at the next
// start; the uploads themselves stay.
TEST_F(Owner, StartRemovesUnfinishedUploads) {
  // The clean-up happens when a server starts, and the shared one is already running. The test
  // therefore prepares a folder of its own and starts a second server on it.
  const fs::path web = web_.parent_path() / "owner-web-unfinished";
  fs::remove_all(web);
  const fs::path month = web / "img" / "uploads" / "2024" / "05";
  fs::create_directories(month);
  // The prefix decides what counts as unfinished, even with nothing after it, and the search
  // reaches into the dated folders.
  for (const char* name : {".tmp-0123abcd", "kept.png", ".tmp-"})
    std::ofstream(month / name) << "x";
  std::ofstream(web / "img" / ".tmp-outside") << "x";
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(kDb);
  o.web_dir = web.string();
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  EXPECT_FALSE(fs::exists(month / ".tmp-0123abcd"));
  EXPECT_FALSE(fs::exists(month / ".tmp-"));
  EXPECT_TRUE(fs::exists(month / "kept.png"));
  EXPECT_TRUE(fs::exists(web / "img" / ".tmp-outside"));  // not an upload's
  fs::remove_all(web);
}

// The form as a browser encodes it, with spaces as plus signs. The preview test looks for the
// decoded title, text, date, description and tag in the page.
const std::string kPreviewForm =
    "title=%D0%A7%D0%B5%D1%80%D0%BD%D0%BE%D0%B2%D0%B8%D0%BA+%D0%B8%D0%B7+%D1%84%D0%BE%D1%80%D0%BC%"
    "D1%8B"
    "&image=%2Fimg%2Fuploads%2Fp.png&url=draft-url&text=%3Cp%3E%D0%A2%D0%B5%D0%BA%D1%81%D1%82+"
    "%D0%BF%D1%80%D0%B5%D0%B4%D0%BF%D1%80%D0%BE%D1%81%D0%BC%D0%BE%D1%82%D1%80%D0%B0%3C%2Fp%3E"
    "&meta_description=desc&publish_time=2024-02-29&tag=2";

TEST_F(Owner, PreviewShowsTheFormAsThePublicPageAndStoresNothing) {
  // The public page of the first article is cached before the preview.
  auto before = testsupport::Get(port(), "/article/first");
  ASSERT_EQ(before.status, 200);
  // The database and the cached page now differ on purpose. If a preview emptied the cache, the
  // request at the end would show the new title and the comparison with the first answer would
  // fail.
  testsupport::Sql(kDb, "UPDATE article SET title = 'Изменена в базе' WHERE id = 1");

  auto r = APost("/admin/article/preview", kPreviewForm);
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
  for (const char* want :
       {"<h1 class=\"page-title\">Статья<br>Черновик из формы</h1>", "<p>Текст предпросмотра</p>",
        "29 февраля 2024", "src=\"/img/uploads/p.png\"",
        "<meta name=\"description\" content=\"desc\">", "Предпросмотр: статья ещё не сохранена",
        "class=\"sidebar\"", "href=\"/tag/odin\"", "class=\"site-footer\""})
    EXPECT_NE(r.body.find(want), std::string::npos) << want;
  // The tags chosen in the form, as saving would link them.
  EXPECT_NE(r.body.find("<a class=\"tag\" href=\"/tag/dva\" rel=\"tag\">Два</a>"),
            std::string::npos);
  // The tag odin is linked in the sidebar too, so its address alone proves nothing; rel="tag"
  // marks the links that belong to the article.
  EXPECT_EQ(r.body.find("href=\"/tag/odin\" rel=\"tag\""), std::string::npos);
  EXPECT_EQ(Count(), "2");
  EXPECT_EQ(SqlValue(kDb, "SELECT COUNT(*) FROM article_tag"), "1");

  // Previewing the stored article's edit keeps its own URL and leaves the cache alone.
  auto edit = APost("/admin/article/preview?id=1",
                    "title=Seen&image=%2Fi.png&url=first&text=t&publish_time=2022-03-05");
  ASSERT_EQ(edit.status, 200);
  EXPECT_NE(edit.body.find("Статья<br>Seen"), std::string::npos);
  // No tag chosen in the form: none shown, though the stored article has one.
  EXPECT_EQ(edit.body.find("rel=\"tag\""), std::string::npos);
  // The stored time of day, as saving an empty time field keeps it.
  EXPECT_NE(edit.body.find("content=\"2022-03-05T14:30:00"), std::string::npos);
  auto after = testsupport::Get(port(), "/article/first");
  // An identical body means that the page was served from the cache and that the previews neither
  // emptied nor replaced the entry.
  EXPECT_EQ(after.body, before.body);
  EXPECT_EQ(SqlValue(kDb, "SELECT title FROM article WHERE id = 1"), "Изменена в базе");

  // The preview of a form exists for POST alone; the stored preview has the article's id in its
  // path.
  EXPECT_EQ(AGet("/admin/article/preview").status, 405);
}

TEST_F(Owner, PreviewOfAMissingArticleIsNotFound) {
  auto mark = testsupport::MarkSmtp();
  auto posted = APost("/admin/article/preview?id=99",
                      "title=t&image=%2Fi.png&url=gone&text=t&publish_time=2022-03-05");
  EXPECT_EQ(posted.status, 404);
  EXPECT_NE(posted.body.find("Страница не найдена"), std::string::npos);
  EXPECT_EQ(AGet("/admin/article/preview/99").status, 404);
  // Waits a second and a half for a mail that must not come: an id without a row is an ordinary
  // not-found answer and no internal error to report.
  EXPECT_FALSE(testsupport::WaitSmtpMessage(mark, "no rows", std::chrono::milliseconds(1500)));
}

TEST_F(Owner, StoredPreviewShowsTheDraftThroughThePublicTemplates) {
  // The public address does not show the draft, so what the preview prints below is visible to the
  // administrator alone.
  ASSERT_EQ(testsupport::Get(port(), "/article/second").status, 404);
  // The fixture's draft has no tags, and the preview should show the stored ones.
  testsupport::Sql(kDb, "INSERT INTO article_tag (article_id, tag_id) VALUES (2, 2)");
  auto r = AGet("/admin/article/preview/2");
  ASSERT_EQ(r.status, 200);
  for (const char* want : {"<h1 class=\"page-title\">Статья<br>Вторая</h1>",
                           "<p class=\"preview-note\" role=\"note\">Предпросмотр черновика: "
                           "читатели его не видят.</p>",
                           "1 января 2021", "href=\"/tag/dva\" rel=\"tag\"", "class=\"sidebar\""})
    EXPECT_NE(r.body.find(want), std::string::npos) << want;
  // A draft must not stay in a cache, neither the browser's nor one on the way.
  EXPECT_EQ(r.Header("Cache-Control"), "no-store");
  EXPECT_EQ(testsupport::Get(port(), "/admin/article/preview/2").status, 401);

  // The note says what readers see of it.
  testsupport::Sql(kDb,
                   "UPDATE article SET is_active = 1, publish_time = '2099-06-01 09:05:00' "
                   "WHERE id = 2");
  // An active article dated in the future counts as scheduled. The year 2099 keeps it in the
  // future for as long as the test is likely to run, and 09:05 shows that the time is printed with
  // its zeros.
  EXPECT_NE(AGet("/admin/article/preview/2")
                .body.find("Предпросмотр: статья появится на сайте 1 июня 2099 в 09:05."),
            std::string::npos);
  EXPECT_NE(
      AGet("/admin/article/preview/1").body.find("Предпросмотр: так статья выглядит на сайте."),
      std::string::npos);
}

TEST_F(Owner, PreviewOfAnInvalidFormShowsTheMessagesOfSaving) {
  auto empty = APost("/admin/article/preview", "");
  ASSERT_EQ(empty.status, 200);
  // Without an id the form shown again leads to adding an article; with an id, as in the next
  // request, it leads to editing that one.
  for (const char* want : {"Название обязательное поле", "Картинка должен быть URI",
                           "URL обязательное поле", "Текст обязательное поле",
                           "Дата публикации обязательное поле", "action=\"/admin/article/add\""})
    EXPECT_NE(empty.body.find(want), std::string::npos) << want;

  // The URL "first" belongs to article 1, so article 2 cannot take it. The preview reports the
  // same clash as saving would.
  auto taken = APost("/admin/article/preview?id=2",
                     "title=t&image=%2Fi.png&url=first&text=t&publish_time=2022-03-05");
  ASSERT_EQ(taken.status, 200);
  EXPECT_NE(taken.body.find("Статья с данным URL уже существует"), std::string::npos);
  EXPECT_NE(taken.body.find("action=\"/admin/article/edit/2\""), std::string::npos);
  EXPECT_NE(taken.body.find("aria-describedby=\"url-help url-error\" aria-invalid=\"true\""),
            std::string::npos);
  EXPECT_EQ(Count(), "2");
}

TEST_F(Owner, ListShowsEachArticlesState) {
  // Article 4 is both inactive and dated in the future. Its expected state is draft, since its
  // date alone would not bring it onto the site.
  testsupport::Sql(kDb,
                   "INSERT INTO article (id, url, publish_time, title, text, is_active) VALUES "
                   "(3, 'later', '2099-06-01 09:05:00', 'Третья', 't', 1), "
                   "(4, 'later-draft', '2099-06-02 00:00:00', 'Четвёртая', 't', 0)");
  auto r = AGet("/admin");
  ASSERT_EQ(r.status, 200);
  struct Case {
    const char* title;
    const char* row_class;  // nullptr: none
    const char* state;
    const char* date;
    // A published article links to its public page and the others to the preview, because their
    // public address would not be found.
    const char* link;
  } cases[] = {
      {"Первая", nullptr, "Опубликована", "5 марта 2022", "/article/first"},
      {"Вторая", "is-draft", "Черновик", "1 января 2021", "/admin/article/preview/2"},
      {"Третья", "is-scheduled",
       "Запланирована</span> <span class=\"nowrap\">на 1 июня 2099, 09:05", "1 июня 2099",
       "/admin/article/preview/3"},
      {"Четвёртая", "is-draft", "Черновик", "2 июня 2099", "/admin/article/preview/4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    size_t at = r.body.find(std::string(">") + c.title + "</a>");
    ASSERT_NE(at, std::string::npos);
    // Searches for the row's start without the closing bracket, since a row may carry a class; the
    // check below then compares the whole tag.
    size_t begin = r.body.rfind("<tr", at), end = r.body.find("</tr>", at);
    std::string row = r.body.substr(begin, end - begin);
    EXPECT_EQ(row.starts_with(c.row_class ? std::string("<tr class=\"") + c.row_class + "\">"
                                          : std::string("<tr>")),
              true)
        << row;
    EXPECT_NE(row.find(c.state), std::string::npos) << row;
    EXPECT_NE(row.find(c.date), std::string::npos) << row;
    EXPECT_NE(row.find(std::string("class=\"mono\" href=\"") + c.link + "\""), std::string::npos)
        << row;
  }
}

// What SQL's HEX() gives for a text.
std::string Hex(const std::string& s) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The loop reads unsigned bytes because those of Cyrillic letters are above 7F and could
  // otherwise give a negative index. The byte D0 gives the digits at 13 and 0, "D0".
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST_F(Owner, MarkdownIsKeptAndPrintedAsHTML) {
  // The sample covers a heading, a table with aligned columns, struck-out text, a bare address
  // that becomes a link, and HTML inside the Markdown that passes through.
  const std::string markdown =
      "## Итоги\n\n| Язык | Год |\n|:-----|----:|\n| C++  | 1985 |\n\n~~черновик~~ "
      "https://example.org\n\n<kbd>Ctrl</kbd>";
  const std::string html =
      "<h2>Итоги</h2>\n<table>\n<thead>\n<tr>\n<th align=\"left\">Язык</th>\n"
      "<th align=\"right\">Год</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
      "<td align=\"left\">C++</td>\n<td align=\"right\">1985</td>\n</tr>\n</tbody>\n"
      "</table>\n<p><del>черновик</del> <a href=\"https://example.org\">https://example.org</a>"
      "</p>\n<p><kbd>Ctrl</kbd></p>\n";
  const std::string form =
      "title=M&image=%2Fi.png&url=md&publish_time=2022-03-05&is_active=true"
      "&format=markdown&text=" +
      testsupport::UrlEncode(markdown);

  // The preview converts as saving does.
  auto preview = APost("/admin/article/preview", form);
  ASSERT_EQ(preview.status, 200);
  EXPECT_NE(preview.body.find(html), std::string::npos) << preview.body;

  ASSERT_EQ(APost("/admin/article/add", form).status, 302);
  // Both columns are compared in hexadecimal, so line breaks in the text cannot be confused with
  // the layout of the query's output. The text column holds the HTML and text_markdown the source.
  EXPECT_EQ(SqlValue(kDb, "SELECT HEX(text) FROM article WHERE url = 'md'"), Hex(html));
  EXPECT_EQ(SqlValue(kDb, "SELECT HEX(text_markdown) FROM article WHERE url = 'md'"),
            Hex(markdown));
  auto page = testsupport::Get(port(), "/article/md");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(html), std::string::npos);

  // The form gives the Markdown back as written.
  const std::string id = SqlValue(kDb, "SELECT id FROM article WHERE url = 'md'");
  auto edit = AGet("/admin/article/edit/" + id);
  // The article was saved as Markdown, so the form selects that format and shows the source;
  // showing the HTML would lose the notation on the next save.
  EXPECT_NE(edit.body.find("value=\"markdown\" checked"), std::string::npos);
  EXPECT_NE(edit.body.find("## Итоги\n\n| Язык | Год |"), std::string::npos) << edit.body;

  // An article written in HTML stays HTML, whatever it contains.
  ASSERT_EQ(APost("/admin/article/edit/1",
                  "title=T&image=%2Fi.png&url=first&publish_time=2022-03-05&format=html&text=" +
                      testsupport::UrlEncode("~~a~~ <b>b</b>"))
                .status,
            302);
  // The two columns come back separated by a tab. The tildes are stored unchanged and no Markdown
  // source is kept, so the 1 stands for NULL in text_markdown.
  EXPECT_EQ(SqlValue(kDb, "SELECT text, text_markdown IS NULL FROM article WHERE id = 1"),
            "~~a~~ <b>b</b>\t1");
  EXPECT_NE(AGet("/admin/article/edit/1").body.find("value=\"html\" checked"), std::string::npos);
}

// Today in the local zone, the server's as well, as YYYY-MM-DD.
std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // The local zone is used because the stored time of a change is compared with this date, and the
  // server runs in the same zone.
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

TEST_F(Owner, AChangeRecordsItsTimeAndPagesShowIt) {
  // The first article as its edit form shows it: saving it changes nothing.
  const std::string same =
      "title=%D0%9F%D0%B5%D1%80%D0%B2%D0%B0%D1%8F&image=%2Fimg%2F1.png&url=first&text=" +
      testsupport::UrlEncode("<p>Текст первой</p>") +
      "&format=html&is_active=true&publish_time=2022-03-05&publish_clock=14%3A30&tag=1";
  ASSERT_EQ(APost("/admin/article/edit/1", same).status, 302);
  EXPECT_EQ(SqlValue(kDb, "SELECT updated_time IS NULL FROM article WHERE id = 1"), "1");

  // A change is recorded, and the feed and the sitemap carry it.
  ASSERT_EQ(APost("/admin/article/edit/1", same + "&tag=2").status, 302);
  // The added tag is the sole difference, so a change of links counts as a change of the article
  // too.
  EXPECT_EQ(SqlValue(kDb, "SELECT DATE(updated_time) FROM article WHERE id = 1"), Today());
  EXPECT_NE(testsupport::Get(port(), "/sitemap.xml").body.find("<lastmod>" + Today()),
            std::string::npos);
  EXPECT_NE(testsupport::Get(port(), "/rss.xml").body.find("<atom:updated>" + Today() + "T"),
            std::string::npos);

  // The line appears when the change falls on a later day than the publication; 20:00 on the same
  // day is not enough. The sitemap takes the later of the two dates, so a change on 1 March does
  // not pull an article of 5 March back.
  struct Case {
    const char* name;
    const char* updated;
    const char* line;  // nullptr: none
    const char* lastmod;
  } cases[] = {
      {"never changed", "NULL", nullptr, "2022-03-05"},
      {"changed the same day", "'2022-03-05 20:00:00'", nullptr, "2022-03-05"},
      {"changed later", "'2023-01-07 08:00:00'", "Обновлено 7 января 2023", "2023-01-07"},
      {"changed before its time", "'2022-03-01 08:00:00'", nullptr, "2022-03-05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The time is set directly in the database, which the server does not notice; the edit of an
    // unrelated tag makes it build the pages again.
    testsupport::Sql(
        kDb, std::string("UPDATE article SET updated_time = ") + c.updated + " WHERE id = 1");
    // Any change in the administration empties the page cache.
    ASSERT_EQ(APost("/admin/tag/edit/2", "tag=%D0%94%D0%B2%D0%B0&url=dva").status, 302);
    std::string page = testsupport::Get(port(), "/article/first").body;
    if (c.line)
      EXPECT_NE(page.find(std::string("<p class=\"date post__updated\">") + c.line + "</p>"),
                std::string::npos);
    else
      EXPECT_EQ(page.find("Обновлено"), std::string::npos);
    EXPECT_NE(testsupport::Get(port(), "/sitemap.xml")
                  .body.find(std::string("<lastmod>") + c.lastmod + "</lastmod>"),
              std::string::npos);
  }
}

// The cookie a response sets, as the browser would send it back.
std::string CookieFrom(const HttpResponse& r) {
  // Attributes such as the path follow the first semicolon and are not sent back:
  // "notice=tag-added; Path=/admin" becomes "notice=tag-added".
  std::string set = r.Header("Set-Cookie");
  return set.substr(0, set.find(';'));
}

TEST_F(Owner, NoticeAppearsOnceAfterEachKindOfChange) {
  const std::string article = "title=N&image=%2Fi.png&url=n&text=t&publish_time=2023-01-01";
  struct Case {
    const char* name;
    std::string path;
    std::string form;
    const char* list;
    const char* notice;
  } cases[] = {
      {"add article", "/admin/article/add", article, "/admin", "Статья добавлена"},
      {"edit article", "/admin/article/edit/1",
       "title=E&image=%2Fi.png&url=first&text=t&publish_time=2022-03-05", "/admin",
       "Статья сохранена"},
      {"delete article", "/admin/article/delete/2", "", "/admin", "Статья удалена"},
      {"add tag", "/admin/tag/add", "tag=T&url=t", "/admin/tag", "Тег добавлен"},
      {"edit tag", "/admin/tag/edit/1", "tag=O&url=odin", "/admin/tag", "Тег сохранён"},
      {"delete tag", "/admin/tag/delete/2", "", "/admin/tag", "Тег удалён"},
  };
  // The cases run in order on one database: the edits come before the deletions, and no case needs
  // a row that an earlier one removed.
  for (const auto& c : cases) {
    auto changed = APost(c.path, c.form);
    ASSERT_EQ(changed.status, 302) << c.name << ": " << changed.body.substr(0, 200);
    // The redirect leads to the plain list address, since the notice travels in the cookie and not
    // in the query.
    EXPECT_EQ(changed.Header("Location"), c.list) << c.name;
    std::string cookie = CookieFrom(changed);
    // The path limits the cookie to the administration area, so public pages are requested without
    // it.
    EXPECT_NE(changed.Header("Set-Cookie").find("Path=/admin"), std::string::npos) << c.name;

    auto shown = AGet(c.list, {{"Cookie", cookie}});
    EXPECT_NE(shown.body.find("<p class=\"notice\" role=\"status\">" + std::string(c.notice)),
              std::string::npos)
        << c.name;
    // An age of zero tells the browser to drop the cookie as soon as the notice has been shown.
    EXPECT_NE(shown.Header("Set-Cookie").find("Max-Age=0"), std::string::npos) << c.name;
    // Sends back the emptied cookie, which is less than a browser would remember at this point; an
    // empty code must print nothing.
    auto again = AGet(c.list, {{"Cookie", CookieFrom(shown)}});
    EXPECT_EQ(again.body.find("class=\"notice\""), std::string::npos) << c.name;
  }
  // A rejected form sets no notice; a notice code the server did not make prints nothing.
  EXPECT_FALSE(APost("/admin/tag/add", "tag=&url=").HasHeader("Set-Cookie"));
  // The value matches none of the known codes, and the page prints texts of its own, never the
  // cookie's content.
  auto forged = AGet("/admin", {{"Cookie", "notice=%3Cscript%3E"}});
  EXPECT_EQ(forged.body.find("class=\"notice\""), std::string::npos);
  // Saved and shown again in place: the page itself says so.
  auto applied = APost("/admin/article/edit/1",
                       "title=A&image=%2Fi.png&url=first&text=t&publish_time=2022-03-05"
                       "&action=apply");
  // With action=apply there is no redirect, so the message has to be part of this very answer.
  EXPECT_EQ(applied.status, 200);
  EXPECT_NE(applied.body.find("Статья сохранена"), std::string::npos);
}

}  // namespace
