#include "internal/services/handler/admin/changes.h"

namespace services::handler::admin {

platform::Status CommitChange(
    const interfaces::IApp& app, const platform::Context& ctx,
    const std::function<platform::Status(interfaces::TxRepositories&)>& work) {
  auto& state = app.GetSiteStateService();
  PLATFORM_TRY(app.GetTransactor().InTransaction(ctx, [&](interfaces::TxRepositories& tx) -> platform::Status {
    PLATFORM_TRY(work(tx));
    return state.Bump(ctx, tx.siteState);
  }));
  state.Changed();
  return platform::Ok();
}

}  // namespace services::handler::admin
