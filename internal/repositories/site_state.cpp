/*
 * Keeps a persistent change counter in a single database row, which Bump raises and GetChanges
 * reads. Exists looks the table up in the schema catalogue, so a caller can learn that it is
 * absent without causing an error.
 */
#include "internal/repositories/site_state.h"

#include "platform/sql/errors.h"

namespace repositories {
namespace {

constexpr std::string_view kExists =
    "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
    "TABLE_NAME = 'site_state'";
// A read of the primary key: one row, one index lookup.
constexpr std::string_view kGetChanges = "SELECT changes FROM site_state WHERE id = 1";
// Makes the row at 1 when it is absent and otherwise adds 1 within the statement, so concurrent
// bumps are not lost.
constexpr std::string_view kBump =
    "INSERT INTO site_state (id, changes) VALUES (1, 1) "
    "ON DUPLICATE KEY UPDATE changes = changes + 1";

constexpr std::span<const platform::sql::Arg> kNoArgs;

}  // namespace

platform::Result<bool> siteStateRepository::Exists(const platform::Context& ctx) {
  int64_t n = 0;
  PLATFORM_TRY(db->QueryRow(ctx, kExists, kNoArgs, {&n}));
  return n > 0;
}

platform::Result<int64_t> siteStateRepository::GetChanges(const platform::Context& ctx) {
  int64_t n = 0;
  platform::Status st = db->QueryRow(ctx, kGetChanges, kNoArgs, {&n});
  // A missing row reads as 0, since n keeps its initial value; other errors, a missing table among
  // them, are returned.
  if (!st.ok() && !st.error().Is(platform::sql::ErrNoRows())) return st.error();
  return n;
}

platform::Result<int64_t> siteStateRepository::Bump(const platform::Context& ctx) {
  PLATFORM_TRY(db->Exec(ctx, kBump));
  // A separate read, so the number may already include another caller's bump.
  return GetChanges(ctx);
}

std::unique_ptr<interfaces::ISiteStateRepository> NewSiteStateRepository(
    std::shared_ptr<platform::sql::Pool> db) {
  return std::make_unique<siteStateRepository>(std::move(db));
}

}  // namespace repositories
