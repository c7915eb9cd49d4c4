// What every feed says of the blog and of its newest articles, read once and
// printed as RSS 2.0, Atom 1.0 or JSON Feed 1.1: the whole site's feeds, or one
// tag's. Texts are ready for XML (platform/xml/text.h); the JSON feed escapes
// its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/dto/feed.h"
#include "internal/interfaces/app.h"
#include "internal/interfaces/template_data.h"
#include "platform/core/context.h"

namespace services::handler {

// How many of the newest articles a feed carries.
inline constexpr size_t kFeedItems = 20;

// A feed: its channel and its items, newest first.
struct FeedData {
  std::string title;        // the site's title, and the tag's name for a tag's feed
  std::string description;  // the site's, or the tag's
  std::string home;         // the page the feed follows: the main page or the tag page
  std::string self;         // the feed's own address, in the format asked for
  std::string updated;      // RFC 3339: the newest item's, or now when there is none
  std::string built;        // RFC 822: now
  std::vector<dto::FeedItemDTO> items;
};

// The tag a feed follows; ID 0 for the whole site's.
struct FeedTag {
  int64_t ID = 0;
  std::string Name, URL;
};

// Reads the kFeedItems newest published articles (of the tag, when it has an
// ID) with their texts and tags: two indexed queries. self_path is the feed's
// path ("/atom.xml", "/tag/cpp/rss.xml").
platform::Result<FeedData> ReadFeed(const interfaces::IApp& app, const platform::Context& ctx,
                                    const FeedTag& tag, std::string_view self_path);

// The channel's keys of the RSS and Atom templates ("title", "link", "feedURL",
// "description", "lastBuildDate", "updated", "items").
interfaces::TemplateData FeedTemplateData(FeedData feed);

// The media type of an image by its file name's extension; "" for none known.
std::string_view ImageType(std::string_view path);

}  // namespace services::handler
