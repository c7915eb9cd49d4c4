// Sends one mail over SMTP: STARTTLS when offered, an optional authentication
// mechanism, then the envelope and the message.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/smtp/auth.h"

namespace platform::smtp {

// How long the client waits for the connection and for each reply of the server.
inline constexpr std::chrono::milliseconds kTimeout = std::chrono::seconds(30);

// Connects to addr ("host:port", an IPv6 host in brackets), says EHLO (HELO when EHLO is
// refused), switches to TLS when the server offers STARTTLS (the certificate is checked
// against the host name with the default trust store), authenticates with auth when it is
// given, and sends msg from `from` to every address of `to`. Bare line feeds in msg are sent
// as CR LF and lines beginning with "." are dot-stuffed. Every refusal of the server ends the
// send with its code and text as the error; so does any I/O failure and a wait longer than
// `timeout`.
Status SendMail(std::string_view addr, Auth* auth, std::string_view from,
                std::span<const std::string> to, std::string_view msg,
                std::chrono::milliseconds timeout = kTimeout);

}  // namespace platform::smtp
