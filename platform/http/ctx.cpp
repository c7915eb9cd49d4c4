/*
 * Carries one request through the chain of handlers and gathers the answer they build. The
 * constructor picks the entry list for the request's method; Next() moves a single position along
 * that list and calls the next match, so handlers nest and whatever follows a handler's own Next()
 * runs on the way back. When the list runs out, the walk ends as passed guards, as a move to a
 * worker, or as a 404 or 405 error.
 */
#include "platform/http/ctx.h"

#include <algorithm>

#include "platform/core/ascii.h"
#include "platform/http/chain.h"
#include "platform/http/methods.h"
#include "platform/http/text.h"

namespace platform::http {

namespace {
// The first value of key among decoded pairs, or nullptr.
const std::string* FirstOf(const std::vector<std::pair<std::string, std::string>>& pairs,
                           std::string_view key) {
  for (const auto& [k, v] : pairs)
    if (k == key) return &v;
  return nullptr;
}
}  // namespace

Ctx::Ctx(const detail::Request& req, const detail::Chain& chain, const platform::Context& context,
         const Views* views)
    : req_(req), chain_(chain), context_(context), views_(views) {
  method_index_ = MethodIndex(req.method);
  path_ = TargetPath(req.target);
  size_t q = req.target.find('?');
  if (q != std::string_view::npos) query_ = req.target.substr(q + 1);
  match_path_ = MatchForm(path_);
  // A method without an index leaves entries_ null, and Next() then goes straight to its
  // end-of-chain steps.
  if (method_index_ >= 0) entries_ = &chain.entries[method_index_];
  // A cached page sets six headers: one allocation for them rather than four.
  resp_headers_.reserve(8);
}

std::string_view Ctx::Params(std::string_view name) const {
  for (const auto& [k, v] : params_)
    if (k == name) return v;
  return {};
}

std::string Ctx::ClientAddress() const {
  const auto* trusted = req_.trusted_proxies;
  auto is_trusted = [trusted](std::string_view a) {
    return std::find(trusted->begin(), trusted->end(), a) != trusted->end();
  };
  // The null test has to come before is_trusted, which reads the list. A peer outside the list
  // gets its own address back, and its X-Forwarded-For has no say.
  if (trusted == nullptr || trusted->empty() || !is_trusted(req_.peer))
    return std::string(req_.peer);
  // Every header in order, every entry in order: later ones were added by
  // proxies nearer to us.
  std::vector<std::string_view> hops;
  for (const auto& [k, v] : req_.headers) {
    if (!ascii::EqualsIgnoreCase(k, "X-Forwarded-For")) continue;
    AnyListEntry(v, [&hops](std::string_view hop) {
      hops.push_back(hop);
      return false;
    });
  }
  std::string_view client = req_.peer;
  // With peer P and proxy Q both in the list and a header "A, B, Q", the walk passes Q and stops
  // at B; A is not looked at.
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    client = *it;
    if (!is_trusted(client)) break;
  }
  return std::string(client);
}

std::string_view Ctx::Get(std::string_view header) const {
  for (const auto& [k, v] : req_.headers)
    if (ascii::EqualsIgnoreCase(k, header)) return v;
  return {};
}

std::string Ctx::FormValue(std::string_view key, std::string_view def) const {
  std::string found;
  auto query = ParseUrlEncoded(query_);
  // A key found in the query ends the search even when its value is empty: for "?a=" the body is
  // not consulted and def is returned.
  if (const std::string* v = FirstOf(query, key)) {
    found = *v;
  } else {
    std::string type = MediaType(Get("Content-Type"));
    if (type == "application/x-www-form-urlencoded") {
      auto body = ParseUrlEncoded(req_.body);
      if (const std::string* b = FirstOf(body, key)) found = *b;
    } else if (type == "multipart/form-data") {
      auto parts = ParseMultipart(Get("Content-Type"), req_.body);
      if (parts.ok())
        if (const std::string* b = FirstOf(*parts, key)) found = *b;
    }
  }
  if (found.empty()) return std::string(def);
  return found;
}

Status Ctx::Render(std::string_view name, const value::Map& data, std::string_view layout) {
  if (!views_) return Error("render: no template engine is configured");
  // Pages of one site have similar sizes: start from the recent size on this
  // thread instead of growing the buffer from nothing every time.
  thread_local size_t recent_size = 0;
  std::string out;
  out.reserve(recent_size);
  PLATFORM_TRY(views_->Render(out, name, data, layout));
  // The estimate drops by about an eighth per render at most: after 8000 bytes, a page of 1000
  // leaves 7000. One small page does not undo it, and one huge page does not hold it up for good.
  recent_size = std::max(out.size(), recent_size - recent_size / 8);
  SetBody(std::move(out));
  Set("Content-Type", "text/html; charset=utf-8");
  return Ok();
}

Status Ctx::RenderTo(std::string& out, std::string_view name, const value::Map& data,
                     std::string_view layout) const {
  if (!views_) return Error("render: no template engine is configured");
  return views_->Render(out, name, data, layout);
}

Status Ctx::Redirect(std::string_view location) {
  status_ = 302;
  Set("Location", location);
  return Ok();
}

namespace detail {
const Error& ErrOffload() {
  static const Error kOffload("http: served on a worker");
  return kOffload;
}
}  // namespace detail

Status Ctx::Offload() const { return detail::ErrOffload(); }

Status Ctx::Next() {
  if (entries_) {
    while (next_ < entries_->size()) {
      // The position moves on before the handler runs, so a Next() inside it resumes after this
      // entry.
      const detail::Entry& e = (*entries_)[next_++];
      // In kGuards this skips entries that are not guards, in kAfterGuards those that are.
      if (stage_ != Stage::kWhole && e.guard != (stage_ == Stage::kGuards)) continue;
      // Parameters belong to the entry tried last, so a handler reads its own before it calls
      // Next().
      params_.clear();
      if (e.Matches(match_path_, path_, &params_)) {
        if (inline_ && !e.inline_ok) return Offload();
        return (*e.handler)(*this);
      }
    }
  }
  // Reached when each matching guard has called Next(), or when none matched.
  if (stage_ == Stage::kGuards) {
    guards_passed_ = true;
    return Ok();
  }
  // The outcome is an error for the error handler, which may block.
  if (inline_) return Offload();
  return EndOfChain();
}

Status Ctx::EndOfChain() {
  params_.clear();
  std::string allow;
  for (size_t m = 0; m < kMethodCount; ++m) {
    if (static_cast<int>(m) == method_index_) continue;
    for (const detail::Entry& e : chain_.entries[m]) {
      // Entries without a route do not count, and one match per method is enough: a path routed
      // for GET alone, asked with POST, gives 405 and "Allow: GET".
      if (e.route && e.route->Match(match_path_, path_, nullptr)) {
        if (!allow.empty()) allow += ", ";
        allow += kMethods[m];
        break;
      }
    }
  }
  if (!allow.empty()) {
    Set("Allow", allow);
    return Error::Http(405, "Method Not Allowed");
  }
  return Error::Http(404, "Cannot " + std::string(req_.method) + " " + std::string(path_));
}

// Set and Append add an entry only when no name matches, so a name occurs at most once and the
// first match is the only one.
void Ctx::Set(std::string_view header, std::string_view value) {
  for (auto& [k, v] : resp_headers_) {
    if (ascii::EqualsIgnoreCase(k, header)) {
      v.assign(value);
      return;
    }
  }
  resp_headers_.emplace_back(std::string(header), std::string(value));
}

void Ctx::Append(std::string_view header, std::string_view value) {
  for (auto& [k, v] : resp_headers_) {
    if (ascii::EqualsIgnoreCase(k, header)) {
      if (!v.empty()) v += ", ";
      v += value;
      return;
    }
  }
  resp_headers_.emplace_back(std::string(header), std::string(value));
}

void Ctx::Del(std::string_view header) {
  std::erase_if(resp_headers_,
                [&](const auto& kv) { return ascii::EqualsIgnoreCase(kv.first, header); });
}

std::string_view Ctx::ResponseHeader(std::string_view name) const {
  for (const auto& [k, v] : resp_headers_)
    if (ascii::EqualsIgnoreCase(k, name)) return v;
  return {};
}

void Ctx::SetLocal(std::string key, std::string value) {
  for (auto& [k, v] : locals_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  locals_.emplace_back(std::move(key), std::move(value));
}

std::string_view Ctx::Local(std::string_view key) const {
  for (const auto& [k, v] : locals_)
    if (k == key) return v;
  return {};
}

}  // namespace platform::http
