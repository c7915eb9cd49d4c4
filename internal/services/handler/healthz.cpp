#include "internal/services/handler/healthz.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sql/pool.h"

namespace services::handler {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kInterval = std::chrono::seconds(1);
constexpr auto kPatience = std::chrono::seconds(1);

// What the pinging thread keeps. The request path reads only the atomics.
struct Health {
  enum Outcome : int { kUnknown, kUp, kDown };

  std::shared_ptr<platform::sql::Pool> db;
  std::atomic<int> last{kUnknown};       // the last finished ping's outcome
  std::atomic<Clock::rep> under_way{0};  // when the ping under way began; 0 when none
  std::mutex mu;
  std::condition_variable cv;  // the thread sleeps here; the first outcome is announced here
  bool stop = false;           // guarded by mu
  std::string node;            // guarded by mu: the server the last ping used, "host:port"

  // Up, down, or unknown while no ping has ended yet.
  Outcome Now(Clock::time_point now) const {
    auto outcome = static_cast<Outcome>(last.load(std::memory_order_acquire));
    Clock::rep began = under_way.load(std::memory_order_acquire);
    if (began != 0 && now - Clock::time_point(Clock::duration(began)) >= kPatience) return kDown;
    return outcome;
  }

  void Loop() {
    std::unique_lock lock(mu);
    while (!stop) {
      lock.unlock();
      under_way.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
      bool ok = db->Ping(platform::Context::Background()).ok();
      std::string in_use = db->several() ? db->node() : std::string();
      last.store(ok ? kUp : kDown, std::memory_order_release);
      under_way.store(0, std::memory_order_release);
      lock.lock();
      node = std::move(in_use);
      cv.notify_all();
      cv.wait_for(lock, kInterval, [&] { return stop; });
    }
  }

  // On a worker, before the first ping has ended: waits for it, a second at most.
  Outcome AwaitFirst() {
    std::unique_lock lock(mu);
    cv.wait_for(lock, kPatience, [&] { return Now(Clock::now()) != kUnknown; });
    Outcome o = Now(Clock::now());
    return o == kUnknown ? kDown : o;
  }
};

// Starts the pinging thread and stops it when the handler goes. The thread may be
// stuck in a ping then; it ends by itself when the ping does.
class Pinger {
 public:
  explicit Pinger(std::shared_ptr<platform::sql::Pool> db) : h_(std::make_shared<Health>()) {
    h_->db = std::move(db);
    std::thread([h = h_] { h->Loop(); }).detach();
  }
  ~Pinger() {
    std::lock_guard lock(h_->mu);
    h_->stop = true;
    h_->cv.notify_all();
  }
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;

  Health& health() const { return *h_; }

 private:
  std::shared_ptr<Health> h_;
};

}  // namespace

platform::http::Handler HealthHandler(const interfaces::IApp& app) {
  auto pinger = std::make_shared<Pinger>(app.GetDBService().shared_from_this());
  return [pinger](platform::http::Ctx& c) -> platform::Status {
    Health& h = pinger->health();
    Health::Outcome o = h.Now(Clock::now());
    if (o == Health::kUnknown) {
      if (!c.MayBlock()) return c.Offload();
      o = h.AwaitFirst();
    }
    bool ok = o == Health::kUp;
    std::string body = "database unavailable";
    if (ok) {
      std::lock_guard lock(h.mu);
      body = h.node.empty() ? "ok" : "ok " + h.node;
    }
    c.SetStatus(ok ? 200 : 503);
    c.SetContentType("text/plain; charset=utf-8");
    c.Set("Cache-Control", "no-store");
    c.SetBody(std::move(body));
    return platform::Ok();
  };
}

}  // namespace services::handler
