/*
 * Writes files by way of a temporary name and a rename, and makes hexadecimal names from random
 * bytes or from a content hash. WriteFileAtomically takes its temporary name from RandomHexName,
 * then writes, flushes, closes and renames in that order. The first step that fails is remembered
 * and reported after the temporary file is removed.
 */
#include "platform/fs/atomic_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::fs {

namespace {

// The error number is passed in because later calls such as close and unlink may overwrite errno.
Error SystemError(std::string_view step, const std::string& path, int err) {
  return Error(std::string(step) + " " + path + ": " + std::strerror(err));
}

// Writes every byte to fd, going on after short writes and signals.
bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

namespace {

std::string Hex(const unsigned char* raw, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kHex[raw[i] >> 4]);
    out.push_back(kHex[raw[i] & 15]);
  }
  return out;
}

}  // namespace

std::string ContentHexName(std::string_view content, size_t bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(content.data(), content.size(), digest, &n, EVP_sha256(), nullptr);
  // The digest has 32 bytes; the cap keeps a larger request from reading past them.
  return Hex(digest, std::min<size_t>(bytes, n));
}

std::string RandomHexName(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  size_t got = 0;
  while (got < bytes) {
    ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // the kernel's random source cannot fail once seeded
    got += static_cast<size_t>(n);
  }
  return Hex(raw.data(), raw.size());
}

Status WriteFileAtomically(const std::string& path, std::string_view content) {
  size_t slash = path.find_last_of('/');
  // The slash stays in the folder part, and a bare file name gives an empty folder, meaning the
  // current one. Staying in the same folder matters because rename cannot cross file systems.
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string temp = folder + ".tmp-" + RandomHexName(8);
  // O_EXCL makes the call fail if the name exists, so another writer's temporary file is never
  // overwritten.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return SystemError("create", temp, errno);
  const char* step = nullptr;
  if (!WriteAll(fd, content)) {
    step = "write";
  } else if (::fsync(fd) != 0) {
    step = "flush";
  }
  int err = errno;
  // The descriptor is closed whether or not the write worked, but a close error counts only if
  // nothing failed earlier.
  if (::close(fd) != 0 && !step) {
    step = "close";
    err = errno;
  }
  // Reached with no step set only when the bytes are written, flushed and closed, so readers of
  // path see the old file or the whole new one.
  if (!step && ::rename(temp.c_str(), path.c_str()) != 0) {
    step = "rename";
    err = errno;
  }
  if (!step) return Ok();
  ::unlink(temp.c_str());
  return SystemError(step, step == std::string_view("rename") ? path : temp, err);
}

}  // namespace platform::fs
