/*
 * Rebuilds the index first, then raises the stored counter in a transaction and passes the new
 * value to the site state service.
 */
#include "internal/app/reindex.h"

#include "internal/repositories/search.h"
#include "platform/sql/pool.h"

namespace app {

platform::Result<int64_t> Reindex(const interfaces::IApp& a) {
  const platform::Context& ctx = platform::Context::Background();
  PLATFORM_ASSIGN_OR_RETURN(const int64_t indexed,
                            repositories::RebuildSearchIndex(a.GetDBService(), ctx));
  auto& state = a.GetSiteStateService();
  int64_t counter = 0;
  PLATFORM_TRY(
      a.GetTransactor().InTransaction(ctx, [&](interfaces::TxRepositories& tx) -> platform::Status {
        PLATFORM_ASSIGN_OR_RETURN(auto bumped, state.Bump(ctx, tx.siteState));
        counter = bumped;
        return platform::Ok();
      }));
  // Reached only when the transaction succeeded, so a counter that was rolled back is never
  // announced.
  state.Changed(counter);
  return indexed;
}

}  // namespace app
