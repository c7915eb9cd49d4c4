#include "internal/services/handler/cached_page.h"

#include <string>

#include "platform/templates/clock.h"

namespace services::handler {

using interfaces::CachedPage;
using interfaces::PageRender;
using platform::http::EncodedBody;

bool PageBuild::StoredAs(std::string key) {
  stored_key_ = std::move(key);
  found_ = cache_.GetPage(stored_key_);
  return found_ != nullptr;
}

void PageBuild::Render(interfaces::TemplateData data, std::string template_name, std::string layout,
                       std::string content_type) {
  data_ = std::move(data);
  template_ = std::move(template_name);
  layout_ = std::move(layout);
  content_type_ = std::move(content_type);
}

interfaces::ICache::PageOutcome PageBuild::Finish() {
  if (!found_) {
    if (!data_) return platform::Error("page " + key_ + ": the builder gave no data");
    platform::value::Value data(std::move(*data_));
    PLATFORM_ASSIGN_OR_RETURN(auto render, RenderOnce(c_, data, template_, layout_, content_type_));
    found_ = std::make_shared<CachedPage>(stored_key_, std::move(data), std::move(template_),
                                          std::move(layout_), std::move(render));
    // Not stored when a change came meanwhile or the page is too large: sent all the same.
    if (!cache_.SetPage(stored_key_, found_, generation_)) return found_;
  }
  cache_.Alias(key_, stored_key_);
  return found_;
}

platform::Status NoteSchedule(const interfaces::IApp& app, const platform::Context& ctx,
                              uint64_t generation) {
  auto& cache = app.GetCacheService();
  if (cache.Get(kScheduleKey)) return platform::Ok();
  PLATFORM_ASSIGN_OR_RETURN(auto next, app.GetArticleRepository().NextScheduled(ctx));
  if (next) cache.ExpireAt(*next, generation);
  cache.Set(kScheduleKey, platform::value::Value(true), 0, generation);
  return platform::Ok();
}

platform::Result<std::shared_ptr<const PageRender>> RenderOnce(const platform::http::Ctx& c,
                                                               const platform::value::Value& data,
                                                               std::string_view template_name,
                                                               std::string_view layout,
                                                               std::string_view content_type,
                                                               const PageRender* earlier) {
  std::string out;
  platform::templates::ClockWatch watch;
  PLATFORM_TRY(c.RenderTo(out, template_name, data.map(), layout));
  auto render = std::make_shared<PageRender>();
  if (earlier && earlier->body->bytes() == out) {
    render->body = earlier->body;
  } else {
    render->body = EncodedBody::Make(std::move(out), std::string(content_type),
                                     platform::http::IsCompressibleType(content_type));
  }
  render->clock = watch.clock();
  render->second = watch.second();
  return std::shared_ptr<const PageRender>(std::move(render));
}

platform::Status SendPage(platform::http::Ctx& c, interfaces::ICache& cache,
                          const CachedPage& page) {
  const PageRender& render = page.render();
  if (!render.clock || render.clock->Now() == render.second.load(std::memory_order_relaxed))
    return render.body->Send(c);
  PLATFORM_ASSIGN_OR_RETURN(auto fresh,
                            RenderOnce(c, page.data(), page.template_name(), page.layout(),
                                       render.body->content_type(), &render));
  if ((fresh)->clock && (fresh)->body == render.body) {
    render.second.store((fresh)->second, std::memory_order_relaxed);
    return render.body->Send(c);
  }
  auto newer = page.WithRender(std::move(fresh));
  cache.ReplacePage(page.key(), &page, newer);
  return newer->render().body->Send(c);
}

void SetPageCaching(platform::http::Ctx& c, uint32_t s_maxage) {
  static constexpr std::string_view kRevalidate = "public, max-age=0, must-revalidate";
  if (s_maxage == 0) return c.Set("Cache-Control", kRevalidate);
  c.Set("Cache-Control", std::string(kRevalidate) + ", s-maxage=" + std::to_string(s_maxage));
}

}  // namespace services::handler
