// View records of the feed and the sitemap. Their texts are ready for XML
// (platform/xml/text.h); the templates escape them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/record.h"

namespace dto {

// One article in the RSS feed.
struct FeedItemDTO {
  std::string Title;
  std::string Link;     // absolute; also the item's guid
  std::string PubDate;  // RFC 822
  std::string Updated;  // ISO 8601: the last change, the publication when there was none since
  std::string Description;
  std::vector<std::string> Categories;  // the article's tags

  friend bool operator==(const FeedItemDTO&, const FeedItemDTO&) = default;
};

// One address in the sitemap.
struct SitemapURLDTO {
  std::string Loc;      // absolute
  std::string LastMod;  // YYYY-MM-DD, or "" when the page has none

  friend bool operator==(const SitemapURLDTO&, const SitemapURLDTO&) = default;
};

}  // namespace dto

template <>
struct platform::record::Schema<dto::FeedItemDTO> {
  using T = dto::FeedItemDTO;
  static constexpr std::string_view kName = "FeedItemDTO";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {
        {"Title", "", "", &T::Title},
        {"Link", "", "", &T::Link},
        {"PubDate", "", "", &T::PubDate},
        {"Updated", "", "", &T::Updated},
        {"Description", "", "", &T::Description},
        {"Categories", "", "", &T::Categories},
    };
    return f;
  }
};

template <>
struct platform::record::Schema<dto::SitemapURLDTO> {
  using T = dto::SitemapURLDTO;
  static constexpr std::string_view kName = "SitemapURLDTO";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {
        {"Loc", "", "", &T::Loc},
        {"LastMod", "", "", &T::LastMod},
    };
    return f;
  }
};
