/*
 * Builds each Error on a new shared Rep, whose address is the identity Is() compares.
 */
#include "platform/core/error.h"

namespace platform {

Error::Error(std::string text)
    : rep_(std::make_shared<const Rep>(Rep{Kind::kPlain, 0, std::move(text)})) {}

Error Error::Http(int status, std::string text) {
  return Error(std::make_shared<const Rep>(Rep{Kind::kHttp, status, std::move(text)}));
}

}  // namespace platform
