#include "internal/repositories/search_plan.h"

#include <algorithm>
#include <optional>

#include "internal/repositories/published.h"

namespace repositories {
namespace {

using platform::search::BooleanPart;
using platform::sql::Arg;

// A word held by at most this many articles joins the full-text match whatever
// else the query holds: reading its matches costs little.
constexpr int64_t kCheapWord = 100;
// A word joins the match when it is at most this many times as common as the
// rarest required word.
constexpr int64_t kMatchSpread = 4;

struct Plan {
  std::vector<BooleanPart> matched;  // read through the full-text index
  std::vector<std::string> tested;   // required words tested on the candidates
  std::vector<std::string> refused;  // excluded words tested on the candidates
  bool one_word = false;             // the total comes from the word's count
  int64_t count = 0;                 // the one word's count
  bool newest = false;               // ordered newest first
  bool scan = false;                 // read from the entries by time
};

int64_t CountOf(const std::map<std::string, int64_t>& counts, const std::string& term) {
  auto it = counts.find(term);
  return it == counts.end() ? 0 : std::max<int64_t>(0, it->second);
}

bool IsWord(const BooleanPart& p) { return !p.phrase && p.terms.size() == 1; }

// " term ": how a term is found in an entry's terms.
std::string Bounded(const std::string& term) { return " " + term + " "; }

// The parts with excluded words that no article holds left out; nullopt when a
// required word is held by none (nothing is found).
std::optional<std::vector<BooleanPart>> Useful(const std::vector<BooleanPart>& parts,
                                               const std::map<std::string, int64_t>& counts) {
  std::vector<BooleanPart> kept;
  for (const BooleanPart& p : parts) {
    const bool none = IsWord(p) && CountOf(counts, p.terms[0]) == 0;
    if (none && !p.excluded) return std::nullopt;
    if (!none) kept.push_back(p);
  }
  return kept;
}

Plan MakePlan(const std::vector<BooleanPart>& parts, const std::map<std::string, int64_t>& counts,
              int64_t limit, int64_t offset) {
  const int64_t active = std::max<int64_t>(1, CountOf(counts, ""));
  // The rarest required part: a phrase (count 0 here) or the rarest word.
  const BooleanPart* lead = nullptr;
  int64_t lead_count = 0;
  for (const BooleanPart& p : parts) {
    if (p.excluded) continue;
    const int64_t c = IsWord(p) ? CountOf(counts, p.terms[0]) : 0;
    if (lead == nullptr || c < lead_count) lead = &p, lead_count = c;
  }
  const int64_t match_max = std::max(kCheapWord, kMatchSpread * lead_count);
  Plan plan;
  for (const BooleanPart& p : parts) {
    if (&p == lead || !IsWord(p) || CountOf(counts, p.terms[0]) <= match_max)
      plan.matched.push_back(p);
    else
      (p.excluded ? plan.refused : plan.tested).push_back(p.terms[0]);
  }
  if (parts.size() == 1 && IsWord(*lead)) {
    plan.one_word = true;
    plan.count = lead_count;
    plan.newest = lead_count * lead_count > limit * active;
    plan.scan = plan.newest && (offset + limit) * active < lead_count * lead_count;
  }
  return plan;
}

// A statement's text and its arguments in the order of their placeholders; texts
// are copied, so that the statement outlives what it was built from.
struct Builder {
  SearchStatement s;
  void Add(std::string_view text) { s.text += text; }
  template <class... A>
  void Add(std::string_view text, const A&... args) {
    s.text += text;
    (s.args.push_back(Own(args)), ...);
  }
  static Arg Own(const std::string& v) { return Arg(std::string(v)); }
  static Arg Own(int64_t v) { return Arg(v); }
};

void AddTests(Builder& b, const Plan& plan) {
  for (const std::string& t : plan.tested) b.Add(" AND LOCATE(BINARY ?, a.terms) > 0", Bounded(t));
  for (const std::string& t : plan.refused) b.Add(" AND LOCATE(BINARY ?, a.terms) = 0", Bounded(t));
}

void AddInner(Builder& b, const Plan& plan, const std::string& now, int64_t limit, int64_t offset) {
  if (plan.scan) {
    b.Add(
        "SELECT a.article_id AS id, a.publish_time AS pt "
        "FROM article_search a FORCE INDEX (article_search_listing) WHERE " +
            PublishedNow("a"),
        now);
    b.Add(" AND LOCATE(BINARY ?, a.terms) > 0", Bounded(plan.matched[0].terms[0]));
    b.Add(" ORDER BY a.publish_time DESC, a.article_id DESC LIMIT ? OFFSET ?", limit, offset);
    return;
  }
  const std::string boolean = platform::search::BooleanText(plan.matched);
  b.Add(
      "SELECT a.article_id AS id, a.publish_time AS pt, "
      "MATCH (a.terms) AGAINST (? IN BOOLEAN MODE) AS score",
      boolean);
  if (!plan.one_word) b.Add(", COUNT(*) OVER () AS total");
  b.Add(" FROM article_search a WHERE MATCH (a.terms) AGAINST (? IN BOOLEAN MODE) AND " +
            PublishedNow("a"),
        boolean, now);
  AddTests(b, plan);
  b.Add(plan.newest ? " ORDER BY pt DESC, id DESC" : " ORDER BY score DESC, pt DESC, id DESC");
  b.Add(" LIMIT ? OFFSET ?", limit, offset);
}

}  // namespace

std::vector<std::string> PlanTerms(const std::vector<BooleanPart>& parts) {
  std::vector<std::string> terms{""};
  for (const BooleanPart& p : parts)
    if (IsWord(p)) terms.push_back(p.terms[0]);
  return terms;
}

SearchStatement PlanSearch(const std::vector<BooleanPart>& all,
                           const std::map<std::string, int64_t>& counts, const std::string& now,
                           int64_t limit, int64_t offset) {
  auto parts = Useful(all, counts);
  if (!parts) return {.text = {}, .args = {}, .empty = true};
  const Plan plan = MakePlan(*parts, counts, limit, offset);
  Builder b;
  b.Add("SELECT a.id, a.url, a.title, a.publish_time, s.body, ");
  if (plan.one_word) {
    // Scheduled articles are counted (only drafts are not): the ones due later are taken off.
    b.Add("CAST(? AS SIGNED) - (SELECT COUNT(*) FROM article_search x WHERE " + ScheduledNow("x") +
              " AND LOCATE(BINARY ?, x.terms) > 0)",
          plan.count, now, Bounded(plan.matched[0].terms[0]));
  } else {
    b.Add("r.total");
  }
  b.Add(
      ", (SELECT GROUP_CONCAT(CONCAT(t.url, '\x1f', t.tag) ORDER BY t.tag SEPARATOR '\x1e') "
      "FROM article_tag at JOIN tag t ON t.id = at.tag_id WHERE at.article_id = r.id) FROM (");
  AddInner(b, plan, now, limit, offset);
  b.Add(") r JOIN article a ON a.id = r.id JOIN article_search s ON s.article_id = r.id ORDER BY ");
  b.Add(plan.newest ? "r.pt DESC, r.id DESC" : "r.score DESC, r.pt DESC, r.id DESC");
  return std::move(b.s);
}

}  // namespace repositories
