#include "internal/services/handler/cached_document.h"

namespace services::handler {

using platform::value::Value;

platform::http::Handler DocumentHandler(const interfaces::IApp& app, Document doc) {
  return [&app, doc = std::move(doc)](platform::http::Ctx& c) -> platform::Status {
    auto& cache = app.GetCacheService();
    std::optional<Value> data = cache.Get(doc.cache_key);
    if (!data) {
      if (doc.reads_database && !c.MayBlock()) return c.Offload();
      auto built = doc.build(app, c.Context());
      if (!built.ok()) return built.error();
      data = std::move(built).value();
      cache.Set(doc.cache_key, *data);
    }
    PLATFORM_TRY(c.Render(doc.template_name, data->map(), ""));
    c.SetContentType(doc.content_type);
    return platform::Ok();
  };
}

}  // namespace services::handler
