// The article previews of the administration area.
#pragma once

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler::admin {

// POST /admin/article/preview, with "id" in the query when the form edits a
// stored article: the submitted article form, read and checked as saving it
// would be. A valid form is shown as the public article page shows it (the
// real templates, layout and sidebar), draft or not, with the tags chosen in
// the form and the publish time saving would store; an invalid one gives the
// form page again with the same messages, its form sending to the add or edit
// page. An id no article has is the not-found page. Nothing is stored and the
// page cache is neither read nor changed.
platform::http::Handler PreviewArticleHandler(const interfaces::IApp& app);

// GET /admin/article/preview/:id: the stored article, draft, scheduled or
// published, through the same templates with its stored tags; an unknown id is
// the not-found page. Reads no cache.
platform::http::Handler StoredPreviewHandler(const interfaces::IApp& app);

}  // namespace services::handler::admin
