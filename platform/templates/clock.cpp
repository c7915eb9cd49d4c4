/*
 * Links the live watches of each thread into a stack, innermost first, so that one clock read can
 * inform them all.
 */
#include "platform/templates/clock.h"

namespace platform::templates {

namespace {
class System final : public Clock {
 public:
  std::time_t Now() const override { return std::time(nullptr); }
};

thread_local ClockWatch* current_watch = nullptr;
}  // namespace

const Clock& SystemClock() {
  static const System kSystem;
  return kSystem;
}

ClockWatch::ClockWatch() : outer_(current_watch) { current_watch = this; }

ClockWatch::~ClockWatch() { current_watch = outer_; }

std::time_t ReadClock(const Clock& clock) {
  std::time_t t = clock.Now();
  for (ClockWatch* w = current_watch; w != nullptr; w = w->outer_) {
    // A watch keeps its first read; later ones, even of another clock, leave it unchanged.
    if (w->clock_ != nullptr) continue;
    w->clock_ = &clock;
    w->second_ = t;
  }
  return t;
}

}  // namespace platform::templates
