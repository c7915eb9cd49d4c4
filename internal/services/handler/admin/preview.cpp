#include "internal/services/handler/admin/preview.h"

#include "internal/mapper/article.h"
#include "internal/mapper/tag.h"
#include "internal/services/handler/admin/article_submission.h"
#include "internal/services/handler/admin/form_validator.h"
#include "internal/services/handler/article.h"
#include "platform/core/parse_int.h"

namespace services::handler::admin {

namespace {

using platform::Status;
using platform::value::Value;

// The form carries a date only; the stored record gets midnight of that day.
void CompletePublishTime(models::Article& a) {
  if (a.PublishTime.size() == 10) a.PublishTime += " 00:00:00";
}

Status RenderRejected(const interfaces::IApp& app, platform::http::Ctx& c,
                      const models::ArticleForm& form,
                      const std::map<std::string, std::string>& errors, int64_t id) {
  auto tags = app.GetTagRepository().GetAll(c.Context());
  if (!tags.ok()) return tags.error();
  auto data =
      ArticleFormPageData(Value::RecordRef(form), errors, mapper::ConvertTagModelsToDTO(*tags),
                          id ? "Редактирование статьи" : "Добавление статьи", id != 0);
  data.emplace("formAction", Value(id ? "/admin/article/edit/" + std::to_string(id)
                                      : std::string("/admin/article/add")));
  return c.Render("admin/article_edit", data, "admin/_layout");
}

}  // namespace

platform::http::Handler PreviewArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    auto forms = NewFormValidator();
    if (!forms.ok()) return forms.error();
    int64_t id = 0;
    if (std::string text = c.FormValue("id"); !text.empty()) {
      auto parsed = platform::ParseInt(text);
      if (!parsed.ok()) return parsed.error();
      id = *parsed;
    }

    std::string stored_url;
    if (id != 0) {
      // An id no article has ends with the no-row error (500), as the delete page does.
      auto stored = app.GetArticleRepository().GetByID(c.Context(), id);
      if (!stored.ok()) return stored.error();
      stored_url = stored->URL;
    }
    auto tags = app.GetTagRepository().GetAll(c.Context());
    if (!tags.ok()) return tags.error();

    models::ArticleForm form;
    form.ID = id;
    auto submitted = ReadArticleForm(app, c, *forms, form, id, stored_url, *tags);
    if (!submitted.ok()) return submitted.error();
    if (!submitted->errors.empty()) return RenderRejected(app, c, form, submitted->errors, id);

    auto article = mapper::ConvertArticleFormToModel(form);
    CompletePublishTime(article);
    auto sidebar = ReadSidebarLists(app, c.Context());
    if (!sidebar.ok()) return sidebar.error();
    auto data = ArticlePageData(app, c.Context(), article, *sidebar);
    if (!data.ok()) return data.error();
    data->emplace("preview", Value(true));
    c.Set("Cache-Control", "no-store");
    return c.Render("article", *data, "_layout");
  };
}

}  // namespace services::handler::admin
