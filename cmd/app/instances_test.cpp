// Two servers on one database: an administration change made through one shows
// on the other within two seconds, through the change counter in site_state.
// Without that table a server works alone and says so once at start.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"

namespace {

using testsupport::Get;
using testsupport::ServerProcess;

constexpr const char* kFixture = R"sql(
INSERT INTO article (id, url, publish_time, title, image, text, is_active) VALUES
 (1, 'first', '2022-03-05 14:30:00', 'Первая', '/img/1.png', 'Текст', 1);
)sql";

// Edits article 1 to the given title (a URL-encoded form value).
const std::string kEditForm =
    "image=%2Fimg%2F1.png&url=first&text=t&preview_text=&meta_keywords=&meta_description="
    "&is_active=on&publish_time=2022-03-05&title=";

testsupport::ServerOptions Options(const std::string& db) {
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(db);
  o.settings["ADMIN_USER"] = "admin";
  o.settings["ADMIN_PASSWORD"] = "secret";
  return o;
}

int EditTitle(int port, const std::string& title) {
  return testsupport::PostForm(port, "/admin/article/edit/1",
                               kEditForm + testsupport::UrlEncode(title),
                               {testsupport::BasicAuth("admin", "secret")})
      .status;
}

bool Shows(int port, const std::string& text) {
  return Get(port, "/article/first").body.find(text) != std::string::npos;
}

TEST(Instances, AChangeThroughOneShowsOnTheOtherWithinTwoSeconds) {
  const std::string db = "korvanta_instances";
  testsupport::FreshDatabase(db);
  testsupport::Sql(db, kFixture);
  ServerProcess a(Options(db)), b(Options(db));
  ASSERT_TRUE(a.running()) << a.Stderr();
  ASSERT_TRUE(b.running()) << b.Stderr();
  ASSERT_TRUE(Shows(a.port(), "Первая"));
  ASSERT_TRUE(Shows(b.port(), "Первая"));
  // Both pages come from the caches now: a change behind the servers' backs shows nowhere.
  testsupport::Sql(db, "UPDATE article SET title = 'Тайком' WHERE id = 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(Shows(a.port(), "Первая"));
  EXPECT_TRUE(Shows(b.port(), "Первая"));

  ServerProcess* from = &a;
  ServerProcess* to = &b;
  for (const std::string title : {"Вторая правка", "Третья правка"}) {
    SCOPED_TRACE(title);
    ASSERT_EQ(EditTitle(from->port(), title), 302);
    auto changed = std::chrono::steady_clock::now();
    EXPECT_TRUE(Shows(from->port(), title)) << "the server that made the change shows it at once";
    while (!Shows(to->port(), title) &&
           std::chrono::steady_clock::now() - changed < std::chrono::seconds(2)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(Shows(to->port(), title)) << "the other server still shows its cached page";
    std::swap(from, to);  // the next change goes through the other server
  }
  EXPECT_EQ(a.Stderr(), "");
  EXPECT_EQ(b.Stderr(), "");
}

TEST(Instances, WithoutTheTableOneServerWorksAndSaysSoOnce) {
  const std::string db = "korvanta_instances_alone";
  testsupport::FreshDatabase(db);
  testsupport::Sql(db, kFixture);
  testsupport::Sql(db, "DROP TABLE site_state");
  ServerProcess p(Options(db));
  ASSERT_TRUE(p.running()) << p.Stderr();
  ASSERT_TRUE(Shows(p.port(), "Первая"));
  ASSERT_EQ(EditTitle(p.port(), "Правка"), 302);
  EXPECT_TRUE(Shows(p.port(), "Правка"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_TRUE(p.running());
  std::string err = p.Stderr();
  EXPECT_TRUE(std::regex_match(
      err,
      std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d site_state: no table site_state; [^\n]+\n)")))
      << err;
}

}  // namespace
