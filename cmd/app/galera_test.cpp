// Two servers on a three-node Galera cluster, each with the nodes in its own
// order in DB_HOST: a change through one shows on the other; when the node a
// server uses is killed or frozen, its next miss and the owner's next change go
// to another node, nothing is lost or stored in part, and cached pages never
// fail meanwhile; the node then rejoins and has every change. A transaction
// whose node dies in the middle stores nothing, and its retry goes to the next.
#include "test/support/galera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/sql/pool.h"
#include "platform/sql/tx.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::GaleraCluster;
using testsupport::Get;
using testsupport::ServerProcess;

constexpr const char* kFixture = R"sql(
DELETE FROM article; DELETE FROM tag; DELETE FROM article_tag;
INSERT INTO article (id, url, publish_time, title, image, text, is_active) VALUES
 (1, 'first', '2022-03-05 14:30:00', 'Первая', '/img/1.png', 'Текст', 1),
 (2, 'second', '2022-03-06 14:30:00', 'Вторая', '/img/2.png', 'Текст', 1);
)sql";

// Edits article 1 to the given title (a URL-encoded form value).
const std::string kEditForm =
    "image=%2Fimg%2F1.png&url=first&text=t&preview_text=&meta_keywords=&meta_description="
    "&is_active=on&publish_time=2022-03-05&title=";

int EditTitle(int port, const std::string& title) {
  return testsupport::PostForm(port, "/admin/article/edit/1",
                               kEditForm + testsupport::UrlEncode(title),
                               {testsupport::BasicAuth("admin", "secret")})
      .status;
}

bool Shows(int port, const std::string& path, const std::string& text) {
  auto r = Get(port, path);
  return r.status == 200 && r.body.find(text) != std::string::npos;
}

// Asks until the page shows the text, for at most `within`.
bool ShowsWithin(int port, const std::string& path, const std::string& text,
                 std::chrono::seconds within) {
  const auto deadline = Clock::now() + within;
  while (!Shows(port, path, text)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Asks for a cached page over and over on a thread of its own, counting
// answers other than 200, until destroyed.
class Hammer {
 public:
  Hammer(int port, std::string path) {
    thread_ = std::thread([this, port, path] {
      while (!stop_) {
        if (Get(port, path).status != 200) ++failed_;
        ++asked_;
      }
    });
  }
  ~Hammer() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int failed() const { return failed_; }
  int asked() const { return asked_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> failed_{0}, asked_{0};
  std::thread thread_;
};

class Galera : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cluster_ = new GaleraCluster("galera_test"); }
  static void TearDownTestSuite() { delete cluster_; }

  // Server A has the nodes in the order 0, 1, 2; server B in the order 2, 1, 0.
  void SetUp() override {
    for (size_t i = 0; i < GaleraCluster::kNodes; ++i) ASSERT_TRUE(cluster_->AwaitSynced(i, 30));
    cluster_->Exec(0, kFixture);
    a_ = std::make_unique<ServerProcess>(Options({0, 1, 2}));
    b_ = std::make_unique<ServerProcess>(Options({2, 1, 0}));
    ASSERT_TRUE(a_->running()) << a_->Stderr();
    ASSERT_TRUE(b_->running()) << b_->Stderr();
  }

  static testsupport::ServerOptions Options(const std::vector<size_t>& order) {
    testsupport::ServerOptions o;
    o.settings = cluster_->Settings(order);
    o.settings["ADMIN_USER"] = "admin";
    o.settings["ADMIN_PASSWORD"] = "secret";
    return o;
  }

  static std::string Healthz(const ServerProcess& s) { return Get(s.port(), "/healthz").body; }

  // What every node stores of article 1 and the change counter, node by node.
  static std::string Stored(size_t node) {
    return cluster_->Query(node, "SELECT title FROM article ORDER BY id") +
           cluster_->Query(node, "SELECT COUNT(*) FROM article");
  }

  // A change through `from` shows on both servers (on the other within 2 s)
  // and is stored on every node of `nodes`.
  static void ChangeShowsEverywhere(ServerProcess& from, ServerProcess& to,
                                    const std::string& title, const std::vector<size_t>& nodes) {
    ASSERT_EQ(EditTitle(from.port(), title), 302);
    EXPECT_TRUE(Shows(from.port(), "/article/first", title));
    EXPECT_TRUE(ShowsWithin(to.port(), "/article/first", title, std::chrono::seconds(2)));
    for (size_t n : nodes) {
      EXPECT_EQ(Stored(n), title + "\nВторая\n2\n") << "node " << n;
    }
  }

  static GaleraCluster* cluster_;
  std::unique_ptr<ServerProcess> a_, b_;
};
GaleraCluster* Galera::cluster_ = nullptr;

TEST_F(Galera, AChangeThroughEitherServerShowsOnTheOther) {
  EXPECT_EQ(Healthz(*a_), "ok " + cluster_->Address(0));
  EXPECT_EQ(Healthz(*b_), "ok " + cluster_->Address(2));
  ASSERT_TRUE(Shows(a_->port(), "/article/first", "Первая"));
  ASSERT_TRUE(Shows(b_->port(), "/article/first", "Первая"));
  ChangeShowsEverywhere(*a_, *b_, "Правка через A", {0, 1, 2});
  ChangeShowsEverywhere(*b_, *a_, "Правка через B", {0, 1, 2});
}

TEST_F(Galera, KillOfTheNodeInUseMovesToTheNextAndTheNodeRejoins) {
  ASSERT_TRUE(Shows(a_->port(), "/article/first", "Первая"));  // cached from now on
  ChangeShowsEverywhere(*a_, *b_, "До сбоя", {0, 1, 2});
  Hammer cached(a_->port(), "/article/first");

  cluster_->Kill(0);
  const auto killed = Clock::now();
  // The next miss and the owner's next change find node 0 gone and use node 1.
  EXPECT_TRUE(Shows(a_->port(), "/article/second", "Вторая"));
  EXPECT_LT(Clock::now() - killed, std::chrono::seconds(5));
  cached.Stop();
  EXPECT_EQ(cached.failed(), 0) << "of " << cached.asked();
  EXPECT_EQ(Healthz(*a_), "ok " + cluster_->Address(1));
  const auto change = Clock::now();
  ChangeShowsEverywhere(*a_, *b_, "После сбоя", {1, 2});
  EXPECT_LT(Clock::now() - change, std::chrono::seconds(5));

  cluster_->Start(0);
  ASSERT_TRUE(cluster_->AwaitSynced(0, 10));
  EXPECT_EQ(Stored(0), "После сбоя\nВторая\n2\n") << "the node took the change it missed";
  ChangeShowsEverywhere(*b_, *a_, "После возвращения", {0, 1, 2});
}

TEST_F(Galera, FrozenNodeInUseIsLeftWithinTheTimeLimitsAndRejoins) {
  ASSERT_TRUE(Shows(b_->port(), "/article/first", "Первая"));  // cached from now on
  Hammer cached(b_->port(), "/article/first");

  cluster_->Pause(2);
  const auto frozen = Clock::now();
  // A read on the frozen node ends at the read limit (30 s) and goes to the
  // next node; connecting to it ends at the connect limit (5 s).
  EXPECT_TRUE(Shows(b_->port(), "/article/second", "Вторая"));
  EXPECT_LT(Clock::now() - frozen, std::chrono::seconds(45));
  cached.Stop();
  EXPECT_EQ(cached.failed(), 0) << "of " << cached.asked();
  EXPECT_EQ(Healthz(*b_), "ok " + cluster_->Address(1));
  const auto change = Clock::now();
  ChangeShowsEverywhere(*b_, *a_, "Пока узел стоит", {0, 1});
  EXPECT_LT(Clock::now() - change, std::chrono::seconds(5));

  cluster_->Resume(2);
  ASSERT_TRUE(cluster_->AwaitSynced(2, 60)) << "the node rejoins by itself";
  ChangeShowsEverywhere(*a_, *b_, "Узел вернулся", {0, 1, 2});
}

// Waits until a session on node i runs a statement that begins with `prefix`.
bool AwaitStatement(GaleraCluster& cluster, size_t i, const std::string& prefix) {
  const std::string query =
      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE info LIKE '" + prefix + "%'";
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (cluster.Query(i, query) == "0\n") {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(Galera, AnOwnersChangeCutByItsNodesDeathFailsWholeAndItsRetrySucceeds) {
  const std::string changes_before = cluster_->Query(1, "SELECT changes FROM site_state");
  // Another session holds the article's row, so that the owner's change waits
  // inside its transaction until the node is killed under it.
  std::thread holder([] {
    try {
      cluster_->Query(0,
                      "START TRANSACTION; SELECT id FROM article WHERE id = 1 FOR UPDATE; "
                      "SELECT SLEEP(30);");
    } catch (const std::runtime_error&) {  // the node is killed under it
    }
  });
  const bool holding = AwaitStatement(*cluster_, 0, "SELECT SLEEP");
  int status = 0;
  std::thread owner([&] { status = EditTitle(a_->port(), "Оборванная правка"); });
  const bool waiting = holding && AwaitStatement(*cluster_, 0, "UPDATE article");
  cluster_->Kill(0);
  owner.join();
  holder.join();
  ASSERT_TRUE(holding && waiting) << "the change never waited inside its transaction";
  EXPECT_EQ(status, 500) << "the owner is told the change failed";
  EXPECT_EQ(Stored(1), "Первая\nВторая\n2\n") << "nothing of it is stored";
  EXPECT_EQ(cluster_->Query(1, "SELECT changes FROM site_state"), changes_before);

  ChangeShowsEverywhere(*a_, *b_, "Правка со второй попытки", {1, 2});
  EXPECT_EQ(Healthz(*a_), "ok " + cluster_->Address(1));
  cluster_->Start(0);
  ASSERT_TRUE(cluster_->AwaitSynced(0, 10));
  EXPECT_EQ(Stored(0), "Правка со второй попытки\nВторая\n2\n");
}

// What CommitChange relies on: the owner's change is one transaction, which
// fails as a whole when its node dies under it and goes to the next node when
// the owner tries again.
TEST_F(Galera, ATransactionCutByItsNodesDeathStoresNothingAndItsRetryGoesToTheNext) {
  using platform::sql::Pool;
  const platform::Context& ctx = platform::Context::Background();
  auto settings = cluster_->Settings({1, 0, 2});
  auto pool = Pool::Open({settings["DB_USER"], settings["DB_PASSWORD"], settings["DB_HOST"],
                          settings["DB_PORT"], settings["DB_NAME"]});
  ASSERT_TRUE(pool.ok()) << pool.error().text();
  constexpr std::string_view kTag = "INSERT INTO tag (tag, url) VALUES (?, ?)";
  constexpr std::string_view kArticle =
      "INSERT INTO article (id, url, publish_time, title, image, text, is_active) "
      "VALUES (3, 'third', NOW(), ?, '', '', 1)";
  auto change = [&](const std::string& title, bool kill_midway) -> platform::Status {
    PLATFORM_ASSIGN_OR_RETURN(auto tx, (*pool)->Begin(ctx));
    PLATFORM_TRY(tx->Exec(ctx, kTag, {title, "tag"}));
    if (kill_midway) cluster_->Kill(1);
    PLATFORM_TRY(tx->Exec(ctx, kArticle, {title}));
    return tx->Commit();
  };
  ASSERT_EQ((*pool)->node(), cluster_->Address(1));
  EXPECT_FALSE(change("Оборвана", true).ok());
  EXPECT_EQ(cluster_->Query(0, "SELECT COUNT(*) FROM tag WHERE url = 'tag'"), "0\n");
  EXPECT_EQ(cluster_->Query(0, "SELECT COUNT(*) FROM article"), "2\n");
  platform::Status again = change("Повтор", false);
  EXPECT_TRUE(again.ok()) << again.error().text();
  EXPECT_EQ((*pool)->node(), cluster_->Address(0));
  EXPECT_EQ(cluster_->Query(2, "SELECT tag FROM tag WHERE url = 'tag'"), "Повтор\n");
  EXPECT_EQ(cluster_->Query(2, "SELECT title FROM article WHERE id = 3"), "Повтор\n");
  cluster_->Start(1);
  ASSERT_TRUE(cluster_->AwaitSynced(1, 10));
  EXPECT_EQ(cluster_->Query(1, "SELECT COUNT(*) FROM tag WHERE url = 'tag'"), "1\n");
}

}  // namespace
