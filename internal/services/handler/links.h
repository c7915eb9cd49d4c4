// Absolute addresses of the site's pages, as feeds, the sitemap and page metadata
// give them: the site's address (SITE_URL, without a trailing slash) and a path.
#pragma once

#include <string>
#include <string_view>

namespace services::handler {

// site + "/article/" + the URL segment.
std::string ArticleLink(std::string_view site, std::string_view url);

// site + "/tag/" + the URL segment.
std::string TagLink(std::string_view site, std::string_view url);

// An article's image as an absolute address: "http://" and "https://" addresses as
// they are, "//host/..." with the site's scheme, a path below the site; "" for "".
std::string ImageLink(std::string_view site, std::string_view image);

// Percent-encodes the bytes of s that a URL cannot carry (controls, space, quotes,
// angle brackets, non-ASCII bytes, "%" that starts no %XX escape); in a path
// segment also "/", "?" and "#", so that the segment stays one.
void AppendUrlPart(std::string& out, std::string_view s, bool segment);

}  // namespace services::handler
