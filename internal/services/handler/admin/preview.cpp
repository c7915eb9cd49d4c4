/*
 * Shows an article as readers would see it, built either from a submitted form or from a stored
 * row. The form path first loads the stored article when an id is given, checks the form with that
 * article's URL at hand, and then either returns the form with its errors or turns it into a
 * model. The stored path takes the article and its linked tags as they are. Both end in
 * RenderPreview, which gathers the sidebar, page data and neighbouring articles before rendering.
 * The handlers keep a reference to app, so app must outlive them.
 */
#include "internal/services/handler/admin/preview.h"

#include <unordered_set>

#include "internal/helpers/datetime.h"
#include "internal/helpers/zoned_time.h"
#include "internal/mapper/article.h"
#include "internal/mapper/tag.h"
#include "internal/services/handler/admin/article_submission.h"
#include "internal/services/handler/admin/form_checks.h"
#include "internal/services/handler/admin/form_validator.h"
#include "internal/services/handler/admin/path_record.h"
#include "internal/services/handler/article.h"
#include "internal/services/handler/article_ways.h"
#include "platform/core/parse_int.h"
#include "platform/http/middleware.h"
#include "platform/sql/errors.h"

namespace services::handler::admin {

namespace {

using platform::Status;
using platform::value::Value;

Status RenderRejected(platform::http::Ctx& c, const models::ArticleForm& form,
                      const std::map<std::string, std::string>& errors,
                      const std::vector<models::Tag>& tags, int64_t id) {
  auto data =
      ArticleFormPageData(Value::RecordRef(form), errors, mapper::ConvertTagModelsToDTO(tags),
                          id ? "Редактирование статьи" : "Добавление статьи", id != 0);
  // The target depends on id alone: 12 gives "/admin/article/edit/12" and 0 gives
  // "/admin/article/add", so the corrected form goes to a saving page and not back to the preview.
  data.emplace("formAction", Value(id ? "/admin/article/edit/" + std::to_string(id)
                                      : std::string("/admin/article/add")));
  return c.Render("admin/article_edit", data, "admin/_layout");
}

constexpr std::string_view kUnsavedNote = "Предпросмотр: статья ещё не сохранена.";

// What the note above a stored article's preview says of its state.
std::string StoredNote(const models::Article& a) {
  // Tested before the time, so a draft with a future publish time is described as a draft and not
  // promised to appear.
  if (!a.IsActive) return "Предпросмотр черновика: читатели его не видят.";
  // Both sides are in the stored text form, so this relies on that form sorting in time order. A
  // time equal to now no longer counts as scheduled.
  if (a.PublishTime > helpers::FormatStored(helpers::ServerNow())) {
    auto t = helpers::ParseDateTime(a.PublishTime);
    // A time that cannot be parsed falls through to the plain note below, since there is no date
    // to print.
    if (t.ok())
      return "Предпросмотр: статья появится на сайте " + helpers::FormatDateStr(*t) + " в " +
             helpers::FormatClockForm(*t) + ".";
  }
  return "Предпросмотр: так статья выглядит на сайте.";
}

// The article as the public page shows it, under the note; never cached.
Status RenderPreview(const interfaces::IApp& app, platform::http::Ctx& c,
                     const models::Article& article, std::vector<models::Tag> tags,
                     std::string note) {
  PLATFORM_ASSIGN_OR_RETURN(auto sidebar, ReadSidebarLists(app, c.Context()));
  PLATFORM_ASSIGN_OR_RETURN(auto data, ArticlePageData(app, article, std::move(tags), sidebar));
  // This overload looks up the neighbours by publish time and id, so it also works for an article
  // that has no row yet.
  PLATFORM_TRY(AddArticleWays(app, c.Context(), article, data));
  data.emplace("preview", Value(std::move(note)));
  c.Set("Cache-Control", "no-store");
  return c.Render("article", data, "_layout");
}

// The stored tags among the chosen ids, as saving would link them.
std::vector<models::Tag> ChosenTags(const std::vector<models::Tag>& tags,
                                    const std::vector<int64_t>& ids) {
  // The result follows the order of tags, and repeated or unknown ids drop out: stored tags 1, 2,
  // 3 with ids 3, 9, 3 give just tag 3.
  std::unordered_set<int64_t> chosen(ids.begin(), ids.end());
  std::vector<models::Tag> out;
  for (const auto& t : tags)
    if (chosen.contains(t.ID)) out.push_back(t);
  return out;
}

// The "id" of the query: 0 when absent, the parse error when it is not an integer.
platform::Result<int64_t> QueryID(platform::http::Ctx& c) {
  std::string text = c.FormValue("id");
  // An explicit "0" gives the same result as no id, and the handler treats both as a new article.
  if (text.empty()) return int64_t{0};
  return platform::ParseInt(text);
}

}  // namespace

platform::http::Handler PreviewArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    PLATFORM_ASSIGN_OR_RETURN(auto forms, NewFormValidator());
    PLATFORM_ASSIGN_OR_RETURN(const int64_t id, QueryID(c));

    // Stays default-constructed for a new article; its URL and PublishTime are still passed on
    // below as the previous values.
    models::Article stored;
    if (id != 0) {
      // An article deleted meanwhile has no preview: the not-found page, as its edit page.
      auto found = app.GetArticleRepository().GetByID(c.Context(), id);
      // Only the no-row error becomes the not-found page; other database errors are returned as
      // they are.
      if (!found.ok() && found.error().Is(platform::sql::ErrNoRows()))
        return platform::http::NotFound();
      if (!found.ok()) return found.error();
      stored = std::move(found).value();
    }
    PLATFORM_ASSIGN_OR_RETURN(auto tags, app.GetTagRepository().GetAll(c.Context()));

    models::ArticleForm form;
    form.ID = id;
    PLATFORM_ASSIGN_OR_RETURN(auto submitted,
                              ReadArticleForm(app, c, forms, form, id, stored.URL, tags));
    // Stops before the form is converted, so the model below is built only from a form without
    // errors. The full tag list goes along because the form page offers every tag, not just the
    // chosen ones.
    if (!submitted.errors.empty()) return RenderRejected(c, form, submitted.errors, tags, id);

    auto article = mapper::ConvertArticleFormToModel(form);
    // Replaces whatever time the conversion set, combining the form's date and clock with the
    // stored time; leaving this out could preview a time other than the one saving would store.
    article.PublishTime =
        PublishTimeToStore(form.PublishTime, form.PublishClock, stored.PublishTime);
    return RenderPreview(app, c, article, ChosenTags(tags, submitted.tagIDs),
                         std::string(kUnsavedNote));
  };
}

platform::http::Handler StoredPreviewHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    PLATFORM_ASSIGN_OR_RETURN(auto article, PathArticle(app, c, Missing::kNotFound));
    PLATFORM_ASSIGN_OR_RETURN(auto tags,
                              app.GetTagRepository().GetByArticleID(c.Context(), article.ID));
    return RenderPreview(app, c, article, std::move(tags), StoredNote(article));
  };
}

}  // namespace services::handler::admin
