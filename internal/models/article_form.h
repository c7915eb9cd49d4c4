// The article add and edit form, with its form keys and validation rules.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/record.h"

namespace models {

// The value of Format for a text written in Markdown.
inline constexpr std::string_view kMarkdownFormat = "markdown";

struct ArticleForm {
  int64_t ID = 0;
  std::string Title;
  std::string Image;
  std::string URL;
  std::string Text;    // the HTML, or the Markdown source when Format is "markdown"
  std::string Format;  // "markdown", or anything else (empty too) for HTML
  std::string PreviewText;
  std::string MetaKeywords;
  std::string MetaDescription;
  bool IsActive = false;
  std::string PublishTime;             // as submitted; the edit form shows YYYY-MM-DD
  std::string PublishClock;            // the time of day HH:MM as submitted, may be empty
  std::vector<std::string> Tags;       // ids of the chosen tags as decimal texts, as submitted
  std::map<int64_t, bool> ActiveTags;  // tag ids the page marks as chosen; never decoded

  friend bool operator==(const ArticleForm&, const ArticleForm&) = default;
};

}  // namespace models

template <>
struct platform::record::Schema<models::ArticleForm> {
  using T = models::ArticleForm;
  static constexpr std::string_view kName = "ArticleForm";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {
        {"ID", "", "", &T::ID},
        {"Title", "title", "required,max=255", &T::Title},
        {"Image", "image", "uri,max=255", &T::Image},
        {"URL", "url", "required,max=255", &T::URL},
        {"Text", "text", "required", &T::Text},
        {"Format", "format", "", &T::Format},
        {"PreviewText", "preview_text", "max=255", &T::PreviewText},
        {"MetaKeywords", "meta_keywords", "max=255", &T::MetaKeywords},
        {"MetaDescription", "meta_description", "max=255", &T::MetaDescription},
        {"IsActive", "is_active", "", &T::IsActive},
        {"PublishTime", "publish_time", "required", &T::PublishTime},
        {"PublishClock", "publish_clock", "", &T::PublishClock},
        {"Tags", "tag", "", &T::Tags},
        {"ActiveTags", "", "", &T::ActiveTags},
    };
    return f;
  }
};
