// Serves GET / with a fixed 10 KB HTML body on 127.0.0.1:<port> until killed.
// With ACCESS_LOG=1 in the environment, every request is logged to /dev/null.
#include <fcntl.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/http/access_log.h"
#include "platform/http/http.h"

int main(int argc, char** argv) {
  const std::string port = argc > 1 ? argv[1] : "8089";
  std::string page = "<!DOCTYPE html><html><head><title>bench</title></head><body>\n";
  while (page.size() < 10 * 1024 - 16) page += "<p>Lorem ipsum dolor sit amet, consectetur.</p>\n";
  page.resize(10 * 1024 - 15);
  page += "</body></html>\n";

  platform::http::Config cfg;
  cfg.disable_startup_message = true;
  if (const char* log = std::getenv("ACCESS_LOG"); log && std::string(log) == "1")
    cfg.access_log = std::make_shared<platform::http::AccessLog>(::open("/dev/null", O_WRONLY));
  platform::http::Server server(std::move(cfg));
  // A fixed page never blocks, so it is answered on the I/O threads.
  server.Get(
      "/",
      [&page](platform::http::Ctx& c) {
        c.SetContentType("text/html; charset=utf-8");
        c.BodyBuffer().assign(page);
        return platform::Ok();
      },
      platform::http::Dispatch::kInline);
  if (argc > 2) {  // write the page for the reference server
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) return 1;
    std::fwrite(page.data(), 1, page.size(), f);
    std::fclose(f);
    return 0;
  }
  platform::Status st = server.Listen("127.0.0.1:" + port);
  if (!st.ok()) {
    std::cerr << st.error().text() << "\n";
    return 1;
  }
  return 0;
}
