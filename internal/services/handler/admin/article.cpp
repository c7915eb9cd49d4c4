#include "internal/services/handler/admin/article.h"

#include <set>

#include "internal/helpers/trans.h"
#include "internal/helpers/validate.h"
#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/mapper/tag.h"
#include "internal/models/article_form.h"
#include "internal/services/handler/admin/errors_value.h"
#include "internal/services/handler/admin/parse_int.h"
#include "platform/http/middleware.h"
#include "platform/sql/errors.h"
#include "platform/validator/validator.h"

namespace services::handler::admin {

namespace {

using platform::Result;
using platform::Status;
using platform::value::Value;
using Errors = std::map<std::string, std::string>;

// The submitted "tag" values as identifiers, in order.
Result<std::vector<int64_t>> TagIDs(const std::vector<std::string>& tags) {
  std::vector<int64_t> ids;
  ids.reserve(tags.size());
  for (const auto& t : tags) {
    auto id = ParseInt(t);
    if (!id.ok()) return id.error();
    ids.push_back(*id);
  }
  return ids;
}

Status RenderForm(platform::http::Ctx& c, Value form, const Errors& errors,
                  std::vector<dto::TagDTO> tags, std::string_view title, bool show_apply) {
  interfaces::TemplateData data;
  data.emplace("form", std::move(form));
  data.emplace("errors", ErrorsValue(errors));
  data.emplace("tags", Value::Records(std::move(tags)));
  data.emplace("section", Value::TextRef("article"));
  data.emplace("title", Value::TextRef(title));
  data.emplace("show_apply", Value(show_apply));
  return c.Render("admin/article_edit", data, "admin/_layout");
}

}  // namespace

platform::http::Handler ArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    auto articles = app.GetArticleRepository().GetAll(c.Context());
    if (!articles.ok()) return articles.error();
    auto views = mapper::ConvertArticleModelsToDTO(*articles);
    if (!views.ok()) return views.error();
    interfaces::TemplateData data;
    data.emplace("articles", Value::Records(std::move(views).value()));
    data.emplace("section", Value::TextRef("article"));
    return c.Render("admin/article", data, "admin/_layout");
  };
}

platform::http::Handler AddArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    platform::validator::Validator validate;
    auto trans = helpers::GetDefaultTranslator(validate);
    if (!trans.ok()) return trans.error();
    models::ArticleForm form;
    Errors validateErrors;

    auto tags = app.GetTagRepository().GetAll(c.Context());
    if (!tags.ok()) return tags.error();
    auto tag_views = mapper::ConvertTagModelsToDTO(*tags);

    if (c.Method() == "POST") {
      PLATFORM_TRY(c.BodyParser(form));
      if (auto failures = validate.Struct(form); !failures.empty())
        validateErrors = helpers::FormatValidateErrors(failures, *trans);
      if (app.GetArticleRepository().GetByURL(c.Context(), form.URL).ok())
        validateErrors["ArticleForm.URL"] = std::string(kArticleURLTaken);
      auto tagIDs = TagIDs(form.Tags);
      if (!tagIDs.ok()) return tagIDs.error();
      for (int64_t id : *tagIDs) form.ActiveTags[id] = true;

      if (validateErrors.empty()) {
        auto id = app.GetArticleRepository().Add(c.Context(), mapper::ConvertArticleFormToModel(form));
        if (!id.ok()) return id.error();
        if (!tagIDs->empty())
          PLATFORM_TRY(app.GetArticleTagRepository().Add(c.Context(), *id, *tagIDs));
        app.GetSiteStateService().Changed(c.Context());
        return c.Redirect("/admin");
      }
    }
    return RenderForm(c, Value::RecordRef(form), validateErrors, std::move(tag_views),
                      "Добавление статьи", false);
  };
}

platform::http::Handler EditArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    platform::validator::Validator validate;
    auto trans = helpers::GetDefaultTranslator(validate);
    if (!trans.ok()) return trans.error();
    Errors validateErrors;
    auto id = ParseInt(c.Params("id"));
    if (!id.ok()) return id.error();

    auto article = app.GetArticleRepository().GetByID(c.Context(), *id);
    if (!article.ok()) {
      if (article.error().Is(platform::sql::ErrNoRows())) return platform::http::NotFound();
      return article.error();
    }
    auto articleTags = app.GetTagRepository().GetByArticleID(c.Context(), *id);
    if (!articleTags.ok()) return articleTags.error();
    auto tags = app.GetTagRepository().GetAll(c.Context());
    if (!tags.ok()) return tags.error();
    auto tag_views = mapper::ConvertTagModelsToDTO(*tags);

    std::optional<models::ArticleForm> form;
    if (c.Method() == "GET") {
      auto filled = mapper::ConvertArticleModelToForm(*article, *articleTags);
      if (!filled.ok()) return filled.error();
      form = std::move(filled).value();
    } else if (c.Method() == "POST") {
      form.emplace();
      form->ID = *id;
      PLATFORM_TRY(c.BodyParser(*form));
      form->ID = *id;
      if (auto failures = validate.Struct(*form); !failures.empty())
        validateErrors = helpers::FormatValidateErrors(failures, *trans);
      if (auto same = app.GetArticleRepository().GetByURL(c.Context(), form->URL);
          same.ok() && same->ID != *id)
        validateErrors["ArticleForm.URL"] = std::string(kArticleURLTaken);
      auto tagIDs = TagIDs(form->Tags);
      if (!tagIDs.ok()) return tagIDs.error();
      for (int64_t t : *tagIDs) form->ActiveTags[t] = true;

      if (validateErrors.empty()) {
        PLATFORM_TRY(
            app.GetArticleRepository().Update(c.Context(), mapper::ConvertArticleFormToModel(*form)));
        std::set<int64_t> old;
        std::vector<int64_t> tagsToAdd, tagsToDelete;
        for (const auto& t : *articleTags) {
          old.insert(t.ID);
          if (!form->ActiveTags.contains(t.ID)) tagsToDelete.push_back(t.ID);
        }
        for (int64_t t : *tagIDs)
          if (!old.contains(t)) tagsToAdd.push_back(t);
        if (!tagsToAdd.empty())
          PLATFORM_TRY(app.GetArticleTagRepository().Add(c.Context(), *id, tagsToAdd));
        if (!tagsToDelete.empty())
          PLATFORM_TRY(app.GetArticleTagRepository().Delete(c.Context(), *id, tagsToDelete));
        app.GetSiteStateService().Changed(c.Context());
        if (c.FormValue("action", "save") == "save") return c.Redirect("/admin");
      }
    }
    return RenderForm(c, form ? Value::RecordRef(*form) : Value(), validateErrors,
                      std::move(tag_views), "Редактирование статьи", true);
  };
}

platform::http::Handler DeleteArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    auto id = ParseInt(c.Params("id"));
    if (!id.ok()) return id.error();
    auto article = app.GetArticleRepository().GetByID(c.Context(), *id);
    if (!article.ok()) return article.error();
    if (c.Method() == "POST") {
      PLATFORM_TRY(app.GetArticleTagRepository().DeleteByArticleID(c.Context(), *id));
      PLATFORM_TRY(app.GetArticleRepository().Delete(c.Context(), *id));
      app.GetSiteStateService().Changed(c.Context());
      return c.Redirect("/admin");
    }
    interfaces::TemplateData data;
    data.emplace("article", Value(article->Title));
    data.emplace("section", Value::TextRef("article"));
    return c.Render("admin/article_delete", data, "admin/_layout");
  };
}

}  // namespace services::handler::admin
