/*
 * Gives tests their MariaDB databases, either a fresh one on the shared fixture server or a
 * private server of their own, along with the shell, port and environment helpers behind them.
 * TestDatabase::Create takes its connection data from ServiceEnv and loads the schema;
 * PrivateMariaDB has a script start and stop its server. SQL from both goes through MariaDBClient,
 * which builds a command line, and RunCommand, which runs it and throws when it fails. FreePort
 * holds its reservations in lock files for the life of the process.
 */
#include "test/support/testdb.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testsupport {
std::string RequireEnv(const char* name) {
  const char* v = std::getenv(name);
  // An empty value counts as unset, so callers can build paths from the result without checking
  // it.
  if (v == nullptr || *v == '\0') {
    throw std::runtime_error(std::string("environment variable ") + name +
                             " is not set (register the test with FIXTURES)");
  }
  return v;
}

// The result is a shell command to which a caller may append a redirection, as Create does. Batch
// mode without column names is what makes the output of Query plain tab-separated rows.
std::string MariaDBClient(const std::string& socket, const std::string& database) {
  std::string cmd =
      "mariadb --no-defaults --default-character-set=utf8mb4 --batch --skip-column-names "
      "--socket=";
  cmd += ShellQuote(socket);
  if (!database.empty()) {
    cmd += ' ';
    cmd += ShellQuote(database);
  }
  return cmd;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string RunCommand(const std::string& command, const std::string& input) {
  // The input goes through a file: a pipe in both directions could block.
  char path[] = "/tmp/korvanta-input-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  size_t done = 0;
  while (done < input.size()) {
    // write may take fewer bytes than offered, so the loop continues from the count already done.
    ssize_t n = write(fd, input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // The parentheses apply both redirections to the whole command, while a "<" inside it still
  // takes precedence for its own part. Standard error joins the output so that the exception below
  // can show it.
  std::string full = "(" + command + ") <" + path + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (p == nullptr) {
    unlink(path);
    throw std::runtime_error("popen failed: " + command);
  }
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command to end, so the input file is removed only when nobody needs it
  // any more.
  int status = pclose(p);
  unlink(path);
  // A shell killed by a signal counts as a failure just as a nonzero exit does.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("command failed: " + command + "\n" + out);
  }
  return out;
}

std::map<std::string, std::string> ServiceEnv(const char* fixture) {
  // The fixture name goes in with its case unchanged: "mariadb" reads KORVANTA_mariadb_ENV.
  std::string var = std::string("KORVANTA_") + fixture + "_ENV";
  std::string path = RequireEnv(var.c_str());
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::map<std::string, std::string> env;
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return env;
}

namespace {

// The kernel's range for the local ports of outgoing connections.
std::pair<int, int> EphemeralRange() {
  std::ifstream f("/proc/sys/net/ipv4/ip_local_port_range");
  // These values stand when the file cannot be opened, because a stream that has already failed
  // leaves its targets unchanged.
  int lo = 32768, hi = 60999;
  f >> lo >> hi;
  return {lo, hi};
}

// True says that the port was free on loopback at this moment. The socket is closed again, so
// keeping the port is up to the lock in FreePort.
bool CanBind(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

}  // namespace

// Ports come from outside the kernel's range for outgoing connections, so no
// client socket takes one between this check and the server's bind; and each
// is reserved by a lock file held until this process ends, so test processes
// running side by side never pick the same one (two private servers on one
// port would take each other's clients).
std::string FreePort() {
  auto [lo, hi] = EphemeralRange();
  // With a range starting at 32768 the candidates are 10000 to 32767.
  int first = 10000, last = lo - 1;
  // When fewer than about a thousand ports lie below the range, those above it are used: an upper
  // end of 60999 gives 61000 to 65535.
  if (last - first < 1000) first = hi + 1, last = 65535;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvanta-test-ports";
  std::filesystem::create_directories(dir);
  static std::mutex mu;
  std::lock_guard lock(mu);
  // Mixing process id and clock makes processes that start together begin their search at
  // different ports.
  unsigned seed =
      static_cast<unsigned>(getpid()) * 2654435761u ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  const int span = last - first + 1;
  for (int i = 0; i < span; ++i) {
    // Steps of 7919 scatter the tries over the span. With first 10000, span 22768 and seed 5 they
    // are 10005, 17924, 25843 and then, wrapped around, 10994. Unsigned arithmetic keeps the
    // remainder from going negative.
    int port = first + static_cast<int>((seed + static_cast<unsigned>(i) * 7919u) % span);
    std::string path = (dir / (std::to_string(port) + ".lock")).string();
    // O_CLOEXEC keeps a started server from inheriting the descriptor, which would hold the
    // reservation after this process ends.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    // The lock belongs to this opening of the file, so a port handed out earlier by the same
    // process is refused too. What reserves a port is the lock, not the presence of the file,
    // which is left behind.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !CanBind(port)) {
      close(fd);
      continue;
    }
    return std::to_string(port);  // fd stays open: the reservation lasts as long as the process
  }
  throw std::runtime_error("no free port");
}

TestDatabase TestDatabase::Create(const std::string& name) {
  // With these characters alone the name can stand between backticks in the SQL below without
  // escaping.
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
      throw std::runtime_error("test database names take a-z, 0-9 and _: " + name);
    }
  }
  auto env = ServiceEnv("mariadb");
  TestDatabase db;
  db.host_ = env["DB_HOST"];
  db.port_ = env["DB_PORT"];
  db.user_ = env["DB_USER"];
  db.password_ = env["DB_PASSWORD"];
  db.socket_ = env["DB_SOCKET"];
  db.database_ = "korvanta_" + name;
  std::string schema = env["DB_SCHEMA"];
  // Dropping first gives a test an empty database even when an earlier run left one of that name.
  // The client is started without a database, since this one may not exist yet.
  RunCommand(MariaDBClient(db.socket_, ""),
             "DROP DATABASE IF EXISTS `" + db.database_ + "`;\nCREATE DATABASE `" + db.database_ +
                 "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;\n");
  RunCommand(MariaDBClient(db.socket_, db.database_) + " <" + ShellQuote(schema));
  return db;
}

std::string TestDatabase::SettingsLines() const {
  return "DB_HOST=" + host_ + "\nDB_PORT=" + port_ + "\nDB_NAME=" + database_ +
         "\nDB_USER=" + user_ + "\nDB_PASSWORD=" + password_ + "\n";
}

void TestDatabase::Exec(const std::string& sql) const {
  RunCommand(MariaDBClient(socket_, database_), sql);
}

std::string TestDatabase::Query(const std::string& sql) const {
  return RunCommand(MariaDBClient(socket_, database_), sql);
}

void TestDatabase::Truncate() const {
  // The copies the triggers keep too: emptying a table fires none.
  Exec(
      "TRUNCATE TABLE article; TRUNCATE TABLE tag; TRUNCATE TABLE article_tag; "
      "TRUNCATE TABLE article_summary; TRUNCATE TABLE article_month;");
}

PrivateMariaDB::PrivateMariaDB(const std::string& name) {
  std::string source = RequireEnv("KORVANTA_SOURCE_DIR");
  std::string binary = RequireEnv("KORVANTA_BINARY_DIR");
  script_ = source + "/scripts/mariadb.sh";
  schema_ = source + "/db/schema.sql";
  dir_ = binary + "/private-mariadb/" + name;
  // A server still running from an earlier run must end before its folder is deleted.
  RunCommand(ShellQuote(script_) + " stop " + ShellQuote(dir_));
  std::filesystem::remove_all(dir_);
  // Port and password are chosen once here, so a server stopped and started again is reached with
  // the same settings.
  port_ = FreePort();
  // A password with the characters that a joined connection text would misread.
  // Unique to this server, so a client never logs in to another test's server.
  password_ = "p@ss/w:rd-" + port_ + "-" + std::to_string(getpid());
  start();
}

PrivateMariaDB::~PrivateMariaDB() {
  // An exception leaving a destructor would end the test process, so a failed stop is swallowed.
  try {
    stop();
  } catch (const std::exception&) {
  }
}

void PrivateMariaDB::start() {
  RunCommand(ShellQuote(script_) + " start " + ShellQuote(dir_) + " " + port_ + " " + database_ +
             " " + user_ + " " + ShellQuote(password_) + " " + ShellQuote(schema_));
}

void PrivateMariaDB::stop() {
  // A frozen server could not react to the stop script.
  if (paused_) resume();
  RunCommand(ShellQuote(script_) + " stop " + ShellQuote(dir_));
}

void PrivateMariaDB::Signal(int sig) const {
  std::ifstream f(dir_ + "/mysqld.pid");
  pid_t pid = 0;
  // kill reads 0 and negative numbers as process groups, so such a value must never reach it.
  if (!(f >> pid) || pid <= 0) throw std::runtime_error("no pid file in " + dir_);
  if (::kill(pid, sig) != 0) throw std::runtime_error("kill: " + std::string(std::strerror(errno)));
}

// True when at least one thread was found and all those read are stopped. A pid without a task
// folder gives false, so the callers keep waiting up to their limit.
bool AllThreadsStopped(const std::string& pid) {
  std::error_code ec;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", ec)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The line reads like "12 (name) T 1", and the name may itself hold spaces or parentheses.
    // Searching for the last ")" skips it whole, and the state letter follows two characters
    // later.
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) continue;
    char state = line[close + 2];
    // T marks a thread stopped by a signal and t one stopped by a tracer.
    if (state != 'T' && state != 't') return false;
    any = true;
  }
  return any;
}

void PrivateMariaDB::pause() {
  Signal(SIGSTOP);
  // Set as soon as the signal is sent, so that stop() resumes the server even if the wait below
  // runs out.
  paused_ = true;
  std::ifstream f(dir_ + "/mysqld.pid");
  std::string pid;
  f >> pid;
  // The signal may take effect after kill returns; this waits up to about five seconds for the
  // threads to halt.
  for (int i = 0; i < 500 && !AllThreadsStopped(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void PrivateMariaDB::resume() {
  // If this throws, paused_ stays true and the server still counts as frozen.
  Signal(SIGCONT);
  paused_ = false;
}

std::string PrivateMariaDB::SettingsLines() const {
  return "DB_HOST=" + host_ + "\nDB_PORT=" + port_ + "\nDB_NAME=" + database_ +
         "\nDB_USER=" + user_ + "\nDB_PASSWORD=" + password_ + "\n";
}

void PrivateMariaDB::Exec(const std::string& sql) const {
  // The connection uses the socket in the data folder, so the settings handed to clients play no
  // part here.
  RunCommand(MariaDBClient(dir_ + "/mysqld.sock", database_), sql);
}

std::string PrivateMariaDB::Query(const std::string& sql) const {
  return RunCommand(MariaDBClient(dir_ + "/mysqld.sock", database_), sql);
}

}  // namespace testsupport
