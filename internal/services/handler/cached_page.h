// The rule every cached public page follows, named once: a page found in the page
// cache is sent as it was stored, without reading the database; on a miss the
// request moves off the I/O thread, the page's builder reads its data, and the
// page is rendered once, stored and sent. Whoever keeps a copy (a browser, a CDN)
// must ask again before using it ("Cache-Control: public, max-age=0,
// must-revalidate", and "s-maxage" of PAGE_CACHE_SECONDS for a shared cache when
// that is above 0), with its ETag or with the "Last-Modified" of the time the
// stored page was rendered; a copy still current gets 304.
//
// Concurrent misses of one page wait for the one build under way (ICache::BuildOnce) for
// up to kBuildWait, then end with an internal error. A build notes the cache's generation
// before it reads, so a page read before an administration change is sent to whoever
// asked for it but never stored after the change. A page that lists published articles
// calls NoteSchedule, so the cache empties itself when the next scheduled one falls due.
//
// A builder is a callable taking a PageBuild&. It returns an error (the not-found
// HttpError included) and stores nothing, or it hands over the page's data with
// PageBuild::Render. Requests that spell one page's URL differently (the database
// compares URLs without letter case) share the stored page: the builder names the
// key of the page it found with StoredAs, and when that page is stored already it
// stops there and the request's key becomes a small alias of it.
//
//   return ServeCachedPage(app, c, "tag" + std::string(url), [&](PageBuild& page) {
//     ... read the tag, or return NotFound() ...
//     if (page.StoredAs("tag" + tag->URL)) return platform::Ok();
//     ... read the rest ...
//     page.Render(std::move(data), "tag");
//     return platform::Ok();
//   });
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/interfaces/app.h"
#include "internal/interfaces/template_data.h"
#include "platform/http/ctx.h"

namespace services::handler {

inline constexpr std::string_view kHtmlType = "text/html; charset=utf-8";

// The cache key of the note that the schedule was read in this generation.
inline constexpr std::string_view kScheduleKey = "schedule";

// How long a miss waits for the build of its page under way before it gives up.
inline constexpr std::chrono::seconds kBuildWait{10};

class PageBuild {
 public:
  PageBuild(platform::http::Ctx& c, interfaces::ICache& cache, std::string_view key,
            uint64_t generation)
      : c_(c), cache_(cache), key_(key), stored_key_(key), generation_(generation) {}

  // The key the page is stored under when it is found by other spellings too.
  // True when a page is stored under it already; the builder should stop then.
  bool StoredAs(std::string key);
  // The page's data and how it renders: a template, inside a layout unless that is "".
  void Render(interfaces::TemplateData data, std::string template_name,
              std::string layout = "_layout", std::string content_type = std::string(kHtmlType));

  // The generation the build belongs to (ICache::Generation when it began).
  uint64_t generation() const { return generation_; }

  // Renders and stores what the builder handed over (or the page found by StoredAs), and
  // gives it to be sent.
  interfaces::ICache::PageOutcome Finish();

 private:
  platform::http::Ctx& c_;
  interfaces::ICache& cache_;
  std::string key_;
  std::string stored_key_;
  uint64_t generation_;
  std::shared_ptr<const interfaces::CachedPage> found_;
  std::optional<interfaces::TemplateData> data_;
  std::string template_, layout_, content_type_;
};

// Renders a page's data once: its bytes, and whether and when it read the time. A
// render whose bytes are those of earlier (when given) shares earlier's body, with
// its forms, validators and file, instead of making them again.
platform::Result<std::shared_ptr<const interfaces::PageRender>> RenderOnce(
    const platform::http::Ctx& c, const platform::value::Value& data,
    std::string_view template_name, std::string_view layout, std::string_view content_type,
    const interfaces::PageRender* earlier = nullptr);

// Answers c with a stored page (see EncodedBody::Send), rendering it again first
// when the second it printed has passed; a render that comes out the same keeps
// its bytes and compressed forms.
platform::Status SendPage(platform::http::Ctx& c, interfaces::ICache& cache,
                          const interfaces::CachedPage& page);

// Notes, once per generation, when the first scheduled article falls due, so that the
// cache empties itself at that second (one read per fill). Every builder whose page shows
// which articles are published calls it before it reads them.
platform::Status NoteSchedule(const interfaces::IApp& app, const platform::Context& ctx,
                              uint64_t generation);

// Marks a page's answer as one every cache must revalidate, and a shared cache may
// keep for s_maxage seconds when that is above 0.
void SetPageCaching(platform::http::Ctx& c, uint32_t s_maxage);

template <class Builder>
platform::Status ServeCachedPage(const interfaces::IApp& app, platform::http::Ctx& c,
                                 std::string_view key, Builder&& build) {
  auto& cache = app.GetCacheService();
  cache.ExpireDue();
  if (auto stored = cache.GetPage(key)) {
    PLATFORM_TRY(SendPage(c, cache, *stored));
  } else {
    // Building the page reads the database: not on an I/O thread.
    if (!c.MayBlock()) return c.Offload();
    PLATFORM_ASSIGN_OR_RETURN(
        auto made, cache.BuildOnce(key, kBuildWait,
                                   [&](uint64_t generation) -> interfaces::ICache::PageOutcome {
                                     PageBuild page(c, cache, key, generation);
                                     PLATFORM_TRY(build(page));
                                     return page.Finish();
                                   }));
    PLATFORM_TRY(SendPage(c, cache, *made));
  }
  SetPageCaching(c, app.GetEnvService().GetPageCacheSeconds());
  return platform::Ok();
}

}  // namespace services::handler
