/*
 * Chooses between gzip, Brotli and plain bytes for a response body, and decides when a client's
 * copy is still current. CompressOwnBody packs the body of a single response in place, while an
 * EncodedBody keeps its bytes and makes its compressed forms on demand. For the latter, Send
 * settles the coding, asks Ready whether this thread may go on, gets the bytes from Form, and
 * compares the validators last. That order matters, because the ETag belongs to the form that
 * would be sent, not to the body as a whole.
 */
#include "platform/http/encoded_body.h"

#include <openssl/evp.h>

#include "platform/compress/compress.h"
#include "platform/http/http_date.h"
#include "platform/http/middleware.h"
#include "platform/http/text.h"

namespace platform::http {

namespace {

// Indexed by the numeric value of Coding, so the order has to follow the enum. kIdentity has no
// entry and must not be used as an index.
constexpr std::string_view kCodingNames[] = {"br", "gzip"};

// A quality value in thousandths: "0", "0.5", "1", "1.000" (a digit, then a dot and at
// most three digits), the same in every locale and without a copy. A value past 1 ("1.5")
// counts as 1, as it did when read as a number; anything else ("inf", "1e-3", "-1", ".5",
// "0.1234") is no value at all, -1.
int QualityValue(std::string_view v) {
  if (v.empty() || (v[0] != '0' && v[0] != '1')) return -1;
  int thousandths = v[0] == '1' ? 1000 : 0;
  if (v.size() == 1) return thousandths;
  if (v[1] != '.' || v.size() > 5) return -1;
  // The first decimal is worth 100, the second 10 and the third 1, so "0.25" gives 200 + 50 = 250.
  int scale = 100, fraction = 0;
  for (char c : v.substr(2)) {
    if (!ascii::IsDigit(c)) return -1;
    fraction += (c - '0') * scale;
    scale /= 10;
  }
  return thousandths == 1000 ? 1000 : fraction;
}

// The quality of one Accept-Encoding entry's parameters ("q=0.5") in thousandths; 1000
// without one, 0 for one that cannot be read.
int Quality(std::string_view params) {
  // Parameters other than q are stepped over and the first q decides: "level=1;q=0.5;q=1" gives
  // 500.
  while (!params.empty()) {
    size_t semi = params.find(';');
    std::string_view p = TrimBlanks(params.substr(0, semi));
    if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
      int q = QualityValue(TrimBlanks(p.substr(2)));
      return q < 0 ? 0 : q;
    }
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  return 1000;
}

}  // namespace

bool IsCompressibleType(std::string_view content_type) {
  std::string_view type = TrimBlanks(content_type.substr(0, content_type.find(';')));
  auto is = [&](std::string_view t) { return ascii::EqualsIgnoreCase(type, t); };
  // The size test demands a subtype, so a bare "text/" does not pass.
  if (type.size() > 5 && ascii::EqualsIgnoreCase(type.substr(0, 5), "text/")) return true;
  return is("application/javascript") || is("application/json") || is("application/xml") ||
         is("image/svg+xml") || is("application/rss+xml") || is("application/atom+xml") ||
         is("application/manifest+json");
}

Coding PreferredCoding(std::string_view accept) {
  // Slot 0 is Brotli and slot 1 is gzip.
  int q[2] = {-1, -1};  // -1: not named
  int any = -1;
  AnyListEntry(accept, [&](std::string_view item) {
    size_t semi = item.find(';');
    std::string_view name = TrimBlanks(item.substr(0, semi));
    int quality = semi == std::string_view::npos ? 1000 : Quality(item.substr(semi + 1));
    if (ascii::EqualsIgnoreCase(name, "br")) q[0] = quality;
    if (ascii::EqualsIgnoreCase(name, "gzip") || ascii::EqualsIgnoreCase(name, "x-gzip"))
      q[1] = quality;
    if (name == "*") any = quality;
    return false;  // every entry counts
  });
  // A coding without an entry of its own takes the quality of "*", or stays at -1 without one. For
  // "*, br;q=0" Brotli keeps its 0 and gzip gets 1000, so gzip is chosen.
  for (int& v : q)
    if (v < 0) v = any;
  if (q[0] <= 0 && q[1] <= 0) return Coding::kIdentity;
  return q[0] >= q[1] ? Coding::kBrotli : Coding::kGzip;
}

bool NoneMatchHits(std::string_view header, std::string_view etag) {
  return AnyListEntry(header, [etag](std::string_view tag) {
    if (tag == "*") return true;
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    return tag == etag;
  });
}

bool NotModified(std::string_view if_none_match, std::string_view if_modified_since,
                 std::string_view etag, std::time_t modified) {
  if (!if_none_match.empty()) return NoneMatchHits(if_none_match, etag);
  if (if_modified_since.empty()) return false;
  auto since = ParseHttpDate(if_modified_since);
  // A date that cannot be parsed counts as no condition, so the body is sent in full.
  return since && modified <= *since;
}

void CompressOwnBody(Ctx& c) {
  const int code = c.StatusCode();
  if (c.SharedBodyOwner() || code < 200 || code == 204 || code == 304) return;
  const std::string& body = c.ResponseBody();
  if (body.size() < kMinCompressSize || !IsCompressibleType(c.ResponseHeader("Content-Type")) ||
      !c.ResponseHeader("Content-Encoding").empty()) {
    return;
  }
  // Added before the coding is known: even when this request gets the plain bytes, another may
  // not, and a cache has to keep the two apart.
  AddVary(c, "Accept-Encoding");
  Coding coding = PreferredCoding(c.Get("Accept-Encoding"));
  if (coding == Coding::kIdentity) return;
  std::string packed = coding == Coding::kBrotli ? compress::Brotli(body) : compress::Gzip(body);
  if (packed.empty() || packed.size() >= body.size()) return;
  c.SetBody(std::move(packed));
  c.Set("Content-Encoding", kCodingNames[static_cast<int>(coding)]);
}

// Takes the first 10 bytes of the SHA-256 digest as 20 hex digits, 22 characters with the quotes.
// Equal bytes give equal tags, also after a restart.
std::string StrongETag(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag = "\"";
  for (unsigned int i = 0; i < 10 && i < n; ++i) {
    tag.push_back(kHex[digest[i] >> 4]);
    tag.push_back(kHex[digest[i] & 15]);
  }
  tag.push_back('"');
  return tag;
}

void EncodedBody::Encoded::Seal() {
  sealed = SealedBytes::Make(bytes);
  // Without a sealed file the string keeps the bytes and view() reads them there. Swapping with a
  // temporary frees the memory, which clear() need not do.
  if (sealed) std::string().swap(bytes);
}

// The size is read in the initializer list and the tag is computed before bytes is moved away.
// last_modified_ is built from modified_, so modified_ must stay declared ahead of it.
EncodedBody::EncodedBody(std::string bytes, std::string content_type, bool compressible,
                         std::time_t modified)
    : content_type_(std::move(content_type)),
      compressible_(compressible && bytes.size() >= kMinCompressSize),
      modified_(modified < 0 ? std::time(nullptr) : modified),
      last_modified_(FormatHttpDate(modified_)) {
  identity_.etag = StrongETag(bytes);
  identity_.bytes = std::move(bytes);
  identity_.Seal();
}

std::shared_ptr<const EncodedBody> EncodedBody::Make(std::string bytes, std::string content_type,
                                                     bool compressible, std::time_t modified) {
  // The constructor is private, so make_shared cannot reach it. Send needs the object to be owned
  // by a shared_ptr.
  return std::shared_ptr<const EncodedBody>(
      new EncodedBody(std::move(bytes), std::move(content_type), compressible, modified));
}

bool EncodedBody::Ready(Coding coding) const {
  if (coding == Coding::kIdentity || !compressible_) return true;
  // Pairs with the release store in Form: whoever reads true also sees the finished form.
  return ready_[static_cast<int>(coding)].load(std::memory_order_acquire);
}

const EncodedBody::Encoded& EncodedBody::Form(Coding coding) const {
  if (coding == Coding::kIdentity || !compressible_) return identity_;
  int i = static_cast<int>(coding);
  // Threads asking for the same form wait here until the first has made it. If the work throws,
  // the flag stays unset and the next caller tries again.
  std::call_once(once_[i], [&] {
    std::string_view identity = identity_.view();
    forms_[i].bytes =
        coding == Coding::kBrotli ? compress::Brotli(identity) : compress::Gzip(identity);
    pays_[i] = !forms_[i].bytes.empty() && forms_[i].bytes.size() < identity.size();
    if (pays_[i]) {
      forms_[i].etag = StrongETag(forms_[i].bytes);
      forms_[i].Seal();
    } else {
      forms_[i] = {};
    }
    // Set even when the form does not pay, since the question is whether any compressing is left
    // to do.
    ready_[i].store(true, std::memory_order_release);
  });
  return pays_[i] ? forms_[i] : identity_;
}

Status EncodedBody::Send(Ctx& c) const {
  Coding coding = compressible_ ? PreferredCoding(c.Get("Accept-Encoding")) : Coding::kIdentity;
  if (!Ready(coding) && !c.MayBlock()) return c.Offload();
  const Encoded& form = Form(coding);
  c.SetContentType(content_type_);
  c.Set("Last-Modified", last_modified_);
  c.Set("ETag", form.etag);
  if (compressible_) c.Append("Vary", "Accept-Encoding");
  // Compared by address, because Form falls back to identity_ when compressing does not pay, and
  // the header must then be left out although a coding was preferred.
  if (&form != &identity_) c.Set("Content-Encoding", kCodingNames[static_cast<int>(coding)]);
  if (NotModified(c.Get("If-None-Match"), c.Get("If-Modified-Since"), form.etag, modified_)) {
    c.SetStatus(304);
    // Drops whatever an earlier handler may have written; the headers set above stay on the 304.
    c.BodyBuffer().clear();
    return Ok();
  }
  c.SetSharedBody(shared_from_this(), form.view(), form.sealed ? form.sealed->fd() : -1);
  return Ok();
}

}  // namespace platform::http
