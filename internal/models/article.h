#pragma once

#include <cstdint>
#include <string>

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
  NullableText Markdown{};     // the Markdown source of Text; unset for an article written in HTML
  NullableText UpdatedTime{};  // YYYY-MM-DD HH:MM:SS of the last change; unset until one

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
  NullableText UpdatedTime{};

  friend bool operator==(const ArticlePreview&, const ArticlePreview&) = default;
};

}  // namespace models
