// Image upload of the administration area.
#pragma once

#include <cstddef>
#include <string>

#include "platform/http/ctx.h"

namespace services::handler::admin {

// The largest image kept, in bytes.
inline constexpr size_t kMaxImageBytes = 4 * 1024 * 1024;

// POST /admin/image: the multipart body's file field "file" holds a PNG, JPEG,
// GIF or WebP image, recognised by its bytes. It is stored as
// <web_root>/img/uploads/YYYY/MM/<random>.<ext> (the month of the upload, the
// folders made when missing; the client's file name is never used) and the
// answer is 201 with {"url": "/img/uploads/YYYY/MM/<random>.<ext>"}.
// Refusals are JSON {"error": "<Russian message>"}: 400 without a file, 413
// above kMaxImageBytes, 415 for any other kind of file. A failure to store is
// the handler's error (the internal-error page and mail); no partial file is
// left behind.
platform::http::Handler ImageUploadHandler(std::string web_root);

}  // namespace services::handler::admin
