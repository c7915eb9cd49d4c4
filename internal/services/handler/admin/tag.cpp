/*
 * Lists, adds, edits and deletes tags. Changes run inside CommitChange; after a successful one the
 * handler sets a notice and redirects to the list, where TakeNotice puts it into the page data. A
 * form that fails its checks is rendered again by the same RenderForm call that shows it on a
 * first visit, with the entered values and the errors. The handlers hold app by reference, so it
 * must outlive them.
 */
#include "internal/services/handler/admin/tag.h"

#include "internal/interfaces/template_data.h"
#include "internal/mapper/tag.h"
#include "internal/models/tag_form.h"
#include "internal/services/handler/admin/changes.h"
#include "internal/services/handler/admin/errors_value.h"
#include "internal/services/handler/admin/form_checks.h"
#include "internal/services/handler/admin/form_validator.h"
#include "internal/services/handler/admin/notice.h"
#include "internal/services/handler/admin/path_record.h"

namespace services::handler::admin {

namespace {

using platform::Status;
using platform::value::Value;

// Shared by the add and edit pages: errors is empty on a first visit and filled after a rejected
// POST, and only the title tells the two pages apart here.
Status RenderForm(platform::http::Ctx& c, const models::TagForm& form, const Errors& errors,
                  std::string_view title) {
  interfaces::TemplateData data;
  data.emplace("form", Value::RecordRef(form));
  data.emplace("errors", ErrorsValue(errors));
  data.emplace("section", Value::TextRef("tag"));
  data.emplace("title", Value::TextRef(title));
  return c.Render("admin/tag_edit", data, "admin/_layout");
}

}  // namespace

platform::http::Handler TagHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    PLATFORM_ASSIGN_OR_RETURN(auto tags, app.GetTagRepository().GetAll(c.Context()));
    interfaces::TemplateData data;
    data.emplace("tags", Value::Records(mapper::ConvertTagModelsToDTO(tags)));
    data.emplace("section", Value::TextRef("tag"));
    // Must come before Render, because it adds the pending notice to the data the template
    // receives.
    TakeNotice(c, data);
    return c.Render("admin/tag", data, "admin/_layout");
  };
}

platform::http::Handler AddTagHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    models::TagForm form;
    PLATFORM_ASSIGN_OR_RETURN(auto forms, NewFormValidator());
    Errors validateErrors;
    if (c.Method() == "POST") {
      PLATFORM_TRY(c.BodyParser(form));
      // Assigns the whole error map, so it has to run before the URL checks, which add to that
      // map; run later, it would wipe out their messages.
      validateErrors = forms.Check(form);
      if (app.GetTagRepository().GetByURL(c.Context(), form.URL).ok())
        validateErrors["TagForm.URL"] = std::string(kTagURLTaken);
      // The empty second argument stands where the edit page passes the tag's stored URL, as a new
      // tag has none.
      CheckURLSegment(form.URL, {}, "TagForm.URL", validateErrors);
      if (validateErrors.empty()) {
        // A failed commit returns here, so the notice and the redirect below follow only a stored
        // tag.
        PLATFORM_TRY(CommitChange(app, c.Context(), [&](interfaces::TxRepositories& tx) {
          return tx.tags.Add(c.Context(), mapper::ConvertTagFormToModel(form));
        }));
        SetNotice(c, Notice::kTagAdded);
        return c.Redirect("/admin/tag");
      }
    }
    return RenderForm(c, form, validateErrors, "Добавление тега");
  };
}

platform::http::Handler EditTagHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    PLATFORM_ASSIGN_OR_RETURN(auto forms, NewFormValidator());
    Errors validateErrors;
    // An unknown tag ends with the no-row error (500); only the public tag page answers 404.
    PLATFORM_ASSIGN_OR_RETURN(auto tag, PathTag(app, c, Missing::kNoRowError));
    const int64_t id = tag.ID;
    models::TagForm form;
    // Filled from the stored tag, so a request other than POST shows its current values.
    form.ID = id;
    form.Tag = tag.Tag;
    form.URL = tag.URL;
    if (c.Method() == "POST") {
      PLATFORM_TRY(c.BodyParser(form));
      // Set again after parsing, because the body is parsed into the same form and Update works
      // from it: the tag changed must be the one named in the path, whatever the body holds.
      form.ID = id;
      validateErrors = forms.Check(form);
      // The stored URL goes along so that the check can compare the submitted URL with the one the
      // tag already has.
      CheckURLSegment(form.URL, tag.URL, "TagForm.URL", validateErrors);
      // Finding the tag itself is no conflict. Tag 7 saved with its URL unchanged finds row 7 and
      // passes; if the URL belongs to tag 9, the form comes back with the message.
      if (auto same = app.GetTagRepository().GetByURL(c.Context(), form.URL);
          same.ok() && same->ID != id)
        validateErrors["TagForm.URL"] = std::string(kTagURLTaken);
      if (validateErrors.empty()) {
        PLATFORM_TRY(CommitChange(app, c.Context(), [&](interfaces::TxRepositories& tx) {
          return tx.tags.Update(c.Context(), mapper::ConvertTagFormToModel(form));
        }));
        SetNotice(c, Notice::kTagSaved);
        return c.Redirect("/admin/tag");
      }
    }
    return RenderForm(c, form, validateErrors, "Редактирование тега");
  };
}

platform::http::Handler DeleteTagHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> Status {
    // An unknown tag ends with the no-row error (500), as on the edit page.
    PLATFORM_ASSIGN_OR_RETURN(auto tag, PathTag(app, c, Missing::kNoRowError));
    // Read before the method is looked at, so a failure here also ends a POST before anything is
    // deleted. The value itself is used only by the confirmation page.
    PLATFORM_ASSIGN_OR_RETURN(bool used, app.GetTagRepository().IsUsed(c.Context(), tag.ID));
    if (c.Method() == "POST") {
      PLATFORM_TRY(CommitChange(app, c.Context(), [&](interfaces::TxRepositories& tx) {
        return tx.tags.Delete(c.Context(), tag.ID);
      }));
      SetNotice(c, Notice::kTagDeleted);
      return c.Redirect("/admin/tag");
    }
    interfaces::TemplateData data;
    data.emplace("tag", Value(tag.Tag));
    data.emplace("used", Value(used));
    data.emplace("section", Value::TextRef("tag"));
    return c.Render("admin/tag_delete", data, "admin/_layout");
  };
}

}  // namespace services::handler::admin
