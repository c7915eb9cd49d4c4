#include "internal/repositories/article.h"

#include "platform/sql/collect_rows.h"

namespace repositories {
namespace {

using models::Article;
using models::ArticlePreview;
using platform::Result;
using platform::Status;
using platform::sql::CollectRows;
using platform::sql::Rows;

constexpr std::string_view kGetAllPreview =
    "SELECT id, url, publish_time, title, preview_text, image, updated_time FROM article "
    "WHERE is_active = 1 ORDER BY publish_time DESC";
constexpr std::string_view kGetAll =
    "SELECT id, url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, "
    "is_active, text_markdown, updated_time FROM article ORDER BY publish_time DESC";
constexpr std::string_view kGetPreviewByTagID =
    "SELECT a.id, a.url, a.publish_time, a.title, a.preview_text, a.image, a.updated_time "
    "FROM article a, article_tag at WHERE a.is_active = 1 AND at.article_id = a.id "
    "AND at.tag_id = ? ORDER BY a.publish_time DESC";
constexpr std::string_view kGetByURL =
    "SELECT id, url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, "
    "is_active, text_markdown, updated_time FROM article WHERE url = ? LIMIT 1";
constexpr std::string_view kGetByID =
    "SELECT id, url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, "
    "is_active, text_markdown, updated_time FROM article WHERE id = ? LIMIT 1";
constexpr std::string_view kAdd =
    "INSERT INTO article (url, publish_time, title, image, text, preview_text, meta_keywords, "
    "meta_desc, is_active, text_markdown, updated_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Two blanks before meta_desc, as the statement has always been sent.
constexpr std::string_view kUpdate =
    "UPDATE article SET url = ?, publish_time = ?, title = ?, image = ?, text = ?, "
    "preview_text = ?, meta_keywords = ?,  meta_desc = ?, is_active = ?, text_markdown = ?, "
    "updated_time = ? WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM article WHERE id = ?";

Status ScanPreview(Rows& rows, ArticlePreview& p) {
  return rows.Scan(
      {&p.ID, &p.URL, &p.PublishTime, &p.Title, &p.PreviewText, &p.Image, &p.UpdatedTime});
}

Status ScanArticle(Rows& rows, Article& a) {
  return rows.Scan({&a.ID, &a.URL, &a.PublishTime, &a.Title, &a.Image, &a.Text, &a.PreviewText,
                    &a.MetaKeywords, &a.MetaDescription, &a.IsActive, &a.Markdown, &a.UpdatedTime});
}

}  // namespace

Result<std::vector<ArticlePreview>> articleRepository::GetAllPreview(const platform::Context& ctx) {
  return CollectRows<ArticlePreview>(db->Query(ctx, kGetAllPreview), ScanPreview);
}

Result<std::vector<Article>> articleRepository::GetAll(const platform::Context& ctx) {
  return CollectRows<Article>(db->Query(ctx, kGetAll), ScanArticle);
}

Result<std::vector<ArticlePreview>> articleRepository::GetPreviewByTagID(
    const platform::Context& ctx, int64_t tag_id) {
  return CollectRows<ArticlePreview>(db->Query(ctx, kGetPreviewByTagID, {tag_id}), ScanPreview);
}

Result<Article> articleRepository::GetByURL(const platform::Context& ctx, std::string_view url) {
  Article a;
  PLATFORM_TRY(db->QueryRow(
      ctx, kGetByURL, {url},
      {&a.ID, &a.URL, &a.PublishTime, &a.Title, &a.Image, &a.Text, &a.PreviewText, &a.MetaKeywords,
       &a.MetaDescription, &a.IsActive, &a.Markdown, &a.UpdatedTime}));
  return a;
}

Result<Article> articleRepository::GetByID(const platform::Context& ctx, int64_t id) {
  Article a;
  PLATFORM_TRY(db->QueryRow(
      ctx, kGetByID, {id},
      {&a.ID, &a.URL, &a.PublishTime, &a.Title, &a.Image, &a.Text, &a.PreviewText, &a.MetaKeywords,
       &a.MetaDescription, &a.IsActive, &a.Markdown, &a.UpdatedTime}));
  return a;
}

Result<int64_t> articleRepository::Add(const platform::Context& ctx, Article a) {
  auto r = db->Exec(ctx, kAdd,
                    {a.URL, a.PublishTime, a.Title, a.Image, a.Text, a.PreviewText, a.MetaKeywords,
                     a.MetaDescription, a.IsActive, a.Markdown, a.UpdatedTime});
  if (!r.ok()) return r.error();
  return r->LastInsertId();
}

Status articleRepository::Update(const platform::Context& ctx, Article a) {
  auto r = db->Exec(ctx, kUpdate,
                    {a.URL, a.PublishTime, a.Title, a.Image, a.Text, a.PreviewText, a.MetaKeywords,
                     a.MetaDescription, a.IsActive, a.Markdown, a.UpdatedTime, a.ID});
  if (!r.ok()) return r.error();
  return platform::Ok();
}

Status articleRepository::Delete(const platform::Context& ctx, int64_t id) {
  auto r = db->Exec(ctx, kDelete, {id});
  if (!r.ok()) return r.error();
  return platform::Ok();
}

std::unique_ptr<interfaces::IArticleRepository> NewArticleRepository(
    std::shared_ptr<platform::sql::Executor> db) {
  return std::make_unique<articleRepository>(std::move(db));
}

}  // namespace repositories
