/*
 * Runs a change's writes and the counter bump in one transaction, then passes the new counter to
 * the site state service.
 */
#include "internal/services/handler/admin/changes.h"

namespace services::handler::admin {

platform::Status CommitChange(
    const interfaces::IApp& app, const platform::Context& ctx,
    const std::function<platform::Status(interfaces::TxRepositories&)>& work) {
  auto& state = app.GetSiteStateService();
  int64_t counter = 0;
  PLATFORM_TRY(app.GetTransactor().InTransaction(
      ctx, [&](interfaces::TxRepositories& tx) -> platform::Status {
        PLATFORM_TRY(work(tx));
        PLATFORM_ASSIGN_OR_RETURN(auto bumped, state.Bump(ctx, tx.siteState));
        counter = bumped;
        return platform::Ok();
      }));
  // Reached only after a successful commit, since PLATFORM_TRY returns earlier on any error.
  state.Changed(counter);
  return platform::Ok();
}

}  // namespace services::handler::admin
