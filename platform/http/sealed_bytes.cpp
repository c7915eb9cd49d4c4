#include "platform/http/sealed_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>

namespace platform::http {

namespace {

std::atomic<size_t> live{0};

// The share of the open-file limit sealed files may hold: a thirty-second, at most
// 16,384. The server keeps a sixteenth of the limit for files, the database and
// mail, so half of that reserve stays theirs.
size_t DescriptorShare() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  if (lim.rlim_cur == RLIM_INFINITY) return 16384;
  return std::min<size_t>(16384, static_cast<size_t>(lim.rlim_cur) / 32);
}

// sendfile has no MSG_NOSIGNAL: a peer that has gone must fail the send with
// EPIPE rather than end the process, so a process that sends from files ignores
// SIGPIPE (unless it has a handler of its own).
void IgnoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
      std::signal(SIGPIPE, SIG_IGN);
  });
}

// Writes all of bytes to fd; false on a failure.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::unique_ptr<const SealedBytes> SealedBytes::Make(std::string_view first,
                                                     std::string_view second) {
  const size_t size = first.size() + second.size();
  if (size < kMinSealedSize) return nullptr;
  if (live.fetch_add(1, std::memory_order_relaxed) >= DescriptorShare()) {
    live.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
  }
  IgnoreBrokenPipes();
  int fd = memfd_create("body", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  void* map = MAP_FAILED;
  if (fd >= 0 && WriteAll(fd, first) && WriteAll(fd, second) &&
      fcntl(fd, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) == 0) {
    map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  }
  if (map == MAP_FAILED) {
    if (fd >= 0) close(fd);
    live.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
  }
  return std::unique_ptr<const SealedBytes>(new SealedBytes(fd, map, size));
}

SealedBytes::~SealedBytes() {
  munmap(const_cast<void*>(map_), size_);
  close(fd_);
  live.fetch_sub(1, std::memory_order_relaxed);
}

size_t SealedBytes::Live() { return live.load(std::memory_order_relaxed); }

}  // namespace platform::http
