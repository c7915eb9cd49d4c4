// Runs the real server executable for page tests: a working tree of its own
// (cmd/app as working directory, with internal/templates, web and config beside
// it as the server expects), a settings file, and a free loopback port.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ServerOptions {
  std::map<std::string, std::string> settings;  // KEY=value lines of the settings file
  std::string templates_dir;      // linked as internal/templates; empty: the project's own
  std::string web_dir;            // linked as web; empty: the project's own
  bool pick_port = true;          // set APP_PORT to a free port
  bool write_settings = true;     // write config/.env
  std::vector<std::string> args;  // command-line arguments
  bool wait_for_port = true;      // wait until the port accepts (or the process exits)
};

class ServerProcess {
 public:
  // Starts the server and waits until it accepts connections (or exits).
  explicit ServerProcess(ServerOptions options);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  bool running();
  // Sends sig (SIGTERM, say) to the process.
  void Signal(int sig);
  // Waits for the process to exit and gives its exit status (-1 when killed).
  int Wait(int timeout_ms = 20000);
  std::string Stdout() const;
  std::string Stderr() const;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  int port_ = 0;
  pid_t pid_ = -1;
  int status_ = -2;
};

// The server executable of this build.
std::string ServerBinary();
// Settings for the harness's MariaDB (fixture "mariadb") with the given database.
std::map<std::string, std::string> DatabaseSettings(const std::string& database);

}  // namespace testsupport
