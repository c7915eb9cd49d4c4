/*
 * Serves files below one root folder out of a cache in memory. Serve turns the request path into a
 * normalized relative path, and Find looks that up in cache_ or reads the disk through Load and
 * BodyFor. A cleaning thread drops entries once they reach keep_, so a changed file is noticed at
 * its next load. mu_ guards both maps and isn't held during disk reads; cleaner_mu_ guards only
 * stopping_.
 */
#include "platform/http/static_files.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/http/body_decoder.h"
#include "platform/http/mime.h"
#include "platform/http/text.h"

namespace platform::http {

namespace {
std::optional<std::string> RealPath(const std::string& p) {
  char buf[PATH_MAX];
  if (!realpath(p.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

// Whether a normalized path has a segment that begins with "." (".git", ".env"):
// such files are never served, whatever lies under the root.
bool HasDotSegment(std::string_view rel) {
  size_t i = 0;
  while (i < rel.size()) {
    if (rel[i] == '.') return true;
    size_t slash = rel.find('/', i);
    if (slash == std::string_view::npos) break;
    i = slash + 1;
  }
  return false;
}
}  // namespace

StaticFiles::StaticFiles(std::string prefix, std::string root, std::chrono::milliseconds keep,
                         std::chrono::milliseconds clean_every)
    : prefix_(std::move(prefix)), keep_(keep), clean_every_(clean_every) {
  // Links in the root are resolved here because Inside compares it with resolved file names; a
  // root that can't be resolved is kept as given.
  root_ = RealPath(root).value_or(root);
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  cleaner_ = std::thread([this] {
    std::unique_lock lock(cleaner_mu_);
    // wait_for returns false on a timeout, which runs a pass, and true once stopping_ is set,
    // which ends the thread.
    while (!cleaner_cv_.wait_for(lock, clean_every_, [&] { return stopping_; })) {
      lock.unlock();
      Clean();
      lock.lock();
    }
  });
}

StaticFiles::~StaticFiles() { StopCleaner(); }

void StaticFiles::StopCleaner() {
  {
    // Setting the flag under the lock keeps the notification from falling between the thread's
    // check of stopping_ and its wait.
    std::lock_guard lock(cleaner_mu_);
    stopping_ = true;
  }
  cleaner_cv_.notify_all();
  if (cleaner_.joinable()) cleaner_.join();
}

void StaticFiles::Clean() {
  auto now = std::chrono::steady_clock::now();
  std::unique_lock lock(mu_);
  // An entry can outlive keep_ by about one interval: with 10 s and 5 s, up to roughly 15 s.
  // Requests still sending an erased file hold their own shared_ptr.
  std::erase_if(cache_, [&](const auto& kv) { return now - kv.second->opened >= keep_; });
}

std::optional<std::string> StaticFiles::Normalize(std::string_view decoded) {
  if (decoded.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= decoded.size()) {
    size_t end = decoded.find_first_of("/\\", i);
    if (end == std::string_view::npos) end = decoded.size();
    std::string_view seg = decoded.substr(i, end - i);
    if (seg == "..") {
      // At the top there is nothing to pop, so extra ".." segments are dropped:
      // "/../../etc/passwd" gives "etc/passwd".
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = end + 1;
  }
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty()) out.push_back('/');
    out.append(p);
  }
  return out;
}

bool StaticFiles::Inside(const std::string& resolved) const {
  if (root_ == "/") return true;
  // The byte after the root must be a slash: with root "/srv/www", "/srv/www2/x" shares the prefix
  // but has '2' there.
  return resolved == root_ ||
         (resolved.size() > root_.size() && resolved.compare(0, root_.size(), root_) == 0 &&
          resolved[root_.size()] == '/');
}

std::shared_ptr<StaticFiles::File> StaticFiles::Load(const std::string& rel) const {
  std::string name = rel.empty() ? root_ : root_ + "/" + rel;
  auto resolved = RealPath(name);
  // Normalize works on text alone; a link below the root can still lead out of it, which shows
  // only after resolving.
  if (!resolved || !Inside(*resolved)) return nullptr;
  struct stat st;
  if (stat(resolved->c_str(), &st) != 0) return nullptr;
  if (S_ISDIR(st.st_mode)) {
    name += "/index.html";
    resolved = RealPath(name);
    if (!resolved || !Inside(*resolved) || stat(resolved->c_str(), &st) != 0) return nullptr;
  }
  if (!S_ISREG(st.st_mode)) return nullptr;
  std::ifstream in(*resolved, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file sets the fail bit on ss, not the bad bit on in, so it loads with empty content.
  if (in.bad()) return nullptr;
  auto f = std::make_shared<File>();
  f->content = std::move(ss).str();
  f->mtime = st.st_mtime;
  std::string_view type = ContentTypeForExtension(name);
  f->type = std::string(type.empty() ? SniffContentType(f->content) : type);
  f->opened = std::chrono::steady_clock::now();
  return f;
}

std::shared_ptr<const StaticFiles::File> StaticFiles::Find(const std::string& rel) {
  {
    std::shared_lock lock(mu_);
    auto it = cache_.find(rel);
    if (it != cache_.end()) return it->second;
  }
  auto f = Load(rel);
  if (!f) return nullptr;
  f->body = BodyFor(rel, *f);
  std::unique_lock lock(mu_);
  bodies_.insert_or_assign(rel, f->body);
  // Two threads may load the same file at once; try_emplace keeps the first entry and both return
  // it.
  return cache_.try_emplace(rel, std::move(f)).first->second;
}

std::shared_ptr<const EncodedBody> StaticFiles::BodyFor(const std::string& rel, File& f) {
  std::shared_ptr<const EncodedBody> earlier;
  {
    std::shared_lock lock(mu_);
    auto it = bodies_.find(rel);
    if (it != bodies_.end()) earlier = it->second;
  }
  // The comparison needs f.content intact, so it comes before the move below.
  if (earlier && earlier->bytes() == f.content && earlier->content_type() == f.type) return earlier;
  return EncodedBody::Make(std::move(f.content), f.type, IsCompressibleType(f.type), f.mtime);
}

namespace {
// Whether the query names a version of the file: a non-empty "v".
bool NamesVersion(std::string_view query) {
  for (const auto& [k, v] : ParseUrlEncoded(query))
    if (k == "v" && !v.empty()) return true;
  return false;
}
}  // namespace

Status StaticFiles::Serve(Ctx& c) {
  std::string_view path = c.Path();
  path.remove_prefix(std::min(path.size(), prefix_.size()));
  // Decoding comes first, so that "%2e%2e%2f" is resolved as "../"; false keeps '+' as a plus
  // sign.
  auto rel = Normalize(PercentDecode(path, false));
  if (!rel) {
    c.SetStatus(400);
    c.SetContentType("text/plain; charset=utf-8");
    c.SetBody("Bad request: the path contains a NUL byte.\n");
    return Ok();
  }
  auto file = HasDotSegment(*rel) ? nullptr : Find(*rel);
  if (!file) {
    c.SetStatus(200);
    c.Del("Content-Type");
    c.BodyBuffer().clear();
    return c.Next();
  }
  c.Set("Cache-Control",
        NamesVersion(c.Query()) ? "public, max-age=31536000, immutable" : "no-cache");
  c.SetStatus(200);
  return file->body->Send(c);
}

}  // namespace platform::http
