// SealedBytes: bytes kept in an anonymous memory file sealed against every change,
// so that a socket can be fed from the file's own pages (sendfile) rather than by
// copying the bytes out of user memory on every send, and read through a read-only
// mapping of the same pages.
//
// Once a send has handed pages to the kernel they are the kernel's until the peer
// has taken them: dropping the SealedBytes meanwhile closes the file and unmaps it,
// which cannot change or free what is under way. Nothing ever writes to the file
// after Make, so no send can see other bytes than the ones it started with.
//
// Each SealedBytes holds a descriptor, so the live ones are counted against a share
// of the open-file limit; past it, and for short bytes, Make gives nullptr and the
// caller keeps the bytes in memory as they are.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace platform::http {

// Bytes shorter than this are copied into the socket: below it the extra system
// call costs more than the copy saves (measured on loopback: a 10 KB page costs less
// CPU copied, an 18 KB one less sent from its file).
inline constexpr size_t kMinSealedSize = 16384;

class SealedBytes {
 public:
  // The bytes in a new sealed file; nullptr when they are shorter than
  // kMinSealedSize, when the live files fill their share of descriptors, or when
  // the system refuses a file or its mapping.
  static std::unique_ptr<const SealedBytes> Make(std::string_view bytes) { return Make(bytes, {}); }
  // first followed by second in one file, on the same terms (an answer's head and
  // body, say).
  static std::unique_ptr<const SealedBytes> Make(std::string_view first, std::string_view second);
  ~SealedBytes();
  SealedBytes(const SealedBytes&) = delete;
  SealedBytes& operator=(const SealedBytes&) = delete;

  // The file, for sendfile from offset 0 to size().
  int fd() const { return fd_; }
  size_t size() const { return size_; }
  // The same bytes, read from the file's pages.
  std::string_view view() const { return {static_cast<const char*>(map_), size_}; }

  // How many sealed files are open now.
  static size_t Live();

 private:
  SealedBytes(int fd, const void* map, size_t size) : fd_(fd), map_(map), size_(size) {}
  const int fd_;
  const void* const map_;
  const size_t size_;
};

}  // namespace platform::http
