// Serving files of one folder, with a short-lived in-memory cache.
//
// A file is answered with "Last-Modified" and a strong "ETag", and compressed
// (gzip or Brotli) when it is text and the request allows it; the compressed
// forms are made once per version of the file's bytes, not once per reload.
// A request that names a version (a non-empty "v" in the query, as the links to
// static files carry) may keep the answer for a year ("Cache-Control: public,
// max-age=31536000, immutable"); any other must revalidate ("no-cache").
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/http/ctx.h"
#include "platform/http/encoded_body.h"

namespace platform::http {

class StaticFiles {
 public:
  // prefix: the matching form of the URL prefix the files are served under.
  // Starts the cache's cleaning pass (every 5 seconds) on a thread of its own.
  StaticFiles(std::string prefix, std::string root,
              std::chrono::milliseconds keep = std::chrono::seconds(10),
              std::chrono::milliseconds clean_every = std::chrono::seconds(5));
  ~StaticFiles();
  StaticFiles(const StaticFiles&) = delete;
  StaticFiles& operator=(const StaticFiles&) = delete;

  // The chain entry: answers with the file the path names, or clears what it
  // wrote and hands on when there is none. A path with a segment that begins
  // with "." (/.git/config, /img/.x) names no file.
  Status Serve(Ctx& c);
  void StopCleaner();

  // The path below the root that a request path names ("." and ".." resolved,
  // repeated slashes and backslashes joined); nullopt when it holds a NUL byte.
  static std::optional<std::string> Normalize(std::string_view decoded);

 private:
  struct File {
    std::string content;  // moved into body once the file is cached
    std::shared_ptr<const EncodedBody> body;
    std::time_t mtime = 0;
    std::string type;
    std::chrono::steady_clock::time_point opened;
  };
  std::shared_ptr<const File> Find(const std::string& rel);
  std::shared_ptr<File> Load(const std::string& rel) const;
  // The body for a freshly read file: the earlier one when its bytes and type are
  // the same (so its compressed forms are kept), else a new one.
  std::shared_ptr<const EncodedBody> BodyFor(const std::string& rel, File& f);
  bool Inside(const std::string& resolved) const;
  void Clean();

  const std::string prefix_;
  std::string root_;  // resolved
  const std::chrono::milliseconds keep_;
  const std::chrono::milliseconds clean_every_;
  std::shared_mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<const File>> cache_;
  // The last body of every file served, kept across reloads (guarded by mu_).
  std::unordered_map<std::string, std::shared_ptr<const EncodedBody>> bodies_;
  std::mutex cleaner_mu_;
  std::condition_variable cleaner_cv_;
  bool stopping_ = false;
  std::thread cleaner_;
};

}  // namespace platform::http
