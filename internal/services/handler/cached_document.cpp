#include "internal/services/handler/cached_document.h"

#include "internal/services/handler/cached_page.h"

namespace services::handler {

platform::http::Handler DocumentHandler(const interfaces::IApp& app, Document doc) {
  return [&app, doc = std::move(doc)](platform::http::Ctx& c) -> platform::Status {
    return ServeCachedPage(app, c, doc.cache_key, [&](PageBuild& page) -> platform::Status {
      if (doc.lists_articles) PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
      auto built = doc.build(app, c.Context());
      if (!built.ok()) return built.error();
      page.Render(std::move(built).value().map(), std::string(doc.template_name), "",
                  std::string(doc.content_type));
      return platform::Ok();
    });
  };
}

}  // namespace services::handler
