// The files of deploy/ are checked by the tools that read them: systemd's
// verifier on the units, `nginx -t` on the sites with a test certificate, and
// nginx with the two-instance example in front of two real servers on one
// database. Each test is skipped, with a message, where its tool is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "internal/helpers/uploads.h"
#include "test/server/database.h"
#include "test/server/server_process.h"
#include "test/support/testdb.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunCommand;
using testsupport::ShellQuote;

std::string Source() { return std::getenv("KORVANTA_SOURCE_DIR"); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool Have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Replaces every occurrence of each text; a text that is not there fails the
// test, so a changed deploy file cannot leave the check testing something else.
std::string Rewrite(std::string text, const std::vector<std::pair<std::string, std::string>>& r) {
  for (const auto& [from, to] : r) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "not in the file: " << from;
    for (; at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

// A folder of the test's own under the build tree, readable by nginx's workers.
std::string TempDir(const std::string& name) {
  std::string base = std::string(std::getenv("KORVANTA_BINARY_DIR")) + "/deploy-test";
  fs::create_directories(base);
  std::string tmpl = base + "/" + name + "-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  ::chmod(tmpl.c_str(), 0755);
  return tmpl;
}

// A command's output and exit status, whatever the status.
std::pair<int, std::string> Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int st = ::pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

TEST(Deploy, SystemdUnitsPassTheVerifier) {
  if (!Have("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  // The units name /opt/korvanta, where the verifier wants to find the executable.
  std::string dir = TempDir("units");
  fs::create_directories(dir + "/root/build/bin");
  fs::create_directories(dir + "/root/cmd/app");
  fs::create_symlink(testsupport::ServerBinary(), dir + "/root/build/bin/korvanta");
  struct Unit {
    std::string file, verify_as;
  } units[] = {{"deploy/korvanta.service", "korvanta.service"},
               {"deploy/two-instances/korvanta@.service", "korvanta@8081.service"}};
  for (const auto& u : units) {
    SCOPED_TRACE(u.file);
    std::string text = ReadFile(Source() + "/" + u.file);
    ASSERT_FALSE(text.empty());
    WriteFile(dir + "/" + fs::path(u.file).filename().string(),
              Rewrite(text, {{"/opt/korvanta/", dir + "/root/"}}));
    auto [status, out] =
        Shell("cd " + ShellQuote(dir) + " && systemd-analyze verify ./" + u.verify_as);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "") << "the verifier warns";
    for (const char* key : {"User=korvanta", "Restart=on-failure", "NoNewPrivileges=yes",
                            "PrivateTmp=yes", "ProtectSystem=strict", "ReadWritePaths="}) {
      EXPECT_NE(text.find(std::string("\n") + key), std::string::npos) << key;
    }
  }
  if (!HasFailure()) fs::remove_all(dir);
}

// The one folder the server writes is the uploads folder the upload handler
// stores into: the units allow exactly it (without "-", which would skip a
// missing folder silently and leave every upload failing), and the guide says
// to make it.
TEST(Deploy, TheUnitsMayWriteTheUploadsFolderTheServerWrites) {
  const std::string folder = "/opt/korvanta/web/" + std::string(helpers::kUploadsFolder);
  for (const char* unit : {"deploy/korvanta.service", "deploy/two-instances/korvanta@.service"}) {
    SCOPED_TRACE(unit);
    const std::string text = ReadFile(Source() + "/" + unit);
    std::vector<std::string> writable;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("ReadWritePaths=")) writable.push_back(line.substr(15));
    EXPECT_EQ(writable, std::vector<std::string>{folder});
  }
  const std::string guide = ReadFile(Source() + "/docs/deploy.md");
  EXPECT_NE(guide.find("install -d -o korvanta -g korvanta " + folder), std::string::npos);
}

// nginx with a site of deploy/ made runnable here: a test certificate, loopback
// ports, the project's own static folder, and everything nginx writes in a
// folder of its own.
class Nginx {
 public:
  Nginx(const std::string& site_file, std::vector<std::pair<std::string, std::string>> upstreams)
      : dir_(TempDir("nginx")) {
    fs::create_directories(dir_ + "/acme");
    fs::create_directories(dir_ + "/tmp");
    RunCommand(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=blog.example.org"
        " -addext subjectAltName=DNS:blog.example.org -keyout " +
        ShellQuote(dir_ + "/key.pem") + " -out " + ShellQuote(dir_ + "/cert.pem") + " 2>&1");
    tls_port_ = testsupport::FreePort();
    http_port_ = testsupport::FreePort();
    std::vector<std::pair<std::string, std::string>> r = {
        {"    listen [::]:80;\n", ""},
        {"    listen [::]:443 ssl http2;\n", ""},
        {"listen 80;", "listen 127.0.0.1:" + http_port_ + ";"},
        {"listen 443 ssl http2;", "listen 127.0.0.1:" + tls_port_ + " ssl http2;"},
        {"/etc/letsencrypt/live/blog.example.org/fullchain.pem", dir_ + "/cert.pem"},
        {"/etc/letsencrypt/live/blog.example.org/privkey.pem", dir_ + "/key.pem"},
        {"root /opt/korvanta/web;", "root " + Source() + "/web;"},
        {"root /var/www/letsencrypt;", "root " + dir_ + "/acme;"},
    };
    r.insert(r.end(), upstreams.begin(), upstreams.end());
    WriteFile(dir_ + "/site.conf", Rewrite(ReadFile(Source() + "/" + site_file), r));
    std::string t = dir_ + "/tmp/";
    WriteFile(dir_ + "/nginx.conf",
              std::string(::geteuid() == 0 ? "user root;\n" : "") +  // workers read the tree
                  "worker_processes 1;\npid " + dir_ + "/nginx.pid;\nerror_log " + dir_ +
                  "/error.log warn;\nevents { worker_connections 256; }\nhttp {\n"
                  "  include /etc/nginx/mime.types;\n  access_log " +
                  dir_ +
                  "/access.log;\n"
                  "  client_body_temp_path " +
                  t + "body;\n  proxy_temp_path " + t +
                  "proxy;\n"
                  "  fastcgi_temp_path " +
                  t + "fastcgi;\n  uwsgi_temp_path " + t +
                  "uwsgi;\n"
                  "  scgi_temp_path " +
                  t + "scgi;\n  include " + dir_ + "/site.conf;\n}\n");
  }
  ~Nginx() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(dir_);
  }

  std::string Command() const {
    return "nginx -p " + ShellQuote(dir_) + " -c " + ShellQuote(dir_ + "/nginx.conf") + " -e " +
           ShellQuote(dir_ + "/error.log");
  }
  std::pair<int, std::string> Test() const { return Shell(Command() + " -t"); }

  // Runs nginx in the foreground of a child process until the test ends.
  void Start() {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/bin/sh", "sh", "-c", ("exec " + Command() + " -g 'daemon off;'").c_str(), nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 200 && Curl("/favicon.svg").first != 200; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // A request over TLS to blog.example.org, sent from 127.0.0.2 so that the
  // client's address differs from the proxy's. Gives the status and the body.
  std::pair<int, std::string> Curl(const std::string& path, const std::string& options = "") const {
    auto [status, out] = Shell(
        "curl -sk --max-time 10 --interface 127.0.0.2 --resolve blog.example.org:" + tls_port_ +
        ":127.0.0.1 -w '\\n%{http_code}' " + options + " https://blog.example.org:" + tls_port_ +
        path);
    size_t nl = out.rfind('\n');
    if (status != 0 || nl == std::string::npos) return {0, out};
    return {std::atoi(out.c_str() + nl + 1), out.substr(0, nl)};
  }
  const std::string& http_port() const { return http_port_; }

 private:
  std::string dir_, tls_port_, http_port_;
  pid_t pid_ = -1;
};

TEST(Deploy, NginxSitesPassTheCheck) {
  if (!Have("nginx") || !Have("openssl")) GTEST_SKIP() << "nginx or openssl is not installed";
  struct Site {
    std::string file;
    std::vector<std::pair<std::string, std::string>> upstreams;
  } sites[] = {
      {"deploy/nginx/korvanta.conf", {{"127.0.0.1:8080", "127.0.0.1:18080"}}},
      {"deploy/two-instances/korvanta.conf",
       {{"127.0.0.1:8081", "127.0.0.1:18081"}, {"127.0.0.1:8082", "127.0.0.1:18082"}}},
  };
  for (const auto& s : sites) {
    SCOPED_TRACE(s.file);
    Nginx nginx(s.file, s.upstreams);
    auto [status, out] = nginx.Test();
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("test is successful"), std::string::npos) << out;
    EXPECT_EQ(out.find("[warn]"), std::string::npos) << out;
  }
}

constexpr const char* kFixture = R"sql(
INSERT INTO article (id, url, publish_time, title, image, text, is_active) VALUES
 (1, 'first', '2022-03-05 14:30:00', 'Первая', '/img/demo-1.svg', 'Текст', 1);
)sql";

testsupport::ServerOptions Instance(const std::string& db) {
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(db);
  o.settings["ADMIN_USER"] = "admin";
  o.settings["ADMIN_PASSWORD"] = "secret";
  o.settings["APP_HOST"] = "127.0.0.1";
  o.settings["TRUSTED_PROXIES"] = "127.0.0.1";
  o.settings["ACCESS_LOG"] = "true";
  return o;
}

TEST(Deploy, NginxServesTwoInstancesOverTLS) {
  if (!Have("nginx") || !Have("openssl") || !Have("curl"))
    GTEST_SKIP() << "nginx, openssl or curl is not installed";
  const std::string db = "korvanta_deploy";
  testsupport::FreshDatabase(db);
  testsupport::Sql(db, kFixture);
  auto a = std::make_unique<testsupport::ServerProcess>(Instance(db));
  testsupport::ServerProcess b(Instance(db));
  ASSERT_TRUE(a->running()) << a->Stderr();
  ASSERT_TRUE(b.running()) << b.Stderr();
  Nginx nginx("deploy/two-instances/korvanta.conf",
              {{"127.0.0.1:8081", "127.0.0.1:" + std::to_string(a->port())},
               {"127.0.0.1:8082", "127.0.0.1:" + std::to_string(b.port())}});
  nginx.Start();

  // Pages from both servers (nginx takes turns), static files from nginx itself.
  for (int i = 0; i < 4; ++i) {
    auto page = nginx.Curl("/article/first", "-H 'X-Forwarded-For: 6.6.6.6'");
    ASSERT_EQ(page.first, 200) << page.second;
    EXPECT_NE(page.second.find("Первая"), std::string::npos);
  }
  EXPECT_EQ(nginx.Curl("/favicon.svg").second, ReadFile(Source() + "/web/favicon.svg"));
  EXPECT_EQ(nginx.Curl("/healthz"), std::make_pair(200, std::string("ok")));
  EXPECT_EQ(nginx.Curl("/no/such/page").first, 404);

  // Each server logged its requests with the client's address, not the proxy's
  // nor the one the client made up.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (auto* p : {a.get(), &b}) {
    std::string log = p->Stdout();
    EXPECT_NE(log.find("127.0.0.2 - - ["), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /article/first HTTP/1.1\" 200 "), std::string::npos) << log;
    EXPECT_EQ(log.find("6.6.6.6"), std::string::npos) << log;
    EXPECT_EQ(log.find("favicon"), std::string::npos) << "static files are nginx's: " << log;
  }

  // An administration change through nginx reaches whichever server made it and
  // the other one within two seconds.
  auto edit = nginx.Curl("/admin/article/edit/1",
                         "-u admin:secret --data 'image=%2Fimg%2Fdemo-1.svg&url=first&text=t"
                         "&is_active=on&publish_time=2022-03-05&title=Правка'");
  ASSERT_EQ(edit.first, 302) << edit.second;
  auto changed = std::chrono::steady_clock::now();
  auto both_show = [&] {
    for (int i = 0; i < 2; ++i)
      if (nginx.Curl("/article/first").second.find("Правка") == std::string::npos) return false;
    return true;
  };
  bool shown = both_show();
  while (!shown && std::chrono::steady_clock::now() - changed < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = both_show();
  }
  EXPECT_TRUE(shown);

  // One server gone: readers are still served, by the other.
  a.reset();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(nginx.Curl("/article/first").first, 200);

  // Plain HTTP only sends readers to HTTPS.
  auto plain = Shell(
      "curl -s -o /dev/null -w '%{http_code} %{redirect_url}' -H 'Host: "
      "blog.example.org' http://127.0.0.1:" +
      nginx.http_port() + "/article/first");
  EXPECT_EQ(plain.second, "301 https://blog.example.org/article/first");
}

}  // namespace
