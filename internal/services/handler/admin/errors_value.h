#pragma once

#include <map>
#include <string>

#include "platform/value/value.h"

namespace services::handler::admin {

// The messages of a rejected form as template data ("errors").
inline platform::value::Value ErrorsValue(const std::map<std::string, std::string>& errors) {
  platform::value::Map m;
  for (const auto& [k, v] : errors) m.emplace(k, platform::value::Value(v));
  return platform::value::Value(std::move(m));
}

}  // namespace services::handler::admin
