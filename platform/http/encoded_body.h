// EncodedBody: a response body made once and sent many times, with the forms a
// client may ask for and the validators of each.
//
// The body's own bytes carry a strong ETag of those bytes, and every form the time
// the body was made (or the one its maker names, a file's, say) as "Last-Modified". A body worth
// compressing (text, 1 KB or more) also has a gzip and a Brotli form, each with the ETag of its own
// bytes; a form is made the first time a request asks for it and kept for the body's life, and a
// form that is not smaller than the bytes is never sent. An EncodedBody is immutable once shared,
// apart from making those forms, which happens once per form whatever the number of threads asking.
// A form long enough is kept in a sealed memory file (sealed_bytes.h), from which the server sends
// it without copying.
#pragma once

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/http/ctx.h"
#include "platform/http/sealed_bytes.h"

namespace platform::http {

// Bodies shorter than this are sent as they are.
inline constexpr size_t kMinCompressSize = 1024;

// True for the content types compression pays for: HTML, CSS, JavaScript, SVG,
// JSON, XML and plain text.
bool IsCompressibleType(std::string_view content_type);

// The content codings a response may use, in the order a server prefers them.
enum class Coding { kBrotli, kGzip, kIdentity };

// The coding a request's Accept-Encoding header prefers among Brotli and gzip
// (a higher quality wins, Brotli on a tie, "*" counts for both, q=0 refuses),
// or kIdentity when it allows neither.
Coding PreferredCoding(std::string_view accept_encoding);

// True when an If-None-Match header names etag ("*" names every tag; weak tags
// compare by their opaque part).
bool NoneMatchHits(std::string_view if_none_match, std::string_view etag);

// Whether a request's copy with these validators is current for a body of etag
// last modified at modified: If-None-Match names etag, or, only when the request
// sends no If-None-Match, If-Modified-Since is a date at or after modified.
bool NotModified(std::string_view if_none_match, std::string_view if_modified_since,
                 std::string_view etag, std::time_t modified);

// Compresses a response's own body in place, for an answer made for one request
// (an administration page, say): with the coding the request prefers, when the
// body is 1 KB or more of a compressible "Content-Type", the status has a body,
// no "Content-Encoding" is set yet and the compressed form is smaller. Then sets
// "Content-Encoding"; "Vary: Accept-Encoding" is added whenever the body could
// have been compressed. A shared body is left alone.
void CompressOwnBody(Ctx& c);

// A strong entity tag of bytes: a quoted digest.
std::string StrongETag(std::string_view bytes);

class EncodedBody : public std::enable_shared_from_this<EncodedBody> {
 public:
  // compressible: whether the content type is worth compressing; a short body never is.
  // modified: when the bytes last changed; the present second when -1.
  static std::shared_ptr<const EncodedBody> Make(std::string bytes, std::string content_type,
                                                 bool compressible, std::time_t modified = -1);

  std::string_view bytes() const { return identity_.view(); }
  const std::string& etag() const { return identity_.etag; }
  const std::string& content_type() const { return content_type_; }
  bool compressible() const { return compressible_; }
  std::time_t modified() const { return modified_; }
  // modified() as an HTTP date.
  const std::string& last_modified() const { return last_modified_; }
  // The bytes and tag sent for a coding (the body's own when that form does not
  // pay); makes the form when it is not made yet.
  std::string_view BytesFor(Coding coding) const { return Form(coding).view(); }
  const std::string& ETagFor(Coding coding) const { return Form(coding).etag; }
  // Whether a request for that coding can be answered without compressing.
  bool Ready(Coding coding) const;

  // Answers c with this body: "Content-Type", "Last-Modified", the sent form's
  // "ETag" and "Content-Encoding", "Vary: Accept-Encoding" when the body has
  // forms, and status 304 without a body when the request's copy is current (see
  // NotModified; the caller's own headers, such as "Cache-Control", stay). The
  // bytes are not copied: the response keeps the body alive. On an I/O thread,
  // when the form the request wants is not made yet, gives c.Offload() having
  // answered nothing.
  Status Send(Ctx& c) const;

 private:
  struct Encoded {
    std::string bytes;  // empty once sealed
    std::unique_ptr<const SealedBytes> sealed;
    std::string etag;
    std::string_view view() const { return sealed ? sealed->view() : std::string_view(bytes); }
    // Moves the bytes into a sealed file when they are long enough.
    void Seal();
  };
  EncodedBody(std::string bytes, std::string content_type, bool compressible, std::time_t modified);
  const Encoded& Form(Coding coding) const;

  Encoded identity_;
  std::string content_type_;
  bool compressible_;
  std::time_t modified_;
  std::string last_modified_;
  // Per coding (Brotli, gzip): made once, then read by everyone.
  mutable std::once_flag once_[2];
  mutable std::atomic<bool> ready_[2] = {false, false};
  mutable Encoded forms_[2];
  mutable bool pays_[2] = {false, false};
};

}  // namespace platform::http
