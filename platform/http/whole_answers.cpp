#include "platform/http/whole_answers.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace platform::http::detail {

namespace {

// How many bodies one thread keeps whole answers for.
constexpr size_t kSlots = 8;

// One body's last head and, once it has repeated, the whole answer.
struct Slot {
  // The body's owner. A weak hold keeps its control block, so no other owner can
  // come to look like it, however long the slot stays.
  std::weak_ptr<const void> owner;
  int file = -1;  // the body's file: an owner holds one per form
  std::string head;
  unsigned seen = 0;  // times head has gone out in a row, while there is no whole
  std::shared_ptr<const SealedBytes> whole;
  std::time_t second = 0;  // when whole was made
  uint64_t used = 0;       // for the least recently used to make room
};

struct Slots {
  std::array<Slot, kSlots> slot;
  uint64_t clock = 0;
};

bool SameOwner(const std::weak_ptr<const void>& a, const std::shared_ptr<const void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// The slot of answer's body, made anew in the least recently used one when there
// is none; whole answers of a second gone by are dropped on the way.
Slot& SlotFor(Slots& slots, const Answer& answer, std::time_t now) {
  Slot* found = nullptr;
  Slot* oldest = &slots.slot[0];
  for (Slot& s : slots.slot) {
    if (s.whole && s.second != now) s.whole.reset();
    if (s.file == answer.file && SameOwner(s.owner, answer.shared)) found = &s;
    if (s.used < oldest->used) oldest = &s;
  }
  Slot& s = found ? *found : *oldest;
  s.used = ++slots.clock;
  if (!found) {
    s.owner = answer.shared;
    s.file = answer.file;
    s.head.clear();
    s.seen = 0;
    s.whole.reset();
  }
  return s;
}

}  // namespace

std::shared_ptr<const SealedBytes> FindWholeAnswer(const Answer& answer) {
  if (answer.file < 0 || !answer.shared || answer.Body().size() > kMaxWholeBody) return nullptr;
  thread_local Slots slots;
  const std::time_t now = std::time(nullptr);
  Slot& s = SlotFor(slots, answer, now);
  if (s.head != answer.head) {
    s.head = answer.head;
    s.seen = 0;
    s.whole.reset();
  }
  if (s.whole) return s.whole->size() == answer.size() ? s.whole : nullptr;
  if (++s.seen < kWholeAfter) return nullptr;
  s.seen = 0;
  s.whole = SealedBytes::Make(answer.head, answer.Body());
  s.second = now;
  return s.whole;
}

}  // namespace platform::http::detail
