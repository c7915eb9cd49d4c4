// Databases of their own for page tests, by name, over the test database
// support (the harness's MariaDB, fixture "mariadb").
#pragma once

#include <string>

namespace testsupport {

// How the servers a test starts on a fresh database see each other.
enum class Servers {
  kShared,  // with the change counter (site_state), as in production
  // Without it: a server started on the database runs alone and reads no
  // counter. For a server kept across fresh databases, whose counter each
  // FreshDatabase resets under it, which it would take for another server's
  // change and empty its cache within a second.
  kSingle,
};

// Drops and creates database `name` with the schema loaded; name must start with "korvanta_".
void FreshDatabase(const std::string& name, Servers servers = Servers::kShared);
// Runs SQL statements in the database; fails the current test on an error.
void Sql(const std::string& database, const std::string& statements);
// The first column of the first row of a query, "" when no row.
std::string SqlValue(const std::string& database, const std::string& query);

}  // namespace testsupport
