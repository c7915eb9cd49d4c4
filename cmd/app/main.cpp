// The blog server. Run it from this folder: settings, templates and static
// files are found relative to it (see README.md).
//
// `korvanta -reindex` fills the search index from the stored articles and
// exits instead of serving.
//
// SIGTERM and SIGINT stop it in order: no new connections, requests under way
// finish (for up to HTTP_SHUTDOWN_TIMEOUT seconds), then the process exits
// with status 0 and prints nothing.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/app/app.h"
#include "internal/app/reindex.h"
#include "platform/log/log.h"

namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// Blocks the stop signals in this thread and so in every thread started after
// it; one thread of its own then takes them with sigwait. A shell starts a
// background job with SIGINT ignored, and an ignored signal is dropped even
// while blocked, so the default disposition comes back first.
void BlockStopSignals() {
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Ends the process with status, what was written flushed, and without the
// destructors of static objects, which a thread left behind may still use.
[[noreturn]] void ExitNow(int status = 0) {
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

// Waits for the first stop signal and shuts the server down; later signals
// stay blocked and pending, so a second Ctrl-C changes nothing. Whatever the
// shutdown meets, the process ends a little after its time limit.
void HandleStopSignals(app::App& a, std::atomic<bool>& stopping) {
  std::thread([&a, &stopping] {
    sigset_t set = StopSignals();
    int sig = 0;
    if (sigwait(&set, &sig) != 0) return;
    stopping = true;
    auto limit =
        std::chrono::seconds(a.GetEnvService().GetHTTPShutdownTimeout()) + std::chrono::seconds(2);
    std::thread([limit] {
      std::this_thread::sleep_for(limit);
      ExitNow();
    }).detach();
    a.Shutdown();
  }).detach();
}

// Takes the -reindex command out of args; true when it was there.
bool TakeReindex(std::vector<std::string_view>& args) {
  const auto before = args.size();
  std::erase_if(args, [](std::string_view a) { return a == "-reindex" || a == "--reindex"; });
  return args.size() != before;
}

}  // namespace

int main(int argc, char** argv) {
  // Workers come and go by the dozen, and the allocator would give each of them an
  // arena of its own: what a worker frees (a page cache entry it stored, say) then stays
  // in that arena, out of reach of the others and of malloc_trim, and resident memory
  // grows far past what the process holds. Two arenas keep freed memory where the
  // next allocation finds it; small blocks still come from each thread's own cache.
  mallopt(M_ARENA_MAX, 2);
  BlockStopSignals();
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool reindex = TakeReindex(args);
  auto a = app::Init(args);
  if (!a.ok()) platform::log::Fatal(a.error().text());
  if (reindex) {
    auto indexed = app::Reindex(*a.value());
    if (!indexed.ok()) platform::log::Fatal(indexed.error().text());
    std::cout << "Проиндексировано статей: " << *indexed << std::endl;
    ExitNow();
  }
  std::atomic<bool> stopping{false};
  HandleStopSignals(*a.value(), stopping);
  auto served = a.value()->Run();
  if (stopping) {
    // A handler stuck past the deadline may still hold a worker, so the
    // services are not torn down: what was written goes out, and the process ends.
    ExitNow();
  }
  if (!served.ok()) {
    // A start that failed (the port taken, say): the services stop their
    // threads before they go, and the process ends without tearing down the
    // static objects that a database read still under way may use.
    std::string text = served.error().text();
    a.value().reset();
    platform::log::Print(text);
    ExitNow(1);
  }
  return 0;
}
