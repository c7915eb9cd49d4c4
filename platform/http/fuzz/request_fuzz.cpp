// libFuzzer target: raw bytes through the request parser, the chain and the
// body decoders.
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http/body_decoder.h"
#include "platform/http/exchange.h"
#include "platform/http/middleware.h"
#include "platform/http/router.h"
#include "platform/http/static_files.h"

namespace {

namespace bhttp = boost::beast::http;
using namespace platform::http;

// A router over a chain of its own, laid out like a small site.
class FuzzRouter : public Router {
 public:
  // The routes cover a fixed path, a parameter, a typed parameter behind basic auth, a decoded
  // body and static files, so that inputs can reach different parts of the chain.
  FuzzRouter() : Router(std::make_shared<detail::Chain>(), "") {
    Get("/", [](Ctx& c) { return c.SetBody("home"), platform::Ok(); });
    Get("/tag/:tag",
        [](Ctx& c) { return c.SetBody(std::string(c.Params("tag"))), platform::Ok(); });
    Group("/admin", BasicAuth("user", "pass")).All("/edit/:id<int>", [](Ctx& c) {
      return c.SetBody(c.FormValue("x")), platform::Ok();
    });
    Post("/form", [](Ctx& c) -> platform::Status {
      auto d = DecodeBody(c.Get("Content-Type"), c.Body());
      // A decoding failure is returned as the handler's error, so malformed bodies exercise the
      // error path too.
      return d.ok() ? platform::Ok() : platform::Status(d.error());
    });
    Use("/", [files = std::make_shared<StaticFiles>("", "/nonexistent-korvanta-web")](Ctx& c) {
      return files->Serve(c);
    });
    Use(Cors());
    Use(Recover());
  }
  const detail::Chain& chain_ref() const { return chain(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Router and state are built on the first input and never freed, so later inputs pay only for
  // their own request. The state points into the router's chain, so the router must come first and
  // outlive it.
  static FuzzRouter* router = new FuzzRouter();
  static detail::ServerState* state = [] {
    auto* s = new detail::ServerState();
    s->chain = &router->chain_ref();
    return s;
  }();
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // The decoders: the first line is the content type, the rest the body.
  size_t nl = input.find('\n');
  // The decoders get the raw input whether or not it is a valid request: "text/plain\nabc" gives
  // type "text/plain" and body "abc".
  if (nl != std::string_view::npos) {
    auto d = DecodeBody(input.substr(0, nl), input.substr(nl + 1));
    (void)d;
  }

  bhttp::request_parser<bhttp::string_body> parser;
  parser.header_limit(4096);
  parser.body_limit(1 << 20);
  // Without eager, put would return after the header, and a request with a body would not be done
  // after this single call.
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(data, size), ec);
  if (ec || !parser.is_done()) return 0;
  const auto& msg = parser.get();
  detail::Request req;
  req.method = msg.method_string();
  req.target = msg.target();
  // Versions are folded into two: 11 and above become 11, anything lower becomes 10.
  req.version = msg.version() >= 11 ? 11 : 10;
  for (const auto& f : msg) req.headers.emplace_back(f.name_string(), f.value());
  req.body = msg.body();
  detail::Answer out;
  detail::Serve(*state, req, out);
  return 0;
}
