// A temporary folder of template files for the tests, removed afterwards.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/templates/engine.h"

namespace platform::templates {

class TemplateDir {
 public:
  TemplateDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("korvanta-templates-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TemplateDir() { std::filesystem::remove_all(path_); }
  TemplateDir(const TemplateDir&) = delete;
  TemplateDir& operator=(const TemplateDir&) = delete;

  // Writes a file under the folder, creating sub-folders.
  void Write(const std::string& rel, const std::string& text) const {
    auto p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Loads one template "page" with the given text and renders it alone.
inline Result<std::string> RenderOne(const std::string& text, const value::Map& data = {},
                                     void (*setup)(Engine&) = nullptr) {
  TemplateDir dir;
  dir.Write("page.html", text);
  Engine e(dir.path(), ".html");
  if (setup != nullptr) setup(e);
  PLATFORM_TRY(e.Load());
  std::string out;
  PLATFORM_TRY(e.Render(out, "page", data, ""));
  return out;
}

}  // namespace platform::templates
