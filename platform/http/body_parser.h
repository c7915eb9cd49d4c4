// Filling a declared record from a decoded request body.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/core/nullable_text.h"
#include "platform/core/result.h"
#include "platform/http/body_decoder.h"
#include "platform/value/record.h"

namespace platform::http {

namespace detail {
// The values of body whose key equals key (without letter case), in order.
std::vector<const BodyValue*> ValuesFor(const DecodedBody& body, std::string_view key);

Status Assign(std::string& dst, const std::vector<const BodyValue*>& v);
Status Assign(int64_t& dst, const std::vector<const BodyValue*>& v);
Status Assign(bool& dst, const std::vector<const BodyValue*>& v);
Status Assign(std::vector<std::string>& dst, const std::vector<const BodyValue*>& v);
Status Assign(NullableText& dst, const std::vector<const BodyValue*>& v);
}  // namespace detail

// Fills out from an already decoded body. Fields whose key is absent keep
// their value; map fields are never filled.
template <record::Described T>
Status FillRecord(const DecodedBody& body, T& out) {
  for (const auto& field : record::Schema<T>::Fields()) {
    auto values = detail::ValuesFor(body, body.by_form_key ? field.form_key() : field.name);
    if (values.empty()) continue;
    Status st = std::visit(
        [&](auto member) -> Status {
          auto& dst = out.*member;
          using F = std::decay_t<decltype(dst)>;
          if constexpr (std::is_same_v<F, std::map<int64_t, bool>>) {
            return Ok();
          } else {
            return detail::Assign(dst, values);
          }
        },
        field.member);
    PLATFORM_TRY(st);
  }
  return Ok();
}

// Decodes body by its content type and fills out.
template <record::Described T>
Status ParseBody(std::string_view content_type, std::string_view body, T& out) {
  PLATFORM_ASSIGN_OR_RETURN(auto decoded, DecodeBody(content_type, body));
  return FillRecord(decoded, out);
}

}  // namespace platform::http
