// Time windows per key: for each key, when its window opened and how many events it
// has counted since. A window closes `length` after it opened and is then forgotten;
// the table holds at most `max_keys` windows, the oldest dropped first past that.
//
// The limits of anonymous callers are built on it (refused logins per address, the
// same error mailed once per window), so its memory stays bounded whatever keys
// arrive. Not safe for concurrent use: the owner locks around it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

class KeyedWindow {
 public:
  using Clock = std::chrono::steady_clock;
  struct Window {
    Clock::time_point opened;
    uint64_t count = 0;
  };

  KeyedWindow(Clock::duration length, size_t max_keys);

  // The key's window open at now, or nullptr. Closed windows are forgotten first.
  Window* Find(std::string_view key, Clock::time_point now);
  // Counts one event of key, opening its window at now when none is open.
  Window& Add(std::string_view key, Clock::time_point now);
  // When the key's window closes; meaningful for a window Find or Add returned.
  Clock::time_point Closes(const Window& w) const { return w.opened + length_; }

  size_t size() const { return windows_.size(); }

 private:
  void Expire(Clock::time_point now);

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  const Clock::duration length_;
  const size_t max_keys_;
  std::unordered_map<std::string, Window, Hash, std::equal_to<>> windows_;
  // One entry per open window, in the order they opened.
  std::deque<std::string> order_;
};

}  // namespace platform
