/*
 * Lists the uploaded images together with the articles that name each one, and deletes an upload
 * that none of them names. Both handlers scan the folder and query the articles anew on every
 * request and pass the result through the same View, so the page and the deletion agree on what
 * counts as unused. A deletion that is carried out or refused ends in a redirect to the list and
 * leaves its outcome in a notice cookie, which the list handler takes.
 */
#include "internal/services/handler/admin/images.h"

#include <filesystem>
#include <system_error>

#include "internal/dto/upload.h"
#include "internal/helpers/uploads.h"
#include "internal/interfaces/template_data.h"
#include "internal/services/handler/admin/notice.h"
#include "internal/services/handler/admin/uploads_folder.h"
#include "platform/http/middleware.h"

namespace services::handler::admin {

namespace {

using platform::Status;
using platform::value::Value;

std::string Folder(const std::string& web_root) {
  return web_root + "/" + std::string(helpers::kUploadsFolder);
}

// What an article names when it uses the upload: the hash of one named by its
// content (so any rendition counts), else the older upload's own address.
std::string Mark(const StoredUpload& u) {
  // The hyphen closes the hash, so the mark matches HASH-2000x1000.png as well as
  // HASH-2000x1000-480.webp.
  if (u.named) return std::string(helpers::kUploadsURL) + u.named->hash + "-";
  return std::string(helpers::kUploadsURL) + u.name;
}

dto::UploadDTO View(const StoredUpload& u, const std::vector<models::Article>& articles) {
  const std::string base(helpers::kUploadsURL);
  dto::UploadDTO v;
  v.Name = u.name;
  // The original doubles as its own thumbnail unless a narrower rendition turns up below.
  v.URL = v.Thumb = base + u.name;
  if (u.named) {
    auto widths = helpers::RenditionWidths(*u.named);
    if (!widths.empty())
      v.Thumb = base + helpers::RenditionFileName(*u.named, widths.front(), u.named->ext);
    v.Size = std::to_string(u.named->width) + " × " + std::to_string(u.named->height);
  }
  v.Bytes = ReadableBytes(u.bytes);
  const std::string mark = Mark(u);
  for (const auto& a : articles) {
    // An article that names the upload in both fields is still listed once.
    if (a.Image.text.find(mark) == std::string::npos && a.Text.find(mark) == std::string::npos)
      continue;
    v.UsedByTitles.push_back(a.Title);
    v.UsedByIDs.push_back(std::to_string(a.ID));
  }
  // DeleteImageHandler decides by this flag, so loosening the search above also loosens what may
  // be deleted.
  v.Unused = v.UsedByIDs.empty();
  return v;
}

}  // namespace

platform::http::Handler ImagesHandler(const interfaces::IApp& app, std::string web_root) {
  // The application is held by reference and must outlive the handler; the folder's path is moved
  // in.
  return [&app, web_root = std::move(web_root)](platform::http::Ctx& c) -> Status {
    PLATFORM_ASSIGN_OR_RETURN(
        auto articles, app.GetArticleRepository().GetNaming(c.Context(), helpers::kUploadsURL));
    std::vector<dto::UploadDTO> views;
    for (const auto& u : ListUploads(Folder(web_root))) views.push_back(View(u, articles));
    interfaces::TemplateData data;
    data.emplace("uploads", Value::Records(std::move(views)));
    data.emplace("section", Value::TextRef("images"));
    data.emplace("title", Value::TextRef("Картинки"));
    TakeNotice(c, data);
    return c.Render("admin/images", data, "admin/_layout");
  };
}

platform::http::Handler DeleteImageHandler(const interfaces::IApp& app, std::string web_root) {
  return [&app, web_root = std::move(web_root)](platform::http::Ctx& c) -> Status {
    const std::string name = c.FormValue("name");
    const std::string folder = Folder(web_root);
    // Only a name the page lists: never a path the request makes up.
    for (const auto& u : ListUploads(folder)) {
      if (u.name != name) continue;
      // Usage is read again here because an article may have begun to use the image after the page
      // was shown.
      PLATFORM_ASSIGN_OR_RETURN(
          auto articles, app.GetArticleRepository().GetNaming(c.Context(), helpers::kUploadsURL));
      if (!View(u, articles).Unused) {
        SetNotice(c, Notice::kImageInUse);
        return c.Redirect("/admin/images");
      }
      for (const auto& file : u.files) {
        std::error_code ec;
        // With an error code nothing is thrown, and a file that is already gone is no error, so an
        // interrupted deletion can be repeated.
        std::filesystem::remove(folder + "/" + file, ec);
        if (ec) return platform::Error("image delete: " + file + ": " + ec.message());
      }
      SetNotice(c, Notice::kImageDeleted);
      return c.Redirect("/admin/images");
    }
    return platform::http::NotFound();
  };
}

}  // namespace services::handler::admin
