// View records of articles, read by the templates by field name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/value/record.h"

namespace dto {

struct ArticleDTO {
  int64_t ID = 0;
  std::string URL;
  std::string Title;
  std::string PublishTime;  // the reader's date, such as "5 марта 2021"
  std::string Text;
  std::string Image;
  std::string MetaKeywords;
  std::string MetaDescription;
  bool IsActive = false;    // published; the administration's list tells drafts by it
  std::string ReadingTime;  // "N мин чтения"

  friend bool operator==(const ArticleDTO&, const ArticleDTO&) = default;
};

struct ArticlePreviewDTO {
  int64_t ID = 0;
  std::string URL;
  std::string Title;
  std::string PublishTime;
  std::string PreviewText;
  std::string Image;
  std::string ReadingTime;

  friend bool operator==(const ArticlePreviewDTO&, const ArticlePreviewDTO&) = default;
};

// An article in the administration's list.
struct ArticleSummaryDTO {
  int64_t ID = 0;
  std::string URL;
  std::string Title;
  std::string PublishTime;  // the reader's date
  bool IsActive = false;

  friend bool operator==(const ArticleSummaryDTO&, const ArticleSummaryDTO&) = default;
};

}  // namespace dto

template <>
struct platform::record::Schema<dto::ArticleDTO> {
  using T = dto::ArticleDTO;
  static constexpr std::string_view kName = "ArticleDTO";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {
        {"ID", "", "", &T::ID},
        {"URL", "", "", &T::URL},
        {"Title", "", "", &T::Title},
        {"PublishTime", "", "", &T::PublishTime},
        {"Text", "", "", &T::Text},
        {"Image", "", "", &T::Image},
        {"MetaKeywords", "", "", &T::MetaKeywords},
        {"MetaDescription", "", "", &T::MetaDescription},
        {"IsActive", "", "", &T::IsActive},
        {"ReadingTime", "", "", &T::ReadingTime},
    };
    return f;
  }
};

template <>
struct platform::record::Schema<dto::ArticlePreviewDTO> {
  using T = dto::ArticlePreviewDTO;
  static constexpr std::string_view kName = "ArticlePreviewDTO";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {
        {"ID", "", "", &T::ID},
        {"URL", "", "", &T::URL},
        {"Title", "", "", &T::Title},
        {"PublishTime", "", "", &T::PublishTime},
        {"PreviewText", "", "", &T::PreviewText},
        {"Image", "", "", &T::Image},
        {"ReadingTime", "", "", &T::ReadingTime},
    };
    return f;
  }
};

template <>
struct platform::record::Schema<dto::ArticleSummaryDTO> {
  using T = dto::ArticleSummaryDTO;
  static constexpr std::string_view kName = "ArticleSummaryDTO";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {
        {"ID", "", "", &T::ID},
        {"URL", "", "", &T::URL},
        {"Title", "", "", &T::Title},
        {"PublishTime", "", "", &T::PublishTime},
        {"IsActive", "", "", &T::IsActive},
    };
    return f;
  }
};
