// Databases of their own for page tests, by name, over the test database
// support (the harness's MariaDB, fixture "mariadb").
#pragma once

#include <string>

namespace testsupport {

// Drops and creates database `name` with the schema loaded; name must start with "korvanta_".
void FreshDatabase(const std::string& name);
// Runs SQL statements in the database; fails the current test on an error.
void Sql(const std::string& database, const std::string& statements);
// The first column of the first row of a query, "" when no row.
std::string SqlValue(const std::string& database, const std::string& query);

}  // namespace testsupport
