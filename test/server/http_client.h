// A small blocking HTTP/1.1 client for tests: one request per connection.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string raw;
  // The first header of that name (compared without letter case), "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Sends the request to 127.0.0.1:port with "Host" and "Connection: close" and
// reads the whole answer. status 0 when nothing came back.
HttpResponse Send(int port, const HttpRequest& request);
// Sends bytes as they are (a head cut short, say) and reads until the server
// closes; status 0 when nothing that reads as an answer came back.
HttpResponse SendRaw(int port, const std::string& bytes);
HttpResponse Get(int port, const std::string& target,
                 std::vector<std::pair<std::string, std::string>> headers = {});
// A urlencoded form POST.
HttpResponse PostForm(int port, const std::string& target, const std::string& form,
                      std::vector<std::pair<std::string, std::string>> headers = {});
// "Authorization: Basic ..." for the given credentials.
std::pair<std::string, std::string> BasicAuth(const std::string& user, const std::string& password);
// Percent-encodes a text for a form or a query.
std::string UrlEncode(const std::string& s);

}  // namespace testsupport
