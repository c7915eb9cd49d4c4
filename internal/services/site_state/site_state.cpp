#include "internal/services/site_state/site_state.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/log/log.h"

namespace services::site_state {

// The reading thread's state. The thread holds it too, so that it outlives the
// service when a read is stuck at destruction; `stopped` (under mu) tells the
// thread that the cache may be gone.
struct siteState::Reader {
  std::mutex mu;
  std::condition_variable wake;
  bool stopped = false;
  bool done = false;
  int64_t seen = 0;  // the counter's value the cache reflects
};

namespace {

void ReadLoop(std::shared_ptr<siteState::Reader> r,
              std::shared_ptr<interfaces::ISiteStateRepository> repository,
              interfaces::ICache* cache, std::chrono::milliseconds period) {
  const platform::Context& ctx = platform::Context::Background();
  std::unique_lock lock(r->mu);
  while (!r->wake.wait_for(lock, period, [&] { return r->stopped; })) {
    lock.unlock();
    auto changes = repository->GetChanges(ctx);
    lock.lock();
    if (r->stopped) break;
    if (changes.ok() && *changes != r->seen) {
      r->seen = *changes;
      cache->FlushAll();
    }
  }
  r->done = true;
  r->wake.notify_all();
}

}  // namespace

siteState::siteState(std::shared_ptr<interfaces::ISiteStateRepository> repository,
                     interfaces::ICache& cache, Options options)
    : repository_(std::move(repository)), cache_(cache), options_(options) {}

siteState::~siteState() {
  if (!reader_) return;
  std::unique_lock lock(reader_->mu);
  reader_->stopped = true;
  reader_->wake.notify_all();
  reader_->wake.wait_for(lock, std::chrono::seconds(2), [&] { return reader_->done; });
}

void siteState::Start(const platform::Context& ctx) {
  std::string why;
  int64_t seen = 0;
  if (auto exists = repository_->Exists(ctx); !exists.ok()) {
    why = exists.error().text();
  } else if (!*exists) {
    why = "no table site_state";
  } else if (auto changes = repository_->GetChanges(ctx); !changes.ok()) {
    why = changes.error().text();
  } else {
    seen = *changes;
  }
  if (!why.empty()) {
    platform::log::Print("site_state: " + why +
                         "; the page cache follows this server's changes only "
                         "(db/migrations/0001_site_state.sql adds the table)");
    return;
  }
  shared_ = true;
  reader_ = std::make_shared<Reader>();
  reader_->seen = seen;
  std::thread(ReadLoop, reader_, repository_, &cache_, options_.period).detach();
}

platform::Result<int64_t> siteState::Bump(const platform::Context& ctx,
                                          interfaces::ISiteStateRepository& in_tx) {
  if (!shared_) return int64_t{0};
  return in_tx.Bump(ctx);
}

void siteState::Changed(int64_t counter) {
  cache_.FlushAll();
  if (!reader_) return;
  // Emptied just now for this change and every one committed before it; a
  // change committed since has a larger value, which the reader still sees.
  std::lock_guard lock(reader_->mu);
  if (counter > reader_->seen) reader_->seen = counter;
}

std::unique_ptr<siteState> Init(std::shared_ptr<interfaces::ISiteStateRepository> repository,
                                interfaces::ICache& cache, Options options) {
  auto s = std::make_unique<siteState>(std::move(repository), cache, options);
  s->Start(platform::Context::Background());
  return s;
}

}  // namespace services::site_state
