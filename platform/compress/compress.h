// Compressed forms of response bodies: gzip (zlib) and Brotli, and their decoders.
//
// The encoders are meant to run once per body (a cached page, a static file), while
// the first client that asks for that form waits: gzip at zlib's best level, which
// costs little more than its default, and Brotli at a middle quality, within about a
// tenth of its best size at a thirtieth of the time. The decoders are for clients
// and tests. None of them keeps state between calls, so all may run on any thread
// at once.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform::compress {

// A single gzip member holding in, compressed at zlib's best level.
std::string Gzip(std::string_view in);
// in as a Brotli stream, tuned for text.
std::string Brotli(std::string_view in);

// The bytes a gzip member (or several, one after another) holds; an error for
// data that is not gzip, is cut short or inflates past max_size.
Result<std::string> Gunzip(std::string_view in, size_t max_size = 64u << 20);
// The bytes a Brotli stream holds; an error as for Gunzip.
Result<std::string> Unbrotli(std::string_view in, size_t max_size = 64u << 20);

}  // namespace platform::compress
