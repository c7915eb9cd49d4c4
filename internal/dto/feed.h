// View records of the feed and the sitemap. Their texts are ready for XML
// (platform/xml/text.h); the templates escape them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/record.h"

namespace dto {

// One article in the RSS and Atom feeds.
struct FeedItemDTO {
  std::string Title;
  std::string Link;     // absolute; also the item's guid
  std::string PubDate;  // RFC 822
  std::string Description;
  std::vector<std::string> Categories;  // the article's tags
  std::string Content;                  // the article's whole HTML text
  std::string Published;                // RFC 3339
  std::string Updated;    // RFC 3339: the last change, the publication when there was none since
  std::string Image;      // absolute; "" for none
  std::string ImageType;  // its media type, such as "image/png"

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
        {"Title", "", "", &T::Title},           {"Link", "", "", &T::Link},
        {"PubDate", "", "", &T::PubDate},       {"Description", "", "", &T::Description},
        {"Categories", "", "", &T::Categories}, {"Content", "", "", &T::Content},
        {"Published", "", "", &T::Published},   {"Updated", "", "", &T::Updated},
        {"Image", "", "", &T::Image},           {"ImageType", "", "", &T::ImageType},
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
