// Database helpers for tests that run against the harness's MariaDB.
//
// Register such a test with
//   korvanta_test(my_test my_test.cpp LIBS ... test_support FIXTURES mariadb)
// and in the test:
//   auto db = testsupport::TestDatabase::Create("my_test");   // korvanta_my_test, schema loaded
//   db.Exec("INSERT INTO tag (tag, url) VALUES ('Новости', 'news')");
//   std::string n = db.Query("SELECT COUNT(*) FROM tag");      // "1\n"
//   ... connect with db.host(), db.port(), db.user(), db.password(), db.database(),
//   or write db.SettingsLines() into a settings file ...
//
// Each test binary uses its own database name, so binaries may run in
// parallel. Failures of these helpers are faults of the test set-up: they
// throw std::runtime_error with the client's output, which GoogleTest reports.
#pragma once

#include <map>
#include <string>

namespace testsupport {

// The KEY=value lines of the file named by $KORVANTA_<fixture>_ENV
// (fixture "mariadb": DB_HOST DB_PORT DB_NAME DB_USER DB_PASSWORD DB_SOCKET DB_SCHEMA).
std::map<std::string, std::string> ServiceEnv(const char* fixture);

// Runs a shell command with text on its standard input; returns its standard
// output and error, and throws when it exits with a status other than 0.
std::string RunCommand(const std::string& command, const std::string& input = "");

// The value of an environment variable the test harness sets; throws when unset.
std::string RequireEnv(const char* name);

// Quotes a text for the shell.
std::string ShellQuote(const std::string& s);

// The mariadb command line for a server's own socket, as its administrator, in
// batch mode without column names; `database` may be empty.
std::string MariaDBClient(const std::string& socket, const std::string& database);

// Whether every thread of process `pid` is stopped: a signal is delivered
// asynchronously, and a thread busy on another CPU may still answer a request
// sent right after kill() returned.
bool AllThreadsStopped(const std::string& pid);

// A database named korvanta_<name> on the shared test server, dropped and
// created afresh with the schema loaded. It is left in place afterwards (for
// inspection); the whole server goes away when the test run ends.
class TestDatabase {
 public:
  static TestDatabase Create(const std::string& name);

  const std::string& host() const { return host_; }
  const std::string& port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  const std::string& database() const { return database_; }

  // The settings-file lines for this database: DB_HOST, DB_PORT, DB_NAME,
  // DB_USER and DB_PASSWORD, one KEY=value line each.
  std::string SettingsLines() const;

  // Runs SQL (several statements allowed) in the database through the mariadb
  // command-line client, as the server's administrator.
  void Exec(const std::string& sql) const;
  // Runs SQL and returns the rows as tab-separated lines, without a header.
  std::string Query(const std::string& sql) const;
  // Empties the articles, the tags and their links (and the copies the triggers keep of
  // the articles) and restarts their identifiers.
  void Truncate() const;

 private:
  std::string host_, port_, user_, password_, database_, socket_;
};

// A MariaDB server of the test's own, for tests that stop and start it (so
// that no other test is disturbed). Its data lives under
// $KORVANTA_BINARY_DIR/private-mariadb/<name>, on a free loopback port, with
// the schema loaded into the database korvanta.
class PrivateMariaDB {
 public:
  explicit PrivateMariaDB(const std::string& name);
  ~PrivateMariaDB();  // stops the server
  PrivateMariaDB(const PrivateMariaDB&) = delete;
  PrivateMariaDB& operator=(const PrivateMariaDB&) = delete;

  void start();  // starts it (again) on the same port with the same data
  void stop();   // stops it and waits until it is gone
  // Freezes the server process (SIGSTOP): connections stay open and nothing
  // answers, as with a database that hangs. resume() lets it go on (SIGCONT);
  // stop() and the destructor resume a paused server first.
  void pause();
  void resume();

  const std::string& host() const { return host_; }
  const std::string& port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  const std::string& database() const { return database_; }
  // The settings-file lines for this database (see TestDatabase::SettingsLines).
  std::string SettingsLines() const;
  // Runs SQL in the database as the server's administrator (see TestDatabase::Exec).
  void Exec(const std::string& sql) const;
  std::string Query(const std::string& sql) const;

 private:
  void Signal(int sig) const;

  std::string dir_, script_, schema_;
  bool paused_ = false;
  std::string host_ = "127.0.0.1", port_, user_ = "korvanta", password_, database_ = "korvanta";
};

// A free TCP port on 127.0.0.1, as text, reserved for this process: no other
// test process gets it, and no outgoing connection takes it (see testdb.cpp).
std::string FreePort();

}  // namespace testsupport
