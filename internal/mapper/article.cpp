/*
 * Turns stored articles, previews and summaries into records for pages, and moves articles to and
 * from the edit form. Each conversion that reads a stored time parses it first and returns the
 * parse error before building anything; the list versions stop at the first bad item and give no
 * partial list. Views get the image path first, and the uploaded image's size and srcsets are then
 * derived from it. The way back from the form parses nothing and cannot fail.
 */
#include "internal/mapper/article.h"

#include "internal/helpers/datetime.h"
#include "internal/helpers/reading_time.h"
#include "internal/helpers/upload_img_tags.h"
#include "internal/helpers/uploads.h"
#include "platform/markdown/markdown.h"

namespace mapper {
namespace {

// Unset when empty, else set with the text.
models::NullableText NullIfEmpty(const std::string& s) {
  // Only "" becomes NULL: a single blank is kept as a set text. A stored empty text therefore
  // comes back as NULL once it has passed through the form.
  return s.empty() ? models::NullableText{} : models::NullableText::Of(s);
}

// The size and srcset lists of an uploaded image into a view record.
template <class View>
void AddUploadedImage(View& view) {
  // Reads view.Image, so the caller must fill that field first. A path that is no upload URL
  // leaves the size and srcset fields at their defaults.
  auto upload = helpers::ParseUploadURL(view.Image);
  if (!upload) return;
  auto srcsets = helpers::SrcsetsOf(*upload);
  view.ImageWidth = upload->width;
  view.ImageHeight = upload->height;
  view.ImageWidths = std::move(srcsets.widths);
  view.ImageSrcset = std::move(srcsets.own);
  view.ImageWebpSrcset = std::move(srcsets.webp);
}

// One preview for ConvertArticlePreviewModelsToDTO; a NULL preview text or image becomes "".
platform::Result<dto::ArticlePreviewDTO> ConvertPreview(const models::ArticlePreview& p) {
  auto t = helpers::ParseDateTime(p.PublishTime);
  PLATFORM_TRY(t);
  dto::ArticlePreviewDTO view{
      .ID = p.ID,
      .URL = p.URL,
      .Title = p.Title,
      .PublishTime = helpers::FormatDateStr(*t),
      .PreviewText = p.PreviewText.text,
      .Image = p.Image.text,
      .ReadingTime = helpers::ReadingTime(p.WordCount),
  };
  AddUploadedImage(view);
  return view;
}

}  // namespace

// The reader's date of the article's last change when it falls on a later day than its
// publication, else "".
platform::Result<std::string> UpdatedDate(const models::Article& a, const std::string& published) {
  // Without a later change the two times are equal and no second parse is needed. The times may
  // still differ within one day, which only the formatted dates below can settle.
  std::string_view last = helpers::LastChangeTime(a.PublishTime, a.UpdatedTime.text);
  if (last == a.PublishTime) return std::string();
  auto t = helpers::ParseDateTime(last);
  PLATFORM_TRY(t);
  std::string date = helpers::FormatDateStr(*t);
  // Published on 2022-03-05 at 14:30 and changed at 18:00 the same day, both dates read "5 марта
  // 2022" and the result is ""; a change on the 6th gives "6 марта 2022".
  return date == published ? std::string() : date;
}

platform::Result<dto::ArticleDTO> ConvertArticleModelToDTO(const models::Article& a) {
  auto t = helpers::ParseDateTime(a.PublishTime);
  PLATFORM_TRY(t);
  std::string published = helpers::FormatDateStr(*t);
  // Must run before published is moved into the view below, as it compares against that text.
  auto updated = UpdatedDate(a, published);
  PLATFORM_TRY(updated);
  dto::ArticleDTO view{
      .ID = a.ID,
      .URL = a.URL,
      .Title = a.Title,
      .PublishTime = std::move(published),
      .Text = helpers::AddUploadSrcsets(a.Text),
      .Image = a.Image.text,
      .MetaKeywords = a.MetaKeywords.text,
      .MetaDescription = a.MetaDescription.text,
      .IsActive = a.IsActive,
      .UpdatedDate = std::move(updated).value(),
      .ReadingTime = helpers::ReadingTime(a.WordCount),
  };
  AddUploadedImage(view);
  return view;
}

platform::Result<std::vector<dto::ArticleDTO>> ConvertArticleModelsToDTO(
    const std::vector<models::Article>& articles) {
  std::vector<dto::ArticleDTO> out;
  out.reserve(articles.size());
  for (const auto& a : articles) {
    auto d = ConvertArticleModelToDTO(a);
    PLATFORM_TRY(d);
    out.push_back(std::move(d).value());
  }
  return out;
}

platform::Result<std::vector<dto::ArticlePreviewDTO>> ConvertArticlePreviewModelsToDTO(
    const std::vector<models::ArticlePreview>& previews) {
  std::vector<dto::ArticlePreviewDTO> out;
  out.reserve(previews.size());
  for (const auto& p : previews) {
    auto d = ConvertPreview(p);
    PLATFORM_TRY(d);
    out.push_back(std::move(d).value());
  }
  return out;
}

platform::Result<std::vector<dto::ArticleRowDTO>> ConvertArticleSummariesToRows(
    const std::vector<models::ArticleSummary>& articles, std::string_view now) {
  std::vector<dto::ArticleRowDTO> out;
  out.reserve(articles.size());
  for (const auto& a : articles) {
    auto t = helpers::ParseDateTime(a.PublishTime);
    PLATFORM_TRY(t);
    // Inactive wins over the time, so a draft dated in the future stays "draft". The times are
    // compared as texts, which follows time order because both have the same fixed-width form.
    // With now at 14:30:00, an article of 14:30:00 is "published" and one of 14:30:01 the same day
    // "scheduled".
    const char* state = !a.IsActive ? "draft" : a.PublishTime > now ? "scheduled" : "published";
    out.push_back(dto::ArticleRowDTO{
        .ID = a.ID,
        .URL = a.URL,
        .Title = a.Title,
        .PublishTime = helpers::FormatDateStr(*t),
        .PublishClock = helpers::FormatClockForm(*t),
        .State = state,
        .Link = state == std::string_view("published")
                    ? "/article/" + a.URL
                    : "/admin/article/preview/" + std::to_string(a.ID),
    });
  }
  return out;
}

platform::Result<models::ArticleForm> ConvertArticleModelToForm(
    const models::Article& a, const std::vector<models::Tag>& tags) {
  auto t = helpers::ParseDateTime(a.PublishTime);
  PLATFORM_TRY(t);
  std::map<int64_t, bool> active;
  // A tag listed twice leaves one entry: ids 3, 5, 3 give the keys 3 and 5.
  for (const auto& tag : tags) active.insert_or_assign(tag.ID, true);
  // Markdown.valid picks both Text and Format, so the two agree; a set but empty source still
  // counts as Markdown.
  return models::ArticleForm{
      .ID = a.ID,
      .Title = a.Title,
      .Image = a.Image.text,
      .URL = a.URL,
      .Text = a.Markdown.valid ? a.Markdown.text : a.Text,
      .Format = a.Markdown.valid ? std::string(models::kMarkdownFormat) : "html",
      .PreviewText = a.PreviewText.text,
      .MetaKeywords = a.MetaKeywords.text,
      .MetaDescription = a.MetaDescription.text,
      .IsActive = a.IsActive,
      .PublishTime = helpers::FormatDateForm(*t),
      .PublishClock = helpers::FormatClockForm(*t),
      .Tags = {},
      .ActiveTags = std::move(active),
  };
}

models::Article ConvertArticleFormToModel(const models::ArticleForm& f) {
  // The match is exact: "Markdown" with a capital, or an empty format, is taken as HTML.
  const bool markdown = f.Format == models::kMarkdownFormat;
  // PublishTime is the form's text unchanged. While it is a bare date such as "2022-03-05", the
  // converters above would refuse this record with a parse error.
  return models::Article{
      .ID = f.ID,
      .URL = f.URL,
      .Title = f.Title,
      .PublishTime = f.PublishTime,
      .Text = markdown ? platform::markdown::ToHTML(f.Text) : f.Text,
      .PreviewText = NullIfEmpty(f.PreviewText),
      .IsActive = f.IsActive,
      .Image = NullIfEmpty(f.Image),
      .MetaKeywords = NullIfEmpty(f.MetaKeywords),
      .MetaDescription = NullIfEmpty(f.MetaDescription),
      .Markdown = markdown ? models::NullableText::Of(f.Text) : models::NullableText{},
  };
}

}  // namespace mapper
