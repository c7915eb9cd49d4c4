#include "internal/services/handler/admin/image.h"

#include <boost/json.hpp>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/fs/atomic_file.h"
#include "platform/http/body_decoder.h"
#include "platform/http/mime.h"

namespace services::handler::admin {

namespace {

using platform::Status;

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
  if (!parts.ok()) return std::nullopt;
  for (const auto& p : *parts)
    if (p.is_file && p.name == "file") return p.data;
  return std::nullopt;
}

// "YYYY/MM" of the current local month.
std::string MonthFolder() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02d", tm.tm_year + 1900, tm.tm_mon + 1);
  return buf;
}

}  // namespace

void UploadErrorAnswer(platform::http::Ctx& c, int code) {
  c.Del("Allow");
  if (code == 413) {
    (void)Refuse(c, 413, "Файл больше 4 МБ");
  } else {
    (void)Refuse(c, 500, "Не удалось сохранить картинку: внутренняя ошибка сервера");
  }
}

void RemoveUnfinishedUploads(const std::string& web_root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::path(web_root) / kUploadFolder;
  std::vector<fs::path> unfinished;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().filename().string().starts_with(".tmp-"))
      unfinished.push_back(it->path());
  }
  for (const auto& p : unfinished) fs::remove(p, ec);
}

platform::http::Handler ImageUploadHandler(std::string web_root) {
  return [web_root = std::move(web_root)](platform::http::Ctx& c) -> Status {
    auto file = UploadedFile(c);
    if (!file)
      return Refuse(c, 400, "Файл не получен: ожидается поле «file» формы multipart/form-data");
    if (file->empty()) return Refuse(c, 400, "Файл пуст");
    if (file->size() > kMaxImageBytes) return Refuse(c, 413, "Файл больше 4 МБ");
    auto format = platform::http::DetectImage(*file);
    if (!format) return Refuse(c, 415, "Можно загрузить только картинку PNG, JPEG, GIF или WebP");

    std::string relative = std::string(kUploadFolder) + "/" + MonthFolder();
    std::string folder = web_root + "/" + relative;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return platform::Error("image upload: create " + folder + ": " + ec.message());
    std::string name = platform::fs::RandomHexName() + "." + std::string(format->extension);
    if (auto written = platform::fs::WriteFileAtomically(folder + "/" + name, *file); !written.ok())
      return platform::Error("image upload: " + written.error().text());
    return Json(c, 201, "url", "/" + relative + "/" + name);
  };
}

}  // namespace services::handler::admin
