/*
 * Compiles a route pattern into a list of segments and matches request paths against it. Both
 * steps walk two strings in parallel: the matching form, used for literals, and the text as
 * written, used for parameter names and values. The two must split into the same segments, as the
 * walk pairs them by position.
 */
#include "platform/http/route_pattern.h"

#include <cstdint>

#include "platform/core/ascii.h"
#include "platform/core/parse_int.h"
#include "platform/http/text.h"

namespace platform::http {

namespace {
// The next segment of a path that starts with '/', or false at the end.
bool NextSegment(std::string_view& rest, std::string_view& seg) {
  // For "/a/b" this gives "a" and leaves "/b"; the remainder keeps its slash, so doubled slashes
  // yield an empty segment.
  if (rest.empty()) return false;
  rest.remove_prefix(1);  // the '/'
  size_t slash = rest.find('/');
  seg = rest.substr(0, slash);
  rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  return true;
}
}  // namespace

bool IsInt64(std::string_view s) { return platform::ParseInt(s).ok(); }

RoutePattern::RoutePattern(std::string_view pattern) : text_(pattern) {
  std::string form = MatchForm(pattern);
  if (!form.empty() && form.front() != '/') form.insert(form.begin(), '/');
  // Parameter names keep the letter case they were registered with.
  std::string original(pattern);
  while (!original.empty() && original.back() == '/') original.pop_back();
  // Both strings need the leading slash, as NextSegment drops the first character unseen.
  if (!original.empty() && original.front() != '/') original.insert(original.begin(), '/');
  std::string_view rest = form, orig = original, seg, oseg;
  while (NextSegment(rest, seg) && NextSegment(orig, oseg)) {
    if (!oseg.empty() && oseg.front() == ':') {
      std::string_view name = oseg.substr(1);
      // ":id<int>" has the name "id<int>", 7 characters, and is stored as "id". The test for more
      // than 5 means a bare ":<int>" becomes an ordinary parameter named "<int>".
      if (name.size() > 5 && ascii::EqualsIgnoreCase(name.substr(name.size() - 5), "<int>")) {
        segments_.push_back(
            {Segment::Kind::kIntParam, std::string(name.substr(0, name.size() - 5))});
      } else {
        segments_.push_back({Segment::Kind::kParam, std::string(name)});
      }
    } else {
      segments_.push_back({Segment::Kind::kLiteral, std::string(seg)});
    }
  }
}

bool RoutePattern::Match(std::string_view match_path, std::string_view path,
                         std::vector<std::pair<std::string_view, std::string_view>>* params) const {
  // The caller's vector may already hold entries, so a failed match shrinks it back to this size
  // rather than clearing it.
  const size_t first_param = params ? params->size() : 0;
  std::string_view rest = match_path, orig = path, seg, oseg;
  for (const Segment& s : segments_) {
    if (!NextSegment(rest, seg) || !NextSegment(orig, oseg)) {
      if (params) params->resize(first_param);
      return false;
    }
    bool ok = true;
    switch (s.kind) {
      case Segment::Kind::kLiteral:
        ok = seg == s.text;
        break;
      case Segment::Kind::kParam:
        // An empty segment inside a path, as in "/tag//x", does not satisfy a parameter.
        ok = !oseg.empty();
        break;
      case Segment::Kind::kIntParam:
        ok = IsInt64(oseg);
        break;
    }
    if (!ok) {
      if (params) params->resize(first_param);
      return false;
    }
    // Both halves are views, the name into this pattern and the value into path, so the pairs must
    // not outlive either.
    if (s.kind != Segment::Kind::kLiteral && params) params->emplace_back(s.text, oseg);
  }
  // Only the matching form is checked for leftovers: "/admin//" still matches "/admin", since its
  // trailing slashes are gone from that form.
  if (!rest.empty()) {
    if (params) params->resize(first_param);
    return false;
  }
  return true;
}

}  // namespace platform::http
