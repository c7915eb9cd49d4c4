#include "internal/services/cache/cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace services::cache {
namespace {

using interfaces::CachedPage;
using platform::value::Map;
using platform::value::Value;

std::shared_ptr<const CachedPage> Page(int n, size_t size = 100) {
  auto render = std::make_shared<interfaces::PageRender>();
  render->body = platform::http::EncodedBody::Make(std::string(size, 'x'), "text/html", false);
  return std::make_shared<CachedPage>("k", Value(Map{{"n", Value(n)}}), "index", "_layout",
                                      std::move(render));
}

int N(const std::shared_ptr<const CachedPage>& p) { return p->data().map().at("n").as_int(); }

TEST(Cache, GetSetReplaceFlush) {
  auto c = Init();
  EXPECT_EQ(c->GetPage("all-preview-articles"), nullptr);
  c->SetPage("articlea", Page(1), c->Generation());
  c->SetPage("articlea", Page(2), c->Generation());
  EXPECT_EQ(N(c->GetPage("articlea")), 2);
  c->SetPage("taga", Page(3), c->Generation());
  c->Set("sidebar", Value(4), 10, c->Generation());
  EXPECT_EQ(c->Get("sidebar")->as_int(), 4);
  EXPECT_EQ(c->Stats().pages, 2u);
  c->FlushAll();
  EXPECT_EQ(c->GetPage("articlea"), nullptr);
  EXPECT_EQ(c->GetPage("taga"), nullptr);
  EXPECT_FALSE(c->Get("sidebar").has_value());
  EXPECT_EQ(c->Stats().bytes, 0u);
  c->FlushAll();
  EXPECT_EQ(c->GetPage("taga"), nullptr);
}

TEST(Cache, HandsOutTheStoredObjectWhichOutlivesAFlush) {
  auto c = Init();
  c->SetPage("k", Page(7), c->Generation());
  auto first = c->GetPage("k");
  EXPECT_EQ(first.get(), c->GetPage("k").get());
  c->FlushAll();
  EXPECT_EQ(N(first), 7);
}

TEST(Cache, AliasesFindTheOnePage) {
  auto c = Init();
  c->SetPage("articlefirst", Page(1, 5000), c->Generation());
  for (const char* spelling : {"articleFirst", "articleFIRST", "articlefirst "})
    c->Alias(spelling, "articlefirst");
  c->Alias("articlefirst", "articlefirst");  // a key is no alias of itself
  EXPECT_EQ(c->GetPage("articleFIRST").get(), c->GetPage("articlefirst").get());
  auto s = c->Stats();
  EXPECT_EQ(s.pages, 1u);
  EXPECT_EQ(s.aliases, 3u);
  EXPECT_LT(s.bytes, 3 * 5000 + 4 * 400u);  // the page once, the aliases small
  // An alias outlives what it names only as a miss; storing the page again heals it.
  c->SetPage("taga", Page(2), c->Generation());
  c->Alias("tagA", "tagb");
  EXPECT_EQ(c->GetPage("tagA"), nullptr);
  c->SetPage("tagb", Page(3), c->Generation());
  EXPECT_EQ(N(c->GetPage("tagA")), 3);
  // A page stored under an alias's key replaces the alias.
  c->SetPage("articleFirst", Page(4), c->Generation());
  EXPECT_EQ(N(c->GetPage("articleFirst")), 4);
  EXPECT_EQ(c->Stats().aliases, 3u);  // two of the article's, and tagA
}

TEST(Cache, ReplacesAPageOnlyWhileItIsStillThere) {
  auto c = Init();
  c->SetPage("k", Page(1), c->Generation());
  auto first = c->GetPage("k");
  c->ReplacePage("k", first.get(), Page(2));
  EXPECT_EQ(N(c->GetPage("k")), 2);
  c->ReplacePage("k", first.get(), Page(3));  // k holds another page now
  EXPECT_EQ(N(c->GetPage("k")), 2);
  auto second = c->GetPage("k");
  c->FlushAll();
  c->ReplacePage("k", second.get(), Page(4));  // a render finished after a flush
  EXPECT_EQ(c->GetPage("k"), nullptr);
  EXPECT_EQ(c->Stats().pages, 0u);
}

TEST(Cache, PastTheBudgetTheLeastRecentlyUsedGo) {
  // Room for about ten pages of 1,000 bytes.
  auto c = Init(10 * (3000 + 200));
  for (int i = 0; i < 8; ++i) c->SetPage("p" + std::to_string(i), Page(i, 1000), c->Generation());
  EXPECT_EQ(c->Stats().pages, 8u);
  c->GetPage("p0");  // used again: now the most recent of the old ones
  for (int i = 8; i < 40; ++i) {
    c->SetPage("p" + std::to_string(i), Page(i, 1000), c->Generation());
    c->GetPage("p0");
    EXPECT_LE(c->Stats().bytes, 10u * 3200) << i;
  }
  EXPECT_NE(c->GetPage("p0"), nullptr);
  EXPECT_EQ(c->GetPage("p1"), nullptr);
  EXPECT_NE(c->GetPage("p39"), nullptr);
  EXPECT_GE(c->Stats().pages, 8u);
  // A page that would cost more than a quarter of the budget is not kept, and pushes
  // nothing out.
  const size_t pages = c->Stats().pages;
  EXPECT_FALSE(c->SetPage("huge", Page(99, 50000), c->Generation()));
  EXPECT_EQ(c->GetPage("huge"), nullptr);
  EXPECT_EQ(c->Stats().pages, pages);
}

// An entry costs what it takes of the allocator: an alias its map node and the
// heap texts of both its keys, which a spelling of a long URL makes many of.
TEST(Cache, AnAliasCostsItsNodeAndBothKeys) {
  auto cost = [](const std::string& alias, const std::string& key) {
    auto c = Init();
    c->Alias(alias, key);
    return c->Stats().bytes;
  };
  const std::string long_key(200, 'k'), long_alias(200, 'A');
  const size_t short_keys = cost("a", "k");
  EXPECT_GE(short_keys, 4 * sizeof(void*) + 2 * sizeof(std::string));  // the node
  EXPECT_GE(cost(long_alias, "k"), short_keys + 200);
  EXPECT_GE(cost(long_alias, long_key), short_keys + 400);
}

// The shared values (the sidebar's lists) are built into every page: under a flood
// of new entries they stay while pages and aliases go, even when not read again.
TEST(Cache, SharedValuesGoAfterThePagesThatUseThem) {
  auto c = Init(20 * (3000 + 400));
  c->Set("sidebar-tags", Value(1), 500, c->Generation());
  c->Set("sidebar-articles", Value(2), 500, c->Generation());
  for (int i = 0; i < 200; ++i) {
    c->SetPage("p" + std::to_string(i), Page(i, 1000), c->Generation());
    for (int a = 0; a < 5; ++a) c->Alias("P" + std::to_string(i) + "/" + std::to_string(a), "p0");
  }
  EXPECT_EQ(c->GetPage("p0"), nullptr);
  EXPECT_NE(c->GetPage("p199"), nullptr);
  EXPECT_EQ(c->Get("sidebar-tags")->as_int(), 1);
  EXPECT_EQ(c->Get("sidebar-articles")->as_int(), 2);
  EXPECT_EQ(c->Stats().values, 2u);
}

TEST(Cache, ConcurrentReadersWritersAndFlushes) {
  auto c = Init(40 * 3400);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        int n = (i * 7 + t) % 64;
        std::string key = "tag" + std::to_string(n);
        if (auto p = c->GetPage(key)) {
          EXPECT_EQ(N(p), n);
        } else {
          c->SetPage(key, Page(n, 1000), c->Generation());
          c->Alias("alias" + key, key);
        }
        if (auto p = c->GetPage("alias" + key)) {
          EXPECT_EQ(N(p), n);
        }
        if (t == 0 && i % 100 == 0) c->FlushAll();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(c->Stats().bytes, 40u * 3400 + 3400);
}

TEST(Cache, AStoreOfAPassedGenerationIsDropped) {
  auto c = Init();
  const uint64_t before = c->Generation();
  c->FlushAll();  // a change while a build was reading
  EXPECT_NE(c->Generation(), before);
  EXPECT_FALSE(c->SetPage("k", Page(1), before));
  c->Set("sidebar", Value(1), 10, before);
  EXPECT_EQ(c->GetPage("k"), nullptr);
  EXPECT_FALSE(c->Get("sidebar").has_value());
  EXPECT_TRUE(c->SetPage("k", Page(2), c->Generation()));
  EXPECT_EQ(N(c->GetPage("k")), 2);
}

using Outcome = interfaces::ICache::PageOutcome;
using std::chrono::milliseconds;

TEST(Cache, ConcurrentMissesOfOneKeyShareOneBuild) {
  auto c = Init();
  std::atomic<int> builds{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> threads;
  std::vector<Outcome> got(16, platform::Error("not run"));
  for (size_t t = 0; t < got.size(); ++t) {
    threads.emplace_back([&, t] {
      got[t] = c->BuildOnce("k", milliseconds(20000), [&](uint64_t) -> Outcome {
        ++builds;
        while (!release) std::this_thread::sleep_for(milliseconds(1));
        return Page(5);
      });
    });
  }
  // Let every thread reach the build under way before it ends.
  std::this_thread::sleep_for(milliseconds(300));
  release = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(builds.load(), 1);
  for (const auto& o : got) {
    ASSERT_TRUE(o.ok()) << o.error().text();
    EXPECT_EQ(o->get(), got[0]->get());
  }
  // Once it has ended, the next miss builds anew; an error is shared like a page.
  auto again = c->BuildOnce("k", milliseconds(1000),
                            [&](uint64_t) -> Outcome { return platform::Error("no database"); });
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(), "no database");
}

TEST(Cache, AWaiterGivesUpAfterItsTimeAndLaterGenerationsBuildTheirOwn) {
  auto c = Init();
  std::atomic<bool> release{false}, started{false};
  std::thread leader([&] {
    auto o = c->BuildOnce("k", milliseconds(20000), [&](uint64_t) -> Outcome {
      started = true;
      while (!release) std::this_thread::sleep_for(milliseconds(1));
      return Page(1);
    });
    EXPECT_TRUE(o.ok());
  });
  while (!started) std::this_thread::sleep_for(milliseconds(1));
  auto late = c->BuildOnce("k", milliseconds(50), [](uint64_t) -> Outcome { return Page(2); });
  ASSERT_FALSE(late.ok());
  EXPECT_NE(late.error().text().find("took longer than 50 ms"), std::string::npos);
  // After a change, a miss does not wait for a build that read the data before it.
  c->FlushAll();
  uint64_t seen = 0;
  auto fresh = c->BuildOnce("k", milliseconds(50), [&](uint64_t g) -> Outcome {
    seen = g;
    return Page(3);
  });
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(N(*fresh), 3);
  EXPECT_EQ(seen, c->Generation());
  release = true;
  leader.join();
}

class FixedClock final : public platform::templates::Clock {
 public:
  std::time_t Now() const override { return now.load(); }
  std::atomic<std::time_t> now{1000};
};

TEST(Cache, EmptiesItselfWhenTheEarliestExpiryComes) {
  FixedClock clock;
  auto c = Init(kDefaultMaxBytes, clock);
  c->SetPage("k", Page(1), c->Generation());
  c->ExpireAt(1020, c->Generation());
  c->ExpireAt(1010, c->Generation());  // the earliest wins
  c->ExpireAt(1030, c->Generation());
  c->ExpireAt(1001, c->Generation() - 1);  // of a passed generation: ignored
  clock.now = 1009;
  c->ExpireDue();
  EXPECT_NE(c->GetPage("k"), nullptr);
  clock.now = 1010;
  c->ExpireDue();
  EXPECT_EQ(c->GetPage("k"), nullptr);
  // A flush forgets the expiry: the next fill notes its own.
  c->SetPage("k", Page(2), c->Generation());
  clock.now = 5000;
  c->ExpireDue();
  EXPECT_NE(c->GetPage("k"), nullptr);
}

}  // namespace
}  // namespace services::cache
