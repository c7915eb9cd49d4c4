#include "platform/http/answer_writer.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

namespace platform::http::detail {

namespace {

// One gathered send of what is left of the head and, unless the body is in a file,
// of the body.
ssize_t SendFromMemory(int socket, const Answer& answer, size_t written) {
  const std::string& head = answer.head;
  std::string_view body = answer.Body();
  iovec iov[2];
  int count = 0;
  if (written < head.size()) {
    iov[count++] = {const_cast<char*>(head.data()) + written, head.size() - written};
    written = 0;
  } else {
    written -= head.size();
  }
  if (answer.file < 0 && written < body.size())
    iov[count++] = {const_cast<char*>(body.data()) + written, body.size() - written};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = static_cast<size_t>(count);
  return sendmsg(socket, &msg, MSG_NOSIGNAL | MSG_DONTWAIT | (answer.file >= 0 ? MSG_MORE : 0));
}

}  // namespace

int WriteSome(int socket, const Answer& answer, size_t& written) {
  const size_t total = answer.size();
  while (written < total) {
    ssize_t n;
    if (answer.whole) {
      off_t offset = static_cast<off_t>(written);
      n = sendfile(socket, answer.whole->fd(), &offset, total - written);
      if (n == 0) return EIO;
    } else if (answer.file >= 0 && written >= answer.head.size()) {
      off_t offset = static_cast<off_t>(written - answer.head.size());
      n = sendfile(socket, answer.file, &offset, total - written);
      if (n == 0) return EIO;  // the file is shorter than its bytes: never for a sealed one
    } else {
      n = SendFromMemory(socket, answer, written);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EWOULDBLOCK ? EAGAIN : errno;
    }
    written += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace platform::http::detail
