/*
 * Translates between the list's query string, a ListQuery and a repository filter. The handler
 * parses the request, fetches one page of summaries, turns them into rows and gives the template
 * those rows with ready addresses for the neighbouring pages. Addresses are rebuilt from the
 * parsed ListQuery, never copied from the request, and ReturnAddress does the same with the form
 * value "list". Parsing and writing must therefore stay in step: a parameter added to one has to
 * be added to the other, or paging and returning lose it.
 */
#include "internal/services/handler/admin/article_list.h"

#include "internal/helpers/zoned_time.h"
#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/services/handler/admin/notice.h"
#include "platform/core/parse_int.h"
#include "platform/http/text.h"

namespace services::handler::admin {

namespace {

using models::ArticleFilter;
using platform::value::Value;

// Every byte but the unreserved ones as %XX: the text is one query-string value.
std::string QueryValue(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
        ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      // The unsigned type of ch keeps both indexes within 0 to 15. A blank (0x20) becomes %20, and
      // the byte 0xD0 becomes %D0.
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

// Falls back to page 1 for empty text, a leading zero ("0", "02") and whatever ParseUnsigned
// refuses. At 999'999'999 the handler's offset is about 5 * 10^10, which fits int64_t easily.
int64_t PageNumber(std::string_view text) {
  if (text.empty() || text[0] == '0') return 1;
  auto n = platform::ParseUnsigned(text, 999'999'999);
  return n.ok() ? static_cast<int64_t>(*n) : 1;
}

ArticleFilter Filter(const ListQuery& q) {
  ArticleFilter f;
  f.state = q.state;
  std::string_view rest = q.words;
  while (!rest.empty()) {
    size_t blank = rest.find(' ');
    std::string_view word = rest.substr(0, blank);
    // Leading, trailing and doubled blanks produce empty pieces, which are skipped: "a  b" gives
    // the words "a" and "b".
    if (!word.empty()) f.words.emplace_back(word);
    // Without this exit npos + 1 would wrap to 0, nothing would be removed and the loop would not
    // end.
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  return f;
}

}  // namespace

// Unknown names are ignored, and a repeated parameter takes its last value: "page=2&page=5" gives
// page 5.
ListQuery ParseListQuery(std::string_view query) {
  ListQuery q;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    // Decoding comes after the split at '&' and '=', so an escaped %26 or %3D inside a value does
    // not cut it.
    std::string name = platform::http::PercentDecode(pair.substr(0, eq), true);
    std::string value = eq == std::string_view::npos
                            ? ""
                            : platform::http::PercentDecode(pair.substr(eq + 1), true);
    if (name == "page") q.page = PageNumber(value);
    if (name == "q") q.words = std::move(value);
    if (name == "state") {
      q.state = value == "active"  ? ArticleFilter::State::kActive
                : value == "draft" ? ArticleFilter::State::kDraft
                                   : ArticleFilter::State::kAny;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return q;
}

// Writes q, state and page in this fixed order. The words "a b", drafts and page 3 give
// "q=a%20b&state=draft&page=3".
std::string ListQueryString(const ListQuery& q) {
  std::string out;
  auto add = [&](std::string_view name, std::string_view value) {
    out += out.empty() ? "" : "&";
    out += name;
    out += '=';
    out += QueryValue(value);
  };
  if (!q.words.empty()) add("q", q.words);
  if (q.state == ArticleFilter::State::kActive) add("state", "active");
  if (q.state == ArticleFilter::State::kDraft) add("state", "draft");
  if (q.page > 1) add("page", std::to_string(q.page));
  return out;
}

std::string ListAddress(const ListQuery& q) {
  std::string query = ListQueryString(q);
  return query.empty() ? "/admin" : "/admin?" + query;
}

std::string ReturnAddress(const platform::http::Ctx& c) {
  return ListAddress(ParseListQuery(c.FormValue("list")));
}

platform::http::Handler ArticleListHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    ListQuery q = ParseListQuery(c.Query());
    // Asks for one row more than a page shows, to learn whether another page follows without a
    // count. Page 3 reads with offset 100 and limit 51.
    PLATFORM_ASSIGN_OR_RETURN(auto summaries, app.GetArticleRepository().GetSummaries(
                                                  c.Context(), Filter(q),
                                                  {.offset = (q.page - 1) * kArticlesPerListPage,
                                                   .limit = kArticlesPerListPage + 1}));
    const bool has_next = static_cast<int64_t>(summaries.size()) > kArticlesPerListPage;
    if (has_next) summaries.pop_back();
    PLATFORM_ASSIGN_OR_RETURN(auto views,
                              mapper::ConvertArticleSummariesToRows(
                                  summaries, helpers::FormatStored(helpers::ServerNow())));

    interfaces::TemplateData data;
    data.emplace("articles", Value::Records(std::move(views)));
    data.emplace("section", Value::TextRef("article"));
    data.emplace("query", Value(q.words));
    data.emplace("state", Value(std::string(q.state == ArticleFilter::State::kActive  ? "active"
                                            : q.state == ArticleFilter::State::kDraft ? "draft"
                                                                                      : "")));
    // The edit, delete and add pages carry the list's parameters back.
    data.emplace("list", Value(QueryValue(ListQueryString(q))));
    // Both neighbours keep the words and the state and differ only in the page. On page 1
    // prev.page is 0, but its address is not built then.
    ListQuery prev = q, next = q;
    --prev.page;
    ++next.page;
    data.emplace("prevURL", Value(q.page > 1 ? ListAddress(prev) : ""));
    data.emplace("nextURL", Value(has_next ? ListAddress(next) : ""));
    data.emplace("pageNumber", Value(q.page));
    data.emplace("filtered", Value(!q.words.empty() || q.state != ArticleFilter::State::kAny));
    TakeNotice(c, data);
    return c.Render("admin/article", data, "admin/_layout");
  };
}

}  // namespace services::handler::admin
