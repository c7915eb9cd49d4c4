/*
 * Carries a short message across a redirect: SetNotice writes the notice's code into a cookie, and
 * TakeNotice on the next page turns the code back into text and expires the cookie. Both go
 * through one table, so the browser holds a code and the printed text comes from the program.
 */
#include "internal/services/handler/admin/notice.h"

#include <array>
#include <string>

#include "platform/http/cookie.h"

namespace services::handler::admin {

namespace {

constexpr std::string_view kCookie = "notice";
// The cookie lives for one redirect: a minute is plenty, and an old notice
// never shows up on a later visit.
constexpr std::string_view kAttributes = "; Path=/admin; HttpOnly; SameSite=Strict; Max-Age=";

struct Entry {
  Notice notice;
  std::string_view code;
  std::string_view text;
};

// Each Notice value needs an entry here, since Find falls back to the first one and would report
// an added article.
constexpr std::array<Entry, 8> kNotices = {{
    {Notice::kArticleAdded, "article-added", "Статья добавлена"},
    {Notice::kArticleSaved, "article-saved", "Статья сохранена"},
    {Notice::kArticleDeleted, "article-deleted", "Статья удалена"},
    {Notice::kTagAdded, "tag-added", "Тег добавлен"},
    {Notice::kTagSaved, "tag-saved", "Тег сохранён"},
    {Notice::kTagDeleted, "tag-deleted", "Тег удалён"},
    {Notice::kImageDeleted, "image-deleted", "Картинка удалена"},
    {Notice::kImageInUse, "image-in-use", "Картинка используется в статьях и не удалена"},
}};

const Entry& Find(Notice n) {
  for (const auto& e : kNotices)
    if (e.notice == n) return e;
  return kNotices[0];
}

}  // namespace

std::string_view NoticeText(Notice n) { return Find(n).text; }

void SetNotice(platform::http::Ctx& c, Notice n) {
  c.Set("Set-Cookie",
        std::string(kCookie) + "=" + std::string(Find(n).code) + std::string(kAttributes) + "60");
}

void TakeNotice(platform::http::Ctx& c, interfaces::TemplateData& data) {
  std::string_view code = platform::http::CookieValue(c.Get("Cookie"), kCookie);
  if (code.empty()) return;
  // The cookie expires before the code is looked up, so a code that matches no entry is dropped as
  // well.
  c.Set("Set-Cookie", std::string(kCookie) + "=" + std::string(kAttributes) + "0");
  for (const auto& e : kNotices) {
    if (e.code == code) {
      data.insert_or_assign("notice", platform::value::Value::TextRef(e.text));
      return;
    }
  }
}

}  // namespace services::handler::admin
