#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/models/nullable_text.h"
#include "internal/models/tag.h"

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
  int64_t WordCount = 0;       // words of the visible text, counted by the database; never written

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
  int64_t WordCount = 0;

  friend bool operator==(const ArticlePreview&, const ArticlePreview&) = default;
};

// The articles an article page leads to besides itself.
struct ArticleSurroundings {
  ArticlePreview Older, Newer;  // ID 0 where there is none
  std::vector<ArticlePreview> Related;

  friend bool operator==(const ArticleSurroundings&, const ArticleSurroundings&) = default;
};

// A month of the archive: how many articles were published in it.
struct ArchiveMonth {
  int64_t Year = 0;
  int64_t Month = 0;  // 1 to 12
  int64_t Count = 0;

  friend bool operator==(const ArchiveMonth&, const ArchiveMonth&) = default;
};

// An article as the administration's list prints it: no texts.
struct ArticleSummary {
  int64_t ID = 0;
  std::string URL;
  std::string Title;
  std::string PublishTime;
  bool IsActive = false;

  friend bool operator==(const ArticleSummary&, const ArticleSummary&) = default;
};

// Where a published article is, as the sitemap lists it.
struct ArticleAddress {
  int64_t ID = 0;
  std::string URL;
  std::string PublishTime;
  NullableText UpdatedTime{};  // of the last change; unset until one

  friend bool operator==(const ArticleAddress&, const ArticleAddress&) = default;
};

// A published article as its page shows it: with the tags it is linked to (each once, by
// id) and the published articles around it.
struct ArticlePage {
  Article article;
  std::vector<Tag> tags;
  ArticleSurroundings around;
};

// Which articles the administration's list shows.
struct ArticleFilter {
  enum class State { kAny, kActive, kDraft };
  // Each must be in the title, letter case aside: a word of 3 or more Latin or Cyrillic
  // letters and digits at the start of the title or after a blank, any other anywhere.
  std::vector<std::string> words;
  State state = State::kAny;
};

// A slice of a list: `limit` items after the first `offset`.
struct Slice {
  int64_t offset = 0;
  int64_t limit = 0;
};

}  // namespace models
