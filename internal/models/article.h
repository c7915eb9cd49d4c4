#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/models/nullable_text.h"

namespace models {

// One stored article.
struct Article {
  int64_t ID = 0;
  std::string URL;
  std::string Title;
  std::string PublishTime;  // YYYY-MM-DD HH:MM:SS when read from the database
  std::string Text;
  NullableText PreviewText;
  bool IsActive = false;
  NullableText Image;
  NullableText MetaKeywords;
  NullableText MetaDescription;
  int64_t WordCount = 0;  // words of the visible text, counted by the database; never written

  friend bool operator==(const Article&, const Article&) = default;
};

// The part of an article that lists show.
struct ArticlePreview {
  int64_t ID = 0;
  std::string URL;
  std::string Title;
  std::string PublishTime;
  NullableText PreviewText;
  NullableText Image;
  int64_t WordCount = 0;

  friend bool operator==(const ArticlePreview&, const ArticlePreview&) = default;
};

// The articles an article page leads to besides itself.
struct ArticleSurroundings {
  ArticlePreview Older, Newer;  // ID 0 where there is none
  std::vector<ArticlePreview> Related;
};

// A month of the archive: how many articles were published in it.
struct ArchiveMonth {
  int64_t Year = 0;
  int64_t Month = 0;  // 1 to 12
  int64_t Count = 0;

  friend bool operator==(const ArchiveMonth&, const ArchiveMonth&) = default;
};

}  // namespace models
