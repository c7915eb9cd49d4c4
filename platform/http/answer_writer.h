// Sending an answer on a non-blocking socket without waiting. The head and a body
// held in memory leave in one gathered write; a body held in a file (Answer::file)
// leaves with sendfile, straight from the file's pages, after the head, which is
// marked MSG_MORE so that the two still leave in one segment. An answer found whole in
// a file of its own (Answer::whole) leaves in one sendfile from it.
#pragma once

#include <cstddef>

#include "platform/http/exchange.h"

namespace platform::http::detail {

// Sends what the socket takes now of answer, past the written bytes already sent
// (head first, then body), and moves written on. Gives 0 once everything is sent,
// EAGAIN when the socket takes no more for now, else the errno of the failure
// (EPIPE or ECONNRESET for a peer that has gone). Never raises SIGPIPE for a body
// in memory; for a file see sealed_bytes.h.
int WriteSome(int socket, const Answer& answer, size_t& written);

}  // namespace platform::http::detail
