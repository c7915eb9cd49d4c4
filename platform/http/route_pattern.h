// A route pattern compiled once at registration: literal segments in lower
// case, ":name" parameters and ":name<int>" integer parameters.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

class RoutePattern {
 public:
  explicit RoutePattern(std::string_view pattern);

  // Matches the request path. match_path is the path's matching form (lower
  // case, no trailing slashes) and path the path as sent; on success the
  // parameters (name, segment as sent) are appended to params.
  bool Match(std::string_view match_path, std::string_view path,
             std::vector<std::pair<std::string_view, std::string_view>>* params) const;

  const std::string& text() const { return text_; }

 private:
  struct Segment {
    enum class Kind { kLiteral, kParam, kIntParam } kind;
    std::string text;  // the literal, or the parameter's name
  };
  std::string text_;
  std::vector<Segment> segments_;
};

// True when s is a decimal integer with an optional sign that fits in int64
// (ParseInt's rule, as for the ids of form fields).
bool IsInt64(std::string_view s);

}  // namespace platform::http
