// The images page of the administration area: the uploads, where they are
// used, and deleting one that no article uses.
#pragma once

#include <string>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler::admin {

// GET /admin/images: every upload below <web_root>/<helpers::kUploadsFolder>
// (uploads_folder.h) with a thumbnail, its size in pixels and bytes, and the
// articles, drafts included, whose image field or text names it (its original
// or any rendition). Reads every article once.
platform::http::Handler ImagesHandler(const interfaces::IApp& app, std::string web_root);

// POST /admin/images/delete with "name", the upload's path as the page lists
// it: removes every file of an upload that no article uses and returns to the
// page with a notice; an upload in use stays, with a notice saying so. A name
// the page does not list is the not-found page. A file that cannot be removed
// is the handler's error.
platform::http::Handler DeleteImageHandler(const interfaces::IApp& app, std::string web_root);

}  // namespace services::handler::admin
