/*
 * Accepts an uploaded picture, checks it, and stores it with its renditions under names derived
 * from its content. The handler goes from the cheap checks (presence, size, leading format) to a
 * lookup by content hash, and decodes only bytes it has not stored yet. The original file doubles
 * as the mark of a complete upload: it is written last and is what the lookup searches for.
 * Refusals are finished JSON answers, while failures to store are returned as errors.
 */
#include "internal/services/handler/admin/image.h"

#include <boost/json.hpp>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "internal/helpers/uploads.h"
#include "platform/fs/atomic_file.h"
#include "platform/http/body_decoder.h"
#include "platform/http/mime.h"
#include "platform/image/resize.h"

namespace services::handler::admin {

namespace {

using platform::Status;

// Returns Ok even for a refusal, because the answer is then complete and must not reach the error
// handling.
Status Json(platform::http::Ctx& c, int status, std::string_view key, std::string_view value) {
  boost::json::object body;
  body[key] = value;
  c.SetStatus(status);
  c.SetContentType("application/json; charset=utf-8");
  c.SetBody(boost::json::serialize(body));
  return platform::Ok();
}

Status Refuse(platform::http::Ctx& c, int status, std::string_view message) {
  return Json(c, status, "error", message);
}

// The data of the body's file part called "file", or nullopt when there is none.
std::optional<std::string_view> UploadedFile(const platform::http::Ctx& c) {
  if (platform::http::MediaType(c.Get("Content-Type")) != "multipart/form-data")
    return std::nullopt;
  auto parts = platform::http::MultipartParts(c.Get("Content-Type"), c.Body());
  // A multipart body that cannot be parsed counts as having no file, so the handler answers 400.
  if (!parts.ok()) return std::nullopt;
  for (const auto& p : *parts)
    if (p.is_file && p.name == "file") return p.data;
  return std::nullopt;
}

// Expects an extension from DetectImage; whatever is not named here is treated as PNG.
platform::image::Format FormatOf(std::string_view extension) {
  if (extension == "jpg") return platform::image::Format::kJpeg;
  if (extension == "gif") return platform::image::Format::kGif;
  if (extension == "webp") return platform::image::Format::kWebp;
  return platform::image::Format::kPng;
}

// The original already stored under this content hash, if any. Its extension is the
// upload's own: a PNG's WebP twin is named like a WebP original.
std::optional<std::string> StoredOriginal(const std::string& folder, std::string_view hash,
                                          std::string_view extension) {
  std::error_code ec;
  // With the error_code form a folder that cannot be opened yields an empty walk instead of an
  // exception, and so no stored original.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    if (auto u = helpers::ParseOriginalFileName(name); u && u->hash == hash && u->ext == extension)
      return name;
  }
  return std::nullopt;
}

// Writes every rendition, the original last: once it is there, so is the rest.
Status StoreRenditions(const std::string& folder, const helpers::UploadName& u,
                       const platform::image::Prepared& p) {
  auto write = [&](const std::string& name, const std::string& bytes) -> Status {
    // Empty bytes mean there is no such rendition to write, which is not an error.
    if (bytes.empty()) return platform::Ok();
    if (auto w = platform::fs::WriteFileAtomically(folder + "/" + name, bytes); !w.ok())
      return platform::Error("image upload: " + w.error().text());
    return platform::Ok();
  };
  for (const auto& r : p.narrower) {
    PLATFORM_TRY(write(helpers::RenditionFileName(u, r.width, u.ext), r.bytes));
    PLATFORM_TRY(write(helpers::RenditionFileName(u, r.width, "webp"), r.webp));
  }
  PLATFORM_TRY(write(helpers::RenditionFileName(u, 0, "webp"), p.original.webp));
  // If an earlier write fails, no original appears. StoredOriginal then finds nothing when the
  // same bytes come again, and the whole set is written anew.
  return write(helpers::OriginalFileName(u), p.original.bytes);
}

}  // namespace

void UploadErrorAnswer(platform::http::Ctx& c, int code) {
  c.Del("Allow");
  // Every code other than 413 is answered as 500.
  if (code == 413) {
    (void)Refuse(c, 413, "Файл больше 4 МБ");
  } else {
    (void)Refuse(c, 500, "Не удалось сохранить картинку: внутренняя ошибка сервера");
  }
}

void RemoveUnfinishedUploads(const std::string& web_root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::path(web_root) / helpers::kUploadsFolder;
  // Paths are collected first and removed afterwards, so the folder does not change under the
  // iterator.
  std::vector<fs::path> unfinished;
  // A missing folder or an error while walking ends the loop quietly; the files found until then
  // are still removed.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().filename().string().starts_with(".tmp-"))
      unfinished.push_back(it->path());
  }
  for (const auto& p : unfinished) fs::remove(p, ec);
}

platform::http::Handler ImageUploadHandler(std::string web_root) {
  // The closure owns its copy of web_root, so the handler does not depend on the caller's string.
  return [web_root = std::move(web_root)](platform::http::Ctx& c) -> Status {
    auto file = UploadedFile(c);
    if (!file)
      return Refuse(c, 400, "Файл не получен: ожидается поле «file» формы multipart/form-data");
    if (file->empty()) return Refuse(c, 400, "Файл пуст");
    // The body limit leaves 64 KB for framing, so a file of 4'200'000 bytes can fit the body and
    // still exceed the 4'194'304 allowed here.
    if (file->size() > kMaxImageBytes) return Refuse(c, 413, "Файл больше 4 МБ");
    auto format = platform::http::DetectImage(*file);
    if (!format) return Refuse(c, 415, "Можно загрузить только картинку PNG, JPEG, GIF или WebP");

    const std::string folder = web_root + "/" + std::string(helpers::kUploadsFolder);
    std::error_code ec;
    // An existing folder is no error, so this can run on each upload.
    std::filesystem::create_directories(folder, ec);
    if (ec) return platform::Error("image upload: create " + folder + ": " + ec.message());
    const std::string url_base(helpers::kUploadsURL);
    // Hashes the bytes as uploaded, not the prepared ones, so a repeated upload is recognised
    // before any decoding.
    const std::string hash = platform::fs::ContentHexName(*file);
    if (auto stored = StoredOriginal(folder, hash, format->extension))
      return Json(c, 201, "url", url_base + *stored);

    auto prepared =
        platform::image::Prepare(*file, FormatOf(format->extension), helpers::kUploadWidths);
    if (!prepared.ok())
      return Refuse(c, 415,
                    "Картинку не удалось прочитать: файл повреждён, не дописан или больше 50 "
                    "мегапикселей");
    // The size in the name is that of the prepared original, so the name can only be built after
    // Prepare. That is why the lookup above compares just hash and extension.
    helpers::UploadName name{hash, prepared->original.width, prepared->original.height,
                             std::string(format->extension)};
    PLATFORM_TRY(StoreRenditions(folder, name, *prepared));
    return Json(c, 201, "url", url_base + helpers::OriginalFileName(name));
  };
}

}  // namespace services::handler::admin
