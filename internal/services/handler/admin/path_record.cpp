/*
 * Parses the path's "id", looks it up in the article or tag repository through one shared
 * template, and lets the caller choose how a missing row ends the request.
 */
#include "internal/services/handler/admin/path_record.h"

#include "platform/core/parse_int.h"
#include "platform/http/middleware.h"
#include "platform/sql/errors.h"

namespace services::handler::admin {
namespace {

// The get(0) in the return type is never run; it only gives the lookup's Result type, which the
// errors below must convert to.
template <class Get>
auto ReadPathRecord(platform::http::Ctx& c, Missing missing, Get get) -> decltype(get(0)) {
  // A bad id returns here, before any repository call.
  PLATFORM_ASSIGN_OR_RETURN(auto id, platform::ParseInt(c.Params("id")));
  auto record = get(id);
  if (!record.ok() && missing == Missing::kNotFound &&
      record.error().Is(platform::sql::ErrNoRows()))
    return platform::http::NotFound();
  return record;
}

}  // namespace

platform::Result<models::Article> PathArticle(const interfaces::IApp& app, platform::http::Ctx& c,
                                              Missing missing) {
  return ReadPathRecord(
      c, missing, [&](int64_t id) { return app.GetArticleRepository().GetByID(c.Context(), id); });
}

platform::Result<models::Tag> PathTag(const interfaces::IApp& app, platform::http::Ctx& c,
                                      Missing missing) {
  return ReadPathRecord(
      c, missing, [&](int64_t id) { return app.GetTagRepository().GetByID(c.Context(), id); });
}

}  // namespace services::handler::admin
