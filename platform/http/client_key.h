// The key by which limits count a client: its numeric address, an IPv6 address by
// its /64 (the block one subscriber is given, so rotating through it is one client).
#pragma once

#include <string>
#include <string_view>

namespace platform::http {

// "192.0.2.7" stays as it is; "2001:db8:1:2:aa::5" gives "2001:db8:1:2::/64"; an
// IPv4-mapped IPv6 address gives its IPv4 address. Anything that is no numeric
// address (a test's name, "") is its own key.
std::string ClientKey(std::string_view address);

}  // namespace platform::http
