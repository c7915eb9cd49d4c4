/*
 * Counts events per key in a map, with a queue of the same keys that says which to drop first.
 * Find and Add both expire old windows before they look, and each key in the map must have exactly
 * one queue entry.
 */
#include "platform/core/keyed_window.h"

namespace platform {

// With a limit of 0, Add would read the front of an empty queue.
KeyedWindow::KeyedWindow(Clock::duration length, size_t max_keys)
    : length_(length), max_keys_(max_keys == 0 ? 1 : max_keys) {}

void KeyedWindow::Expire(Clock::time_point now) {
  while (!order_.empty()) {
    auto it = windows_.find(order_.front());
    if (it != windows_.end() && now < Closes(it->second)) return;
    if (it != windows_.end()) windows_.erase(it);
    order_.pop_front();
  }
}

KeyedWindow::Window* KeyedWindow::Find(std::string_view key, Clock::time_point now) {
  Expire(now);
  auto it = windows_.find(key);
  if (it == windows_.end()) return nullptr;
  // Callers' clocks may be read a little out of order; a window past its end is closed.
  if (now >= Closes(it->second)) return nullptr;
  return &it->second;
}

KeyedWindow::Window& KeyedWindow::Add(std::string_view key, Clock::time_point now) {
  Expire(now);
  auto it = windows_.find(key);
  // Reopens the window in place; the key is already queued and must not be queued twice.
  if (it != windows_.end() && now >= Closes(it->second)) it->second = Window{now, 0};
  if (it == windows_.end()) {
    while (windows_.size() >= max_keys_) {
      windows_.erase(order_.front());
      order_.pop_front();
    }
    it = windows_.emplace(std::string(key), Window{now, 0}).first;
    order_.push_back(it->first);
  }
  ++it->second.count;
  return it->second;
}

}  // namespace platform
