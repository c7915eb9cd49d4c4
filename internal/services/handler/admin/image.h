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
// The upload's path.
inline constexpr std::string_view kUploadPath = "/admin/image";

// POST /admin/image: the multipart body's file field "file" holds a PNG, JPEG,
// GIF or WebP image, recognised by its bytes and decoded. It is stored in
// <web_root>/<helpers::kUploadsFolder> under the name its content and size
// give (helpers/uploads.h; the client's file name is never used), upright and
// without metadata, with its narrower renditions and WebP twins
// (platform::image::Prepare); the answer is 201 with {"url": "/img/uploads/
// <hash>-<W>x<H>.<ext>"}. The same bytes uploaded again are not stored again:
// the answer names the stored file. Refusals are JSON {"error": "<Russian
// message>"}: 400 without a file, 413 above kMaxImageBytes, 415 for any other
// kind of file or one that does not decode. A failure to store is the
// handler's error (the error handler mails it and answers with
// UploadErrorAnswer); no half-written file is left behind.
platform::http::Handler ImageUploadHandler(std::string web_root);

// The JSON answer for an error of the upload met outside its handler's own
// checks: a body over kUploadBodyLimit (413), a failure to store (500).
void UploadErrorAnswer(platform::http::Ctx& c, int code);

// Removes the temporary files ".tmp-*" that a server killed while storing an
// upload left anywhere below <web_root>/<helpers::kUploadsFolder>; called at start.
void RemoveUnfinishedUploads(const std::string& web_root);

}  // namespace services::handler::admin
