// Image upload of the administration area.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/http/ctx.h"

namespace services::handler::admin {

// The largest image kept, in bytes.
inline constexpr size_t kMaxImageBytes = 4 * 1024 * 1024;
// The upload's body limit: the largest image and the multipart framing around
// it (boundaries, part headers, a long file name).
inline constexpr size_t kUploadBodyLimit = kMaxImageBytes + 64 * 1024;
// Where uploads are stored, below the web folder.
inline constexpr std::string_view kUploadFolder = "img/uploads";
// The upload's path.
inline constexpr std::string_view kUploadPath = "/admin/image";

// POST /admin/image: the multipart body's file field "file" holds a PNG, JPEG,
// GIF or WebP image, recognised by its bytes. It is stored as
// <web_root>/img/uploads/YYYY/MM/<random>.<ext> (the month of the upload, the
// folders made when missing; the client's file name is never used) and the
// answer is 201 with {"url": "/img/uploads/YYYY/MM/<random>.<ext>"}.
// Refusals are JSON {"error": "<Russian message>"}: 400 without a file, 413
// above kMaxImageBytes, 415 for any other kind of file. A failure to store is
// the handler's error (the error handler mails it and answers with
// UploadErrorAnswer); no partial file is left behind.
platform::http::Handler ImageUploadHandler(std::string web_root);

// The JSON answer for an error of the upload met outside its handler's own
// checks: a body over kUploadBodyLimit (413), a failure to store (500).
void UploadErrorAnswer(platform::http::Ctx& c, int code);

// Removes the temporary files ".tmp-*" that a server killed while storing an
// upload left anywhere below <web_root>/kUploadFolder; called at start.
void RemoveUnfinishedUploads(const std::string& web_root);

}  // namespace services::handler::admin
