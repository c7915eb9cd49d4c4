/*
 * Checks the link builders against tables of stored values and the addresses expected for them on
 * one site.
 */
#include "internal/services/handler/links.h"

#include <gtest/gtest.h>

namespace {

using services::handler::ArticleLink;
using services::handler::ImageLink;
using services::handler::TagLink;

constexpr const char* kSite = "https://blog.example";

TEST(Links, SegmentsStayOneSegmentAndPrintableInAUrl) {
  // In a segment "/", "?" and "#" are encoded, so "a/b?c#d" cannot turn into a path with a query.
  // The Cyrillic word is encoded by its UTF-8 bytes, two for each letter.
  struct Case {
    const char* url;
    const char* want;
  } cases[] = {
      {"plain-slug_1.2~", "https://blog.example/article/plain-slug_1.2~"},
      {"a b", "https://blog.example/article/a%20b"},
      {"a/b?c#d", "https://blog.example/article/a%2Fb%3Fc%23d"},
      {"статья", "https://blog.example/article/%D1%81%D1%82%D0%B0%D1%82%D1%8C%D1%8F"},
      {"<\"'>", "https://blog.example/article/%3C%22%27%3E"},
      {"100%25-and-50%", "https://blog.example/article/100%25-and-50%25"},
      {"tab\there", "https://blog.example/article/tab%09here"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArticleLink(kSite, c.url), c.want) << c.url;
  // A plus sign is an ordinary character in a path and stays.
  EXPECT_EQ(TagLink(kSite, "c++"), "https://blog.example/tag/c++");
}

TEST(Links, ImagesBecomeAbsolute) {
  // Here "/" and "?" keep their meaning, so a query passes unchanged. Only the http and https
  // schemes count as absolute, in any letter case; the "javascript:" value becomes a path below
  // the site.
  struct Case {
    const char* image;
    const char* want;
  } cases[] = {
      {"", ""},
      {"/img/a.png", "https://blog.example/img/a.png"},
      {"img/a b.png", "https://blog.example/img/a%20b.png"},
      {"https://cdn.example/a.png?w=1&h=2", "https://cdn.example/a.png?w=1&h=2"},
      {"HTTP://cdn.example/a.png", "HTTP://cdn.example/a.png"},
      {"//cdn.example/a.png", "https://cdn.example/a.png"},
      {"javascript:alert(1)", "https://blog.example/javascript:alert(1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageLink(kSite, c.image), c.want) << c.image;
}

}  // namespace
