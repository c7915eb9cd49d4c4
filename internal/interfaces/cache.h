#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "internal/interfaces/cached_page.h"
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
class ICache {
 public:
  virtual ~ICache() = default;
  // Every entry goes at once; the memory they held is given back to the system.
  virtual void FlushAll() = 0;

  // The page stored under key, or under the key that key is an alias of; null when none.
  virtual std::shared_ptr<const CachedPage> GetPage(std::string_view key) const = 0;
  // Stores page under key, replacing what key held (an alias included).
  virtual void SetPage(std::string_view key, std::shared_ptr<const CachedPage> page) = 0;
  // Stores page under key only while key still holds current: a newer render of
  // the same page. After a flush, an eviction or another store it does nothing.
  virtual void ReplacePage(std::string_view key, const CachedPage* current,
                           std::shared_ptr<const CachedPage> page) = 0;
  // Makes alias find the page stored under key (another spelling of a URL that
  // found the same page); an alias costs its two keys, not a copy of the page.
  virtual void Alias(std::string_view alias, std::string_view key) = 0;

  // Shared data by key, with what it costs the budget.
  virtual std::optional<platform::value::Value> Get(std::string_view key) const = 0;
  virtual void Set(std::string_view key, platform::value::Value value, size_t cost) = 0;

  virtual CacheStats Stats() const = 0;
};

}  // namespace interfaces
