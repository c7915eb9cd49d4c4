/*
 * Turns a server list into Host values, and a Host back into text for messages. ParseHosts checks
 * the default port, then cuts the list at each comma and hands every piece to ParseEntry, which
 * splits name from port. Both send port text through ParsePort, so one range and one error wording
 * apply. The first bad entry ends the parse without a partial list.
 */
#include "platform/sql/hosts.h"

#include "platform/core/parse_int.h"

namespace platform::sql {
namespace {

// One entry: "[address]", "[address]:port", "host:port", or a host alone.
Result<Host> ParseEntry(std::string_view entry, unsigned default_port) {
  std::string_view name = entry, port;
  bool has_port = false;
  // front() needs a non-empty entry, which ParseHosts ensures before the call.
  if (entry.front() == '[') {
    size_t close = entry.find(']');
    if (close == std::string_view::npos)
      return Error("sql: no \"]\" in host \"" + std::string(entry) + "\"");
    // For "[::1]:3310", close is 4: name becomes "::1" and rest ":3310".
    name = entry.substr(1, close - 1);
    std::string_view rest = entry.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':')
        return Error("sql: text after \"]\" in host \"" + std::string(entry) + "\"");
      port = rest.substr(1);
      has_port = true;
    }
  } else if (size_t colon = entry.find(':'); colon != std::string_view::npos &&
                                             entry.find(':', colon + 1) == std::string_view::npos) {
    name = entry.substr(0, colon);
    port = entry.substr(colon + 1);
    has_port = true;
  }
  if (name.empty()) return Error("sql: no host name in \"" + std::string(entry) + "\"");
  Host h{std::string(name), default_port};
  // The flag decides, not an empty port: "db1:" must fail in ParsePort instead of taking the
  // default.
  if (has_port) {
    PLATFORM_ASSIGN_OR_RETURN(auto p, ParsePort(port));
    h.port = p;
  }
  return h;
}

}  // namespace

std::string Host::Text() const {
  bool v6 = name.find(':') != std::string::npos;
  return (v6 ? "[" + name + "]" : name) + ":" + std::to_string(port);
}

Result<unsigned> ParsePort(std::string_view text) {
  auto port = ParseUnsigned(text, 65535);
  if (!port.ok()) return Error("sql: invalid port \"" + std::string(text) + "\"");
  return static_cast<unsigned>(*port);
}

Result<std::vector<Host>> ParseHosts(std::string_view list, std::string_view default_port) {
  PLATFORM_ASSIGN_OR_RETURN(auto port, ParsePort(default_port));
  if (list.empty()) return std::vector<Host>{Host{"", port}};
  std::vector<Host> hosts;
  for (;;) {
    size_t comma = list.find(',');
    std::string_view entry = list.substr(0, comma);
    if (entry.empty()) return Error("sql: an empty entry in the host list");
    PLATFORM_ASSIGN_OR_RETURN(auto h, ParseEntry(entry, port));
    hosts.push_back(std::move(h));
    if (comma == std::string_view::npos) break;
    // After "db1," this leaves an empty list, which the next round rejects as an empty entry.
    list.remove_prefix(comma + 1);
  }
  return hosts;
}

}  // namespace platform::sql
