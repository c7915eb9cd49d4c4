// The database servers a pool may use, from one text: a single server as
// before ("db.example", with the port given apart), or several, comma
// separated, each "host" or "host:port" ("db1:3306,db2:3307,db3"). A host
// without a port takes the default one. An IPv6 address takes brackets when
// it has a port ("[::1]:3306"); without brackets, a host with more than one
// colon is an address without a port. Names are used exactly as given, blanks
// included (the client then reports the unknown host).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace platform::sql {

struct Host {
  std::string name;   // as given to the client: a name or an address, without brackets
  unsigned port = 0;  // 0-65535; 0 lets the client take its own default

  // "name:port", "[address]:port" for an IPv6 address: how errors and
  // health reports name the server.
  std::string Text() const;
  bool operator==(const Host&) const = default;
};

// A port in decimal digits only, 0-65535; the error quotes it.
Result<unsigned> ParsePort(std::string_view text);

// The servers of `list` in their order; an empty list is the one server with
// an empty name (the client's own default host). Errors: an empty entry
// between commas, a bad port (the entry's or the default, which is checked
// even when every entry has its own), unbalanced brackets.
Result<std::vector<Host>> ParseHosts(std::string_view list, std::string_view default_port);

}  // namespace platform::sql
