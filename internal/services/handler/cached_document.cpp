#include "internal/services/handler/cached_document.h"

#include "internal/services/handler/cached_page.h"

namespace services::handler {

platform::http::Handler DocumentHandler(const interfaces::IApp& app, Document doc) {
  return [&app, doc = std::move(doc)](platform::http::Ctx& c) -> platform::Status {
    return ServeCachedPage(app, c, doc.cache_key, [&](PageBuild& page) -> platform::Status {
      if (doc.lists_articles) PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
      PLATFORM_ASSIGN_OR_RETURN(auto built, doc.build(app, c.Context()));
      page.Render(std::move(built).map(), std::string(doc.template_name), "",
                  std::string(doc.content_type));
      return platform::Ok();
    });
  };
}

}  // namespace services::handler
