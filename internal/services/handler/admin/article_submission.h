// Reading a submitted article form as the add, edit and preview pages do.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/dto/tag.h"
#include "internal/interfaces/app.h"
#include "internal/interfaces/template_data.h"
#include "internal/models/article_form.h"
#include "internal/models/tag.h"
#include "internal/services/handler/admin/form_validator.h"
#include "platform/http/ctx.h"

namespace services::handler::admin {

struct ArticleSubmission {
  std::map<std::string, std::string> errors;  // the form's messages; empty when it may be stored
  std::vector<int64_t> tagIDs;                // the submitted "tag" values, in order
};

// Decodes the request body into form, checks its declared rules with the
// request's validator, marks the URL as taken when an article other than own_id
// (0: any article) has it, reads the "tag" values into tagIDs and enters them
// in form.ActiveTags. Then the checks beyond the declared rules: the URL's
// characters (stored_url, the URL of the article being edited, passes as it
// is), a real publication date, an empty or HH:MM time of day, and tag
// values that name the stored tags. A body that cannot be decoded and a "tag"
// value that is not an integer are the returned error, whatever else was found.
platform::Result<ArticleSubmission> ReadArticleForm(const interfaces::IApp& app,
                                                    platform::http::Ctx& c,
                                                    const FormValidator& forms,
                                                    models::ArticleForm& form, int64_t own_id,
                                                    std::string_view stored_url,
                                                    const std::vector<models::Tag>& tags);

// The data of the article form page ("admin/article_edit"): "form" (a record
// or nothing), "errors", "tags", "section", "title" and "show_apply".
interfaces::TemplateData ArticleFormPageData(platform::value::Value form,
                                             const std::map<std::string, std::string>& errors,
                                             std::vector<dto::TagDTO> tags, std::string_view title,
                                             bool show_apply);

}  // namespace services::handler::admin
