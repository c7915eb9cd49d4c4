#include "internal/services/handler/healthz.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sql/pool.h"

namespace services::handler {

namespace {

constexpr auto kPatience = std::chrono::seconds(1);

// Pings the database on a thread of its own, so that a request gives up after
// a second even when the ping never returns. Requests are numbered; a ping
// answers every request asked before it started.
class Prober : public std::enable_shared_from_this<Prober> {
 public:
  explicit Prober(std::shared_ptr<platform::sql::Pool> db) : db_(std::move(db)) {}

  // True with the database server in use when the ping answered.
  bool Healthy(std::string* node) {
    std::unique_lock lock(mu_);
    uint64_t mine = ++asked_;
    if (!running_) {
      running_ = true;
      std::thread([self = shared_from_this()] { self->Loop(); }).detach();
    }
    if (!answered_cv_.wait_for(lock, kPatience, [&] { return answered_ >= mine; })) return false;
    *node = node_;
    return healthy_;
  }

 private:
  void Loop() {
    std::unique_lock lock(mu_);
    while (answered_ < asked_) {
      uint64_t covers = asked_;
      lock.unlock();
      bool ok = db_->Ping(platform::Context::Background()).ok();
      std::string node = db_->node();
      lock.lock();
      answered_ = covers;
      healthy_ = ok;
      node_ = std::move(node);
      answered_cv_.notify_all();
    }
    running_ = false;
  }

  std::shared_ptr<platform::sql::Pool> db_;
  std::mutex mu_;
  std::condition_variable answered_cv_;
  uint64_t asked_ = 0, answered_ = 0;  // guarded by mu_
  bool healthy_ = false;               // guarded by mu_: the last ping's outcome
  std::string node_;                   // guarded by mu_: the server that ping used
  bool running_ = false;               // guarded by mu_: a pinging thread exists
};

}  // namespace

platform::http::Handler HealthHandler(const interfaces::IApp& app) {
  auto prober = std::make_shared<Prober>(app.GetDBService().shared_from_this());
  return [prober](platform::http::Ctx& c) -> platform::Status {
    std::string node;
    bool ok = prober->Healthy(&node);
    c.SetStatus(ok ? 200 : 503);
    c.SetContentType("text/plain; charset=utf-8");
    c.Set("Cache-Control", "no-store");
    c.SetBody(ok ? "ok " + node : "database unavailable");
    return platform::Ok();
  };
}

}  // namespace services::handler
