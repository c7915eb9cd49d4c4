/*
 * Starts the server executable in a throwaway directory tree and follows the child process to its
 * end. The constructor lays out the tree, settles the port, writes the settings, forks and then
 * polls. running() records an exit in status_, and Signal, Wait and the destructor go through it
 * before they act. The child's output goes to files in the tree, so it can be read during the run
 * and after it, until the destructor removes the tree.
 */
#include "test/server/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "test/support/testdb.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A completed TCP connection is the whole test: nothing is sent, and the socket is closed at once.
bool Accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::string ServerBinary() { return EnvOr("KORVANTA_BINARY_DIR", ".") + "/bin/korvanta"; }

std::map<std::string, std::string> DatabaseSettings(const std::string& database) {
  auto s = ServiceEnv("mariadb");
  return {{"DB_HOST", s["DB_HOST"]},
          {"DB_PORT", s["DB_PORT"]},
          {"DB_USER", s["DB_USER"]},
          {"DB_PASSWORD", s["DB_PASSWORD"]},
          {"DB_NAME", database}};
}

ServerProcess::ServerProcess(ServerOptions options) {
  std::string source = EnvOr("KORVANTA_SOURCE_DIR", ".");
  std::string base = EnvOr("KORVANTA_BINARY_DIR", fs::temp_directory_path().string());
  fs::create_directories(base + "/servers");
  std::string tmpl = base + "/servers/run-XXXXXX";
  // mkdtemp replaces the six X in place, so tmpl holds the real directory name from here on.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  fs::create_directories(root_ + "/cmd/app");
  fs::create_directories(root_ + "/internal");
  fs::create_directories(root_ + "/config");
  fs::create_directory_symlink(
      options.templates_dir.empty() ? source + "/internal/templates" : options.templates_dir,
      root_ + "/internal/templates");
  fs::create_directory_symlink(options.web_dir.empty() ? source + "/web" : options.web_dir,
                               root_ + "/web");
  // A picked port overrides an APP_PORT from the caller. Without pick_port the caller's value is
  // just read, and port_ stays 0 when there is none.
  if (options.pick_port) {
    port_ = std::stoi(FreePort());
    options.settings["APP_PORT"] = std::to_string(port_);
  } else if (auto it = options.settings.find("APP_PORT"); it != options.settings.end()) {
    port_ = std::atoi(it->second.c_str());
  }
  if (options.write_settings) {
    std::ofstream env(root_ + "/config/.env");
    for (const auto& [k, v] : options.settings) env << k << "=" << v << "\n";
  }

  std::string binary = ServerBinary();
  pid_ = ::fork();
  if (pid_ == 0) {
    // _exit leaves the child without running the exit handlers and stream flushes it inherited
    // from the test process. The status 127 then reaches the parent through running().
    if (::chdir((root_ + "/cmd/app").c_str()) != 0) ::_exit(127);
    int out = ::open((root_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open((root_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv{binary.data()};
    for (auto& a : options.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (options.wait_for_port && std::chrono::steady_clock::now() < deadline) {
    // Looking for an exit first ends the wait early when the server dies during startup, so the
    // caller can read its status and output.
    if (!running()) return;
    if (port_ > 0 && Accepts(port_)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool ServerProcess::running() {
  // -2 stands for a child not yet reaped. waitpid hands out an exit status once, so later calls
  // must answer from status_.
  if (status_ != -2) return false;
  int st = 0;
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == 0) return true;
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return false;
}

void ServerProcess::Signal(int sig) {
  // After the child is reaped its pid may belong to another process, so a signal goes out only
  // while running() holds.
  if (running()) ::kill(pid_, sig);
}

int ServerProcess::Wait(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Still -2 when the timeout passed with the process alive.
  return status_;
}

std::string ServerProcess::Stdout() const { return ReadAll(root_ + "/stdout"); }
std::string ServerProcess::Stderr() const { return ReadAll(root_ + "/stderr"); }

ServerProcess::~ServerProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  // This removes the links to the templates and web folders, not the folders they point to. The
  // error_code form reports failures without throwing from the destructor.
  fs::remove_all(root_, ec);
}

}  // namespace testsupport
