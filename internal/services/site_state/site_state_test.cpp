// The change counter's service over a repository the test controls: what empties
// the page cache, what a missing table and a stuck database do.
#include "internal/services/site_state/site_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "internal/services/cache/cache.h"

namespace services::site_state {
namespace {

using namespace std::chrono_literals;

class FakeRepository final : public interfaces::ISiteStateRepository {
 public:
  platform::Result<bool> Exists(const platform::Context&) override { return exists; }
  platform::Result<int64_t> GetChanges(const platform::Context&) override {
    ++reads;
    std::unique_lock lock(mu);
    released.wait(lock, [&] { return !stuck; });
    if (failing) return platform::Error("server gone");
    return counter.load();
  }
  platform::Result<int64_t> Bump(const platform::Context&) override {
    ++bumps;
    if (failing) return platform::Error("server gone");
    return ++counter;
  }
  void Stick(bool on) {
    {
      std::lock_guard lock(mu);
      stuck = on;
    }
    released.notify_all();
  }

  bool exists = true;
  std::atomic<bool> failing{false};
  std::atomic<int64_t> counter{7};
  std::atomic<int> reads{0}, bumps{0};
  std::mutex mu;
  std::condition_variable released;
  bool stuck = false;  // guarded by mu
};

constexpr auto kPeriod = 20ms;

// Waits, generously, until the cache has lost the probe entry.
bool Emptied(interfaces::ICache& cache, std::chrono::milliseconds within = 5000ms) {
  auto deadline = std::chrono::steady_clock::now() + within;
  while (cache.Get("probe") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  return !cache.Get("probe");
}

void Fill(interfaces::ICache& cache) {
  cache.Set("probe", platform::value::Value(), 1, cache.Generation());
}

TEST(SiteState, AMovedCounterEmptiesTheCacheAndAStillOneDoesNot) {
  auto repo = std::make_shared<FakeRepository>();
  auto cache = services::cache::Init();
  auto state = Init(repo, *cache, {kPeriod});
  ASSERT_TRUE(state->shared());
  Fill(*cache);
  int before = repo->reads;
  while (repo->reads < before + 5) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(cache->Get("probe")) << "reads of an unchanged counter keep the pages";

  ++repo->counter;  // a change made through another server
  EXPECT_TRUE(Emptied(*cache));

  // Reads that fail are skipped; the change made meanwhile is seen once they work.
  Fill(*cache);
  repo->failing = true;
  before = repo->reads;
  while (repo->reads < before + 3) std::this_thread::sleep_for(5ms);
  ++repo->counter;
  std::this_thread::sleep_for(5 * kPeriod);
  EXPECT_TRUE(cache->Get("probe"));
  repo->failing = false;
  EXPECT_TRUE(Emptied(*cache));
}

TEST(SiteState, BumpGoesThroughTheChangesTransactionAndChangedEmptiesThisCache) {
  auto repo = std::make_shared<FakeRepository>();
  auto cache = services::cache::Init();
  auto state = Init(repo, *cache, {1h});  // no read in the test's time
  FakeRepository in_tx;                   // the repository bound to the change's transaction
  in_tx.counter = 7;
  Fill(*cache);
  auto bumped = state->Bump(platform::Context::Background(), in_tx);
  ASSERT_TRUE(bumped.ok());
  EXPECT_EQ(*bumped, 8);
  EXPECT_EQ(in_tx.counter, 8);
  EXPECT_EQ(repo->bumps, 0) << "never outside the change's transaction";
  EXPECT_TRUE(cache->Get("probe")) << "nothing is emptied before the commit";
  state->Changed(*bumped);
  EXPECT_FALSE(cache->Get("probe"));

  in_tx.failing = true;  // a failed bump fails the change's transaction
  EXPECT_FALSE(state->Bump(platform::Context::Background(), in_tx).ok());
}

TEST(SiteState, ThisServersOwnChangeEmptiesItsCacheOnce) {
  auto repo = std::make_shared<FakeRepository>();
  auto cache = services::cache::Init();
  auto state = Init(repo, *cache, {kPeriod});
  auto bumped = state->Bump(platform::Context::Background(), *repo);  // the same table
  ASSERT_TRUE(bumped.ok());
  state->Changed(*bumped);
  Fill(*cache);  // filled again after the change, as readers do
  int before = repo->reads;
  while (repo->reads < before + 5) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(cache->Get("probe")) << "the reader took the change as seen";
  ++repo->counter;  // and another server's change still empties it
  EXPECT_TRUE(Emptied(*cache));
}

TEST(SiteState, WithoutTheTableItSaysSoOnceAndOnlyEmptiesItsOwnCache) {
  auto repo = std::make_shared<FakeRepository>();
  repo->exists = false;
  auto cache = services::cache::Init();
  testing::internal::CaptureStderr();
  auto state = Init(repo, *cache, {kPeriod});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(state->shared());
  EXPECT_NE(err.find("site_state: no table site_state;"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  Fill(*cache);
  FakeRepository in_tx;
  auto bumped = state->Bump(platform::Context::Background(), in_tx);
  ASSERT_TRUE(bumped.ok());
  EXPECT_EQ(*bumped, 0) << "nothing to bump without the table";
  state->Changed(0);
  EXPECT_FALSE(cache->Get("probe"));
  std::this_thread::sleep_for(5 * kPeriod);
  EXPECT_EQ(repo->bumps + in_tx.bumps, 0);
  EXPECT_EQ(repo->reads, 0);
}

TEST(SiteState, AReadThatNeverReturnsDoesNotHoldUpTheEnd) {
  auto repo = std::make_shared<FakeRepository>();
  auto cache = services::cache::Init();
  {
    auto state = Init(repo, *cache, {kPeriod});
    repo->Stick(true);
    int before = repo->reads;
    while (repo->reads == before) std::this_thread::sleep_for(5ms);
    ++repo->counter;
  }  // the service and its cache go; the read is still stuck
  cache.reset();
  repo->Stick(false);  // the read returns to a service that is gone: nothing is touched
  std::this_thread::sleep_for(5 * kPeriod);
}

}  // namespace
}  // namespace services::site_state
