/*
 * Reads a submitted article form into the caller's form and gathers its messages and tag ids, and
 * builds the data for showing the form page. Problems the user can correct go into the errors map,
 * while an undecodable body or tag value ends the read with an error Result.
 */
#include "internal/services/handler/admin/article_submission.h"

#include "internal/services/handler/admin/article.h"
#include "internal/services/handler/admin/errors_value.h"
#include "internal/services/handler/admin/form_checks.h"
#include "platform/core/parse_int.h"

namespace services::handler::admin {

platform::Result<ArticleSubmission> ReadArticleForm(const interfaces::IApp& app,
                                                    platform::http::Ctx& c,
                                                    const FormValidator& forms,
                                                    models::ArticleForm& form, int64_t own_id,
                                                    std::string_view stored_url,
                                                    const std::vector<models::Tag>& tags) {
  ArticleSubmission out;
  PLATFORM_TRY(c.BodyParser(form));
  // Set after decoding, so that the edited article's id replaces an ID the body may have brought.
  if (own_id != 0) form.ID = own_id;
  out.errors = forms.Check(form);
  // Writing through [] replaces a message the declared rules gave for the URL. CheckURLSegment
  // below then finds the key present and leaves this message in place.
  if (auto same = app.GetArticleRepository().GetByURL(c.Context(), form.URL);
      same.ok() && (own_id == 0 || same->ID != own_id))
    out.errors["ArticleForm.URL"] = std::string(kArticleURLTaken);
  out.tagIDs.reserve(form.Tags.size());
  for (const auto& t : form.Tags) {
    PLATFORM_ASSIGN_OR_RETURN(auto id, platform::ParseInt(t));
    out.tagIDs.push_back(id);
  }
  for (int64_t id : out.tagIDs) form.ActiveTags[id] = true;
  CheckURLSegment(form.URL, stored_url, "ArticleForm.URL", out.errors);
  CheckPublishDate(form.PublishTime, out.errors);
  CheckPublishClock(form.PublishClock, out.errors);
  CheckTagIDs(out.tagIDs, tags, out.errors);
  return out;
}

// Takes form and tags by value and moves them into the data, so a caller can hand over what it no
// longer needs.
interfaces::TemplateData ArticleFormPageData(platform::value::Value form,
                                             const std::map<std::string, std::string>& errors,
                                             std::vector<dto::TagDTO> tags, std::string_view title,
                                             bool show_apply) {
  using platform::value::Value;
  interfaces::TemplateData data;
  data.emplace("form", std::move(form));
  data.emplace("errors", ErrorsValue(errors));
  data.emplace("tags", Value::Records(std::move(tags)));
  data.emplace("section", Value::TextRef("article"));
  data.emplace("title", Value::TextRef(title));
  data.emplace("show_apply", Value(show_apply));
  return data;
}

}  // namespace services::handler::admin
