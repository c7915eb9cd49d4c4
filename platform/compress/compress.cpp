/*
 * Turns whole in-memory bodies into gzip or Brotli and back, with a codec state set up and torn
 * down inside each call. The encoders report failure as an empty string, which no valid stream can
 * be, while the decoders return an Error. Both decoders unpack through a 16 KB stack buffer and
 * test max_size after each piece, so memory use passes the limit by little before they give up.
 */
#include "platform/compress/compress.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <zlib.h>

#include <climits>
#include <cstdint>

namespace platform::compress {

namespace {
// zlib counts in unsigned int: feed it at most this much at a time.
constexpr size_t kZlibChunk = UINT_MAX / 2;
constexpr int kGzipWindow = 15 + 16;  // 2^15 bytes, with the gzip wrapper
// Quality 11 takes some 13 ms for a 10 KB page and saves a tenth; 5 takes 0.4 ms.
constexpr int kBrotliQuality = 5;
}  // namespace

std::string Gzip(std::string_view in) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {};
  }
  std::string out(deflateBound(&zs, static_cast<uLong>(in.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  size_t left = in.size();
  int rc = Z_OK;
  while (rc == Z_OK) {
    size_t chunk = std::min(left, kZlibChunk);
    zs.avail_in = static_cast<uInt>(chunk);
    left -= chunk;
    // When the last chunk is handed over, left is already 0, so Z_FINISH goes with it. Empty input
    // finishes on the first pass and still yields a header and trailer. Z_STREAM_END then ends the
    // loop.
    rc = deflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (zs.avail_out == 0 && rc == Z_OK) {
      size_t used = out.size();
      out.resize(used * 2);
      zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      zs.avail_out = static_cast<uInt>(out.size() - used);
    }
  }
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END ? out : std::string();
}

std::string Brotli(std::string_view in) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size());
  // The bound function returns 0 when its result would not fit in size_t.
  if (size == 0) size = in.size() + 1024;
  std::string out(size, '\0');
  // size goes in as the room in out and comes back as the length written, which the resize below
  // relies on.
  if (!BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return {};
  }
  out.resize(size);
  return out;
}

// Each turn of the outer loop decodes one gzip member with a new zlib state and appends to the
// same out, so max_size limits the sum over all members. Empty input skips the loop and gives an
// empty string.
Result<std::string> Gunzip(std::string_view in, size_t max_size) {
  std::string out;
  while (!in.empty()) {
    z_stream zs{};
    if (inflateInit2(&zs, kGzipWindow) != Z_OK) return Error("gunzip: cannot start");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(std::min(in.size(), kZlibChunk));
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      rc = inflate(&zs, Z_NO_FLUSH);
      out.append(buf, sizeof buf - zs.avail_out);
      // Overwrites even Z_STREAM_END, so a stream that ends past the limit is refused too.
      if (out.size() > max_size) rc = Z_BUF_ERROR;
      // Input used up with room left in buf means the stream was cut short. With buf full, more
      // output may still be pending, so the loop goes round again.
      if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) rc = Z_BUF_ERROR;
    }
    size_t used = zs.total_in;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return Error("gunzip: not a whole gzip stream");
    // What follows the member must itself be a member; stray bytes fail as a bad header on the
    // next turn.
    in.remove_prefix(used);
  }
  return out;
}

Result<std::string> Unbrotli(std::string_view in, size_t max_size) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (st == nullptr) return Error("unbrotli: cannot start");
  std::string out;
  size_t avail_in = in.size();
  auto next_in = reinterpret_cast<const uint8_t*>(in.data());
  BrotliDecoderResult rc = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() <= max_size) {
    uint8_t buf[16384];
    size_t avail_out = sizeof buf;
    uint8_t* next_out = buf;
    rc = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
  }
  BrotliDecoderDestroyInstance(st);
  // Asking for more input means a truncated stream, and leftover input means bytes after its end.
  // Unlike Gunzip, this accepts exactly one stream and refuses empty input.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0 || out.size() > max_size)
    return Error("unbrotli: not a whole Brotli stream");
  return out;
}

}  // namespace platform::compress
