#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "internal/interfaces/cached_page.h"
#include "platform/core/result.h"
#include "platform/value/value.h"

namespace interfaces {

// What the page cache holds now.
struct CacheStats {
  size_t pages = 0;
  size_t aliases = 0;
  size_t values = 0;
  size_t bytes = 0;  // counted against the byte budget
};

// The page cache: public pages by key, other spellings of their keys, and data that
// several pages share (a sidebar's lists), all emptied at once by FlushAll.
//
// What is stored is handed out itself by every later lookup: pages and values are
// immutable and shared, and one obtained before FlushAll or an eviction stays valid
// for whoever holds it. Entries count against a byte budget; past it the least
// recently used go. Lookups take a shared lock only, so hits never wait for each other.
//
// Generations keep a page read before a change from outliving it: every FlushAll starts a
// new generation, a build notes the generation before it reads anything, and its stores
// carry it; a store of a generation that has passed is dropped.
class ICache {
 public:
  virtual ~ICache() = default;
  // Every entry goes at once, and a new generation begins; the memory they held is given
  // back to the system.
  virtual void FlushAll() = 0;
  // The current generation.
  virtual uint64_t Generation() const = 0;

  // Flushes at the second `at` (of the cache's clock) unless a flush comes first; a call
  // of a passed generation does nothing. The earliest such second wins.
  virtual void ExpireAt(std::time_t at, uint64_t generation) = 0;
  // Flushes when the second given to ExpireAt has come; cheap when it has not.
  virtual void ExpireDue() = 0;

  using PageOutcome = platform::Result<std::shared_ptr<const CachedPage>>;
  // Builds the page of key once however many ask at once: runs build(generation) unless a
  // build of key in the current generation is under way, in which case it waits up to
  // `wait` for that build's outcome (its page or its error) and gives that. An error when
  // the wait runs out.
  virtual PageOutcome BuildOnce(std::string_view key, std::chrono::milliseconds wait,
                                const std::function<PageOutcome(uint64_t generation)>& build) = 0;

  // The page stored under key, or under the key that key is an alias of; null when none.
  virtual std::shared_ptr<const CachedPage> GetPage(std::string_view key) const = 0;
  // Stores page under key, replacing what key held (an alias included), while generation
  // is current and the page costs at most a quarter of the byte budget (a larger one is
  // served, never kept: it would push out everything else). True when stored.
  virtual bool SetPage(std::string_view key, std::shared_ptr<const CachedPage> page,
                       uint64_t generation) = 0;
  // Stores page under key only while key still holds current: a newer render of
  // the same page. After a flush, an eviction or another store it does nothing.
  virtual void ReplacePage(std::string_view key, const CachedPage* current,
                           std::shared_ptr<const CachedPage> page) = 0;
  // Makes alias find the page stored under key (another spelling of a URL that
  // found the same page); an alias costs its two keys, not a copy of the page.
  virtual void Alias(std::string_view alias, std::string_view key) = 0;

  // Shared data by key, with what it costs the budget; stored while generation is current.
  virtual std::optional<platform::value::Value> Get(std::string_view key) const = 0;
  virtual void Set(std::string_view key, platform::value::Value value, size_t cost,
                   uint64_t generation) = 0;

  virtual CacheStats Stats() const = 0;
};

}  // namespace interfaces
