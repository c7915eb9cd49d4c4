#include "internal/services/cache/cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace services::cache {
namespace {

using platform::value::Map;
using platform::value::Value;

TEST(Cache, GetSetReplaceFlush) {
  auto c = Init();
  EXPECT_FALSE(c->Get("all-preview-articles").has_value());
  c->Set("articlea", Value(1));
  c->Set("articlea", Value(2));
  EXPECT_EQ(c->Get("articlea")->as_int(), 2);
  c->Set("taga", Value(3));
  c->FlushAll();
  EXPECT_FALSE(c->Get("articlea").has_value());
  EXPECT_FALSE(c->Get("taga").has_value());
  c->FlushAll();
  EXPECT_FALSE(c->Get("taga").has_value());
}

TEST(Cache, HandsOutTheStoredObjectWhichOutlivesAFlush) {
  auto c = Init();
  c->Set("k", Value(Map{{"headTitle", Value("T")}}));
  Value first = *c->Get("k");
  Value second = *c->Get("k");
  EXPECT_EQ(&first.map(), &second.map());
  c->FlushAll();
  EXPECT_EQ(first.map().at("headTitle").text(), "T");
}

TEST(Cache, ConcurrentReadersAndFlushes) {
  auto c = Init();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        std::string key = "tag" + std::to_string(i % 16);
        if (auto v = c->Get(key)) {
          EXPECT_EQ(v->map().at("n").as_int(), i % 16);
        } else {
          c->Set(key, Value(Map{{"n", Value(i % 16)}}));
        }
        if (t == 0 && i % 100 == 0) c->FlushAll();
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace services::cache
