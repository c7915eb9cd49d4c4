/*
 * Builds the archive's two pages, the overview of months and the articles of one month, through
 * ServeCachedPage. The builder passed to it runs the queries, starts the data with Frame, adds the
 * page's own lists and hands the result to page.Render. Both pages depend on GetArchiveMonths
 * returning months newest first: the year groups and the links to neighbouring months are taken
 * from that order without sorting. The builders capture locals by reference, so they must run
 * before ServeCachedPage returns.
 */
#include "internal/services/handler/archive.h"

#include <cstdio>

#include "internal/helpers/zoned_time.h"
#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/services/handler/cached_page.h"
#include "internal/services/handler/page_meta.h"
#include "platform/core/parse_int.h"
#include "platform/http/middleware.h"

namespace services::handler {

namespace {

using platform::value::List;
using platform::value::Map;
using platform::value::Value;

// Indexed by month minus one, so the order is fixed; MonthName checks the range before reading it.
constexpr std::string_view kMonths[] = {"Январь",   "Февраль", "Март",   "Апрель",
                                        "Май",      "Июнь",    "Июль",   "Август",
                                        "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

std::string MonthTitle(int year, int month) {
  return std::string(MonthName(month)) + " " + std::to_string(year);
}

// Used both for the entries of the overview and for the newer and older links of a month page, so
// a change of keys affects both templates.
Value MonthLink(const models::ArchiveMonth& m) {
  const int year = static_cast<int>(m.Year), month = static_cast<int>(m.Month);
  return Value(Map{{"Name", Value(std::string(MonthName(month)))},
                   {"Title", Value(MonthTitle(year, month))},
                   {"Path", Value(ArchiveMonthPath(year, month))},
                   {"Count", Value(m.Count)}});
}

// The months grouped by year, newest first: [{Year, Months: [...]}].
Value Years(const std::vector<models::ArchiveMonth>& months) {
  // A vector and not a map, so that the years keep the order in which they arrive.
  std::vector<std::pair<int64_t, List>> groups;
  for (const auto& m : months) {
    // Only the last group is compared, which is enough while months of one year are adjacent:
    // 2022-02, 2022-01, 2021-12 give 2022 with two months and 2021 with one. Unsorted input would
    // repeat a year.
    if (groups.empty() || groups.back().first != m.Year) groups.emplace_back(m.Year, List{});
    groups.back().second.push_back(MonthLink(m));
  }
  List years;
  for (auto& [year, list] : groups)
    years.push_back(Value(Map{{"Year", Value(year)}, {"Months", Value(std::move(list))}}));
  return Value(std::move(years));
}

interfaces::TemplateData Frame(const interfaces::IApp& app, std::string heading,
                               std::string canonical_path) {
  const auto& env = app.GetEnvService();
  interfaces::TemplateData data;
  data.emplace("headTitle", Value::TextRef(env.GetSiteTitle()));
  data.emplace("headDescription", Value("архив статей: " + heading));
  data.emplace("pageTitle", Value(heading));
  // The canonical address is the site URL followed by canonical_path, so the path must begin with
  // a slash.
  AddPageMeta(data, {.title = TitleWithSite(heading, env.GetSiteTitle()),
                     .description = "архив статей: " + heading,
                     .canonical = env.GetSiteURL() + canonical_path});
  return data;
}

}  // namespace

std::string_view MonthName(int month) {
  if (month < 1 || month > 12) return "";
  return kMonths[month - 1];
}

std::string ArchiveMonthPath(int year, int month) {
  // Large enough for the fixed text and two ints of any value. The zero padding matters because
  // this text is link, canonical path and cache key at once.
  char buf[40];
  std::snprintf(buf, sizeof buf, "/archive/%04d/%02d", year, month);
  return buf;
}

platform::http::Handler ArchiveHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    return ServeCachedPage(app, c, kArchiveKey, [&](PageBuild& page) -> platform::Status {
      // An error here ends the build before the archive is queried.
      PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
      PLATFORM_ASSIGN_OR_RETURN(auto months,
                                app.GetArticleRepository().GetArchiveMonths(c.Context()));
      auto data = Frame(app, "Архив", "/archive");
      data.emplace("years", Years(months));
      page.Render(std::move(data), "archive");
      return platform::Ok();
    });
  };
}

platform::http::Handler ArchiveMonthHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    auto year = platform::ParseUnsigned(c.Params("year"), 9999);
    auto month = platform::ParseUnsigned(c.Params("month"), 12);
    // The ok() tests come first because a failed result must not be dereferenced. Years below 1000
    // are refused, so the accepted ones have four digits: 999 is not found, 1000 goes on.
    if (!year.ok() || !month.ok() || *year < 1000 || *month < 1) return platform::http::NotFound();
    const int y = static_cast<int>(*year), m = static_cast<int>(*month);
    const std::string path = ArchiveMonthPath(y, m);
    // "/archive/2021/3" and "/archive/2021/03" share one stored page.
    return ServeCachedPage(app, c, path, [&](PageBuild& page) -> platform::Status {
      PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
      auto& articles = app.GetArticleRepository();
      PLATFORM_ASSIGN_OR_RETURN(auto previews, articles.GetArchiveMonth(c.Context(), y, m));
      // Checked before the remaining query, so a valid month without articles costs one archive
      // read and renders no page.
      if (previews.empty()) return platform::http::NotFound();
      PLATFORM_ASSIGN_OR_RETURN(auto months, articles.GetArchiveMonths(c.Context()));
      PLATFORM_ASSIGN_OR_RETURN(auto list, mapper::ConvertArticlePreviewModelsToDTO(previews));
      auto data = Frame(app, "Архив: " + MonthTitle(y, m), path);
      data.emplace("monthTitle", Value(MonthTitle(y, m)));
      data.emplace("articles", Value::Records(std::move(list)));
      // The months are newest first: the newer month stands before this one.
      for (size_t i = 0; i < months.size(); ++i) {
        // Neighbours are taken from the list and not by calendar, so gaps are skipped: with May,
        // March and February listed, March gets May as newer and February as older. At either end
        // the key is left out.
        if (months[i].Year != y || months[i].Month != m) continue;
        if (i > 0) data.emplace("newerMonth", MonthLink(months[i - 1]));
        if (i + 1 < months.size()) data.emplace("olderMonth", MonthLink(months[i + 1]));
      }
      page.Render(std::move(data), "archive_month");
      return platform::Ok();
    });
  };
}

}  // namespace services::handler
