// View records of articles, read by the templates by field name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  bool IsActive = false;      // published; the administration's list tells drafts by it
  std::string UpdatedDate{};  // the reader's date of a later change on another day, else ""
  // Of an uploaded image (helpers/uploads.h), else 0 and empty: its size and its
  // srcset candidates (helpers::SrcsetsOf), the addresses beside their widths.
  int64_t ImageWidth = 0;
  int64_t ImageHeight = 0;
  std::vector<std::string> ImageWidths{};
  std::vector<std::string> ImageSrcset{};
  std::vector<std::string> ImageWebpSrcset{};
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
  int64_t ImageWidth = 0;  // as in ArticleDTO
  int64_t ImageHeight = 0;
  std::vector<std::string> ImageWidths{};
  std::vector<std::string> ImageSrcset{};
  std::vector<std::string> ImageWebpSrcset{};
  std::string ReadingTime;

  friend bool operator==(const ArticlePreviewDTO&, const ArticlePreviewDTO&) = default;
};

// One row of the administration's article list.
struct ArticleRowDTO {
  int64_t ID = 0;
  std::string URL;
  std::string Title;
  std::string PublishTime;   // the reader's date, such as "5 марта 2021"
  std::string PublishClock;  // its time of day, "14:30"
  std::string State;         // "published", "scheduled" (active, its time still ahead) or "draft"
  std::string Link;          // the public page, or the preview while readers cannot see it

  friend bool operator==(const ArticleRowDTO&, const ArticleRowDTO&) = default;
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
        {"UpdatedDate", "", "", &T::UpdatedDate},
        {"ImageWidth", "", "", &T::ImageWidth},
        {"ImageHeight", "", "", &T::ImageHeight},
        {"ImageWidths", "", "", &T::ImageWidths},
        {"ImageSrcset", "", "", &T::ImageSrcset},
        {"ImageWebpSrcset", "", "", &T::ImageWebpSrcset},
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
        {"ImageWidth", "", "", &T::ImageWidth},
        {"ImageHeight", "", "", &T::ImageHeight},
        {"ImageWidths", "", "", &T::ImageWidths},
        {"ImageSrcset", "", "", &T::ImageSrcset},
        {"ImageWebpSrcset", "", "", &T::ImageWebpSrcset},
        {"ReadingTime", "", "", &T::ReadingTime},
    };
    return f;
  }
};

template <>
struct platform::record::Schema<dto::ArticleRowDTO> {
  using T = dto::ArticleRowDTO;
  static constexpr std::string_view kName = "ArticleRowDTO";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {
        {"ID", "", "", &T::ID},
        {"URL", "", "", &T::URL},
        {"Title", "", "", &T::Title},
        {"PublishTime", "", "", &T::PublishTime},
        {"PublishClock", "", "", &T::PublishClock},
        {"State", "", "", &T::State},
        {"Link", "", "", &T::Link},
    };
    return f;
  }
};
