// The time templates print, and what a render read of it.
//
// The template function that prints the current time reads its Clock through
// ReadClock. A caller that keeps a render for later (a cached page) renders inside
// a ClockWatch on its thread: afterwards the watch tells whether the render read
// the time, from which clock and which second it saw. Such a render is out of date
// once that clock shows another second; a render that read no time never is.
#pragma once

#include <ctime>

namespace platform::templates {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the Unix epoch.
  virtual std::time_t Now() const = 0;
};

// The system's clock; lives for the whole process.
const Clock& SystemClock();

// Watches the clock reads of the current thread while it lives. Watches nest: an
// enclosing watch also sees what an inner one saw.
class ClockWatch {
 public:
  ClockWatch();
  ~ClockWatch();
  ClockWatch(const ClockWatch&) = delete;
  ClockWatch& operator=(const ClockWatch&) = delete;

  // The clock first read while watching, or null when none was.
  const Clock* clock() const { return clock_; }
  // The second that first read gave.
  std::time_t second() const { return second_; }

 private:
  friend std::time_t ReadClock(const Clock& clock);
  ClockWatch* outer_;
  const Clock* clock_ = nullptr;
  std::time_t second_ = 0;
};

// clock.Now(), noted by the watches of this thread.
std::time_t ReadClock(const Clock& clock);

}  // namespace platform::templates
