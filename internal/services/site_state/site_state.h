// Page caches kept coherent across servers on one database.
//
// Every administration change bumps the counter in site_state inside its own
// transaction (Bump), and empties this server's cache once committed (Changed). A thread of the
// service's own reads the counter once a second (one primary-key read, never on a request) and
// empties the page cache whenever the value differs from the one it saw last, so another server's
// change shows here within about a second. Failed reads are skipped: the next
// successful one compares with the last value seen, so changes made while the
// database was away are caught when it is back.
//
// Without the table (an older database) the server works alone: Init writes one
// line on standard error saying so, nothing is read or bumped, and Changed
// empties this server's cache.
#pragma once

#include <chrono>
#include <memory>

#include "internal/interfaces/cache.h"
#include "internal/interfaces/site_state.h"
#include "internal/interfaces/site_state_repository.h"

namespace services::site_state {

struct Options {
  std::chrono::milliseconds period{1000};  // between two reads of the counter
};

class siteState final : public interfaces::ISiteState {
 public:
  siteState(std::shared_ptr<interfaces::ISiteStateRepository> repository, interfaces::ICache& cache,
            Options options);
  // Stops the reader. A read stuck on a database that does not answer is left
  // behind: it touches nothing of this object's once it returns.
  ~siteState() override;

  platform::Result<int64_t> Bump(const platform::Context& ctx,
                                 interfaces::ISiteStateRepository& in_tx) override;
  void Changed(int64_t counter) override;

  // Checks for the table and starts the reader when it exists.
  void Start(const platform::Context& ctx);
  bool shared() const { return shared_; }

  struct Reader;  // the reading thread's state

 private:
  std::shared_ptr<interfaces::ISiteStateRepository> repository_;
  interfaces::ICache& cache_;
  Options options_;
  bool shared_ = false;
  std::shared_ptr<Reader> reader_;
};

// Makes the service and starts it (see siteState::Start).
std::unique_ptr<siteState> Init(std::shared_ptr<interfaces::ISiteStateRepository> repository,
                                interfaces::ICache& cache, Options options = {});

}  // namespace services::site_state
