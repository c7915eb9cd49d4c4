/*
 * Builds the handlers of the administration pages that add, edit and delete an article. On a POST,
 * the add and edit handlers read and check the form first, and only a form without errors goes on
 * to CommitChange, which is given one of the store functions below. A stored change normally ends
 * with a notice and a redirect; a form with errors, or an edit that asks to stay, is shown again
 * by RenderForm. The handlers hold the app by reference, so it must outlive them.
 */
#include "internal/services/handler/admin/article.h"

#include <set>

#include "internal/helpers/zoned_time.h"
#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/mapper/tag.h"
#include "internal/models/article_form.h"
#include "internal/services/handler/admin/article_list.h"
#include "internal/services/handler/admin/article_submission.h"
#include "internal/services/handler/admin/changes.h"
#include "internal/services/handler/admin/errors_value.h"
#include "internal/services/handler/admin/form_checks.h"
#include "internal/services/handler/admin/form_validator.h"
#include "internal/services/handler/admin/notice.h"
#include "internal/services/handler/admin/path_record.h"

namespace services::handler::admin {

namespace {

using interfaces::TxRepositories;
using platform::Status;
using platform::value::Value;

// The writes of each page, run inside one transaction each; the search index
// changes with the article.
Status StoreNewArticle(TxRepositories& tx, const platform::Context& ctx,
                       const models::Article& article, const std::vector<int64_t>& tagIDs) {
  // The insert yields the id that the links and the search entry are stored under, so it has to
  // come first. A failing step returns at once and the later ones do not run.
  PLATFORM_ASSIGN_OR_RETURN(auto id, tx.articles.Add(ctx, article));
  if (!tagIDs.empty()) PLATFORM_TRY(tx.articleTags.Add(ctx, id, tagIDs));
  return tx.search.Put(ctx, id, article);
}

// Takes the links as a difference from the stored ones, so links that stay are not touched; an
// empty list skips its query.
Status StoreEditedArticle(TxRepositories& tx, const platform::Context& ctx,
                          const models::Article& article, const std::vector<int64_t>& tagsToAdd,
                          const std::vector<int64_t>& tagsToDelete) {
  PLATFORM_TRY(tx.articles.Update(ctx, article));
  if (!tagsToAdd.empty()) PLATFORM_TRY(tx.articleTags.Add(ctx, article.ID, tagsToAdd));
  if (!tagsToDelete.empty()) PLATFORM_TRY(tx.articleTags.Delete(ctx, article.ID, tagsToDelete));
  return tx.search.Put(ctx, article.ID, article);
}

Status DeleteStoredArticle(TxRepositories& tx, const platform::Context& ctx, int64_t id) {
  // What refers to the article goes first, and its own row last.
  PLATFORM_TRY(tx.articleTags.DeleteByArticleID(ctx, id));
  PLATFORM_TRY(tx.search.Remove(ctx, id));
  return tx.articles.Delete(ctx, id);
}

// The updated time to store for an edit: now when it changes anything, else the stored one.
models::NullableText ChangeTime(const models::Article& edited, const models::Article& stored,
                                bool same_tags) {
  // Evens out the two fields that would differ without any edit, so that the comparison sees only
  // the author's changes. Links are not part of the model, hence same_tags: adding a tag alone
  // still counts as a change.
  models::Article unchanged = edited;
  unchanged.UpdatedTime = stored.UpdatedTime;
  unchanged.WordCount = stored.WordCount;  // the database's count, never sent
  if (same_tags && unchanged == stored) return stored.UpdatedTime;
  return models::NullableText::Of(helpers::FormatStored(helpers::ServerNow()));
}

Status RenderForm(platform::http::Ctx& c, Value form, const Errors& errors,
                  std::vector<dto::TagDTO> tags, std::string_view title, bool show_apply,
                  bool saved = false) {
  auto data = ArticleFormPageData(std::move(form), errors, std::move(tags), title, show_apply);
  // Saved and shown again: the page itself says so.
  if (saved) data.emplace("notice", Value::TextRef(NoticeText(Notice::kArticleSaved)));
  return c.Render("admin/article_edit", data, "admin/_layout");
}

}  // namespace

platform::http::Handler AddArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    PLATFORM_ASSIGN_OR_RETURN(auto forms, NewFormValidator());
    models::ArticleForm form;
    Errors validateErrors;

    // Loaded for every method, because the page lists all tags and the reading of a submission
    // needs them too.
    PLATFORM_ASSIGN_OR_RETURN(auto tags, app.GetTagRepository().GetAll(c.Context()));
    auto tag_views = mapper::ConvertTagModelsToDTO(tags);

    if (c.Method() == "POST") {
      // Id 0 and an empty URL stand for an article not stored yet; the edit handler passes the
      // real ones.
      PLATFORM_ASSIGN_OR_RETURN(auto submitted, ReadArticleForm(app, c, forms, form, 0, {}, tags));
      validateErrors = std::move(submitted.errors);
      const auto& tagIDs = submitted.tagIDs;

      if (validateErrors.empty()) {
        models::Article model = mapper::ConvertArticleFormToModel(form);
        // There is no earlier time to keep, so the stored time is passed as empty.
        model.PublishTime = PublishTimeToStore(form.PublishTime, form.PublishClock, "");
        PLATFORM_TRY(CommitChange(app, c.Context(), [&](TxRepositories& tx) {
          return StoreNewArticle(tx, c.Context(), model, tagIDs);
        }));
        SetNotice(c, Notice::kArticleAdded);
        // Answering with a redirect keeps a page reload from sending the form again.
        return c.Redirect(ReturnAddress(c));
      }
    }
    // Reached by any method but POST with an untouched form, and by a refused POST with the
    // submitted values. The value refers to the local form, which must live until the page is
    // rendered.
    return RenderForm(c, Value::RecordRef(form), validateErrors, std::move(tag_views),
                      "Добавление статьи", false);
  };
}

platform::http::Handler EditArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    PLATFORM_ASSIGN_OR_RETURN(auto forms, NewFormValidator());
    Errors validateErrors;
    // An unknown article shows the not-found page here; the delete page ends with an error.
    PLATFORM_ASSIGN_OR_RETURN(auto article, PathArticle(app, c, Missing::kNotFound));
    // The id comes from the article found by the path, so an id inside the form cannot point the
    // edit at another row.
    const int64_t id = article.ID;
    PLATFORM_ASSIGN_OR_RETURN(auto articleTags,
                              app.GetTagRepository().GetByArticleID(c.Context(), id));
    PLATFORM_ASSIGN_OR_RETURN(auto tags, app.GetTagRepository().GetAll(c.Context()));
    auto tag_views = mapper::ConvertTagModelsToDTO(tags);

    // Stays unset for methods other than GET and POST, and the page then gets an empty value as
    // its form.
    std::optional<models::ArticleForm> form;
    bool saved = false;
    if (c.Method() == "GET") {
      PLATFORM_ASSIGN_OR_RETURN(form, mapper::ConvertArticleModelToForm(article, articleTags));
    } else if (c.Method() == "POST") {
      form.emplace();
      // The id and the stored URL let the article keep its own URL without it counting as taken.
      PLATFORM_ASSIGN_OR_RETURN(auto submitted,
                                ReadArticleForm(app, c, forms, *form, id, article.URL, tags));
      validateErrors = std::move(submitted.errors);
      const auto& tagIDs = submitted.tagIDs;

      if (validateErrors.empty()) {
        models::Article model = mapper::ConvertArticleFormToModel(*form);
        model.PublishTime =
            PublishTimeToStore(form->PublishTime, form->PublishClock, article.PublishTime);
        std::set<int64_t> old;
        std::vector<int64_t> tagsToAdd, tagsToDelete;
        // With links 1 and 2 stored and 2 and 3 submitted, this loop marks 1 for removal and keeps
        // 2; the next one finds 3 missing from old and adds it.
        for (const auto& t : articleTags) {
          old.insert(t.ID);
          if (!form->ActiveTags.contains(t.ID)) tagsToDelete.push_back(t.ID);
        }
        for (int64_t t : tagIDs)
          if (!old.contains(t)) tagsToAdd.push_back(t);
        // Must follow the publish time and both tag lists, since it compares the finished model
        // with the stored article.
        model.UpdatedTime = ChangeTime(model, article, tagsToAdd.empty() && tagsToDelete.empty());
        PLATFORM_TRY(CommitChange(app, c.Context(), [&](TxRepositories& tx) {
          return StoreEditedArticle(tx, c.Context(), model, tagsToAdd, tagsToDelete);
        }));
        // A form without an action counts as save. Any other action, such as apply, stores the
        // change too but falls through to show the form again.
        if (c.FormValue("action", "save") == "save") {
          SetNotice(c, Notice::kArticleSaved);
          return c.Redirect(ReturnAddress(c));
        }
        saved = true;
      }
    }
    return RenderForm(c, form ? Value::RecordRef(*form) : Value(), validateErrors,
                      std::move(tag_views), "Редактирование статьи", true, saved);
  };
}

platform::http::Handler DeleteArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    // An unknown article ends with the no-row error (500), unlike the edit page's not-found.
    PLATFORM_ASSIGN_OR_RETURN(auto article, PathArticle(app, c, Missing::kNoRowError));
    // Other methods change nothing and only show the question with the article's title.
    if (c.Method() == "POST") {
      PLATFORM_TRY(CommitChange(app, c.Context(), [&](TxRepositories& tx) {
        return DeleteStoredArticle(tx, c.Context(), article.ID);
      }));
      SetNotice(c, Notice::kArticleDeleted);
      return c.Redirect(ReturnAddress(c));
    }
    interfaces::TemplateData data;
    data.emplace("article", Value(article.Title));
    data.emplace("section", Value::TextRef("article"));
    return c.Render("admin/article_delete", data, "admin/_layout");
  };
}

}  // namespace services::handler::admin
