// A public page as the page cache keeps it: the TemplateData it was built from,
// which template renders it, and its render, made once and sent as it is.
#pragma once

#include <atomic>
#include <ctime>
#include <memory>
#include <string>

#include "platform/http/encoded_body.h"
#include "platform/templates/clock.h"
#include "platform/value/value.h"

namespace interfaces {

// One render of a page: its bytes with their compressed forms and tags, and
// whether it printed the time. A render that read clock is current while clock
// shows `second`; a newer render that gives the same bytes moves `second` on
// instead of replacing the render.
struct PageRender {
  std::shared_ptr<const platform::http::EncodedBody> body;
  const platform::templates::Clock* clock = nullptr;  // null: printed no time
  mutable std::atomic<std::time_t> second{0};
};

// Immutable once stored: a page whose render changes is stored anew in its place
// (see ICache::ReplacePage), so that requests only ever read it.
class CachedPage {
 public:
  // key: the key the page is stored under; data: its TemplateData (a map); layout ""
  // renders the template alone.
  CachedPage(std::string key, platform::value::Value data, std::string template_name,
             std::string layout, std::shared_ptr<const PageRender> render)
      : key_(std::move(key)),
        data_(std::move(data)),
        template_(std::move(template_name)),
        layout_(std::move(layout)),
        render_(std::move(render)) {}

  const std::string& key() const { return key_; }
  const platform::value::Value& data() const { return data_; }
  const std::string& template_name() const { return template_; }
  const std::string& layout() const { return layout_; }
  const PageRender& render() const { return *render_; }
  // The same page with a newer render of its data.
  std::shared_ptr<const CachedPage> WithRender(std::shared_ptr<const PageRender> render) const {
    return std::make_shared<CachedPage>(key_, data_, template_, layout_, std::move(render));
  }

  // What the page costs the cache's byte budget: its bytes, once more for the data
  // they were rendered from and once more for their compressed forms, which are
  // smaller together than the bytes.
  size_t Cost() const { return 3 * render_->body->bytes().size(); }

 private:
  const std::string key_;
  const platform::value::Value data_;
  const std::string template_;
  const std::string layout_;
  const std::shared_ptr<const PageRender> render_;
};

}  // namespace interfaces
