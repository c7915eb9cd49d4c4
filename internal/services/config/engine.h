// The template engine over the page templates, with the system's template functions.
#pragma once

#include <memory>

#include "internal/interfaces/env.h"
#include "platform/http/ctx.h"
#include "platform/templates/clock.h"
#include "platform/templates/datetime.h"
#include "platform/templates/engine.h"

namespace services::config {

inline constexpr std::string_view kTemplateDir = "./../../internal/templates";
inline constexpr std::string_view kTemplateExtension = ".html";

// True when item i (counted from 0) of n ends a row of three and is not the last.
bool gridsep(int64_t i, int64_t n);

// Registers "now", "noescape", "gridsep", "version" and "ga" on an engine; "now"
// reads clock (which must outlive the engine).
void RegisterFunctions(
    platform::templates::Engine& engine, const interfaces::IEnv& env,
    const platform::templates::Clock& clock = platform::templates::SystemClock());

// The engine over the template folder, as the web server's views.
std::shared_ptr<platform::http::Views> initEngine(const interfaces::IEnv& env,
                                                  std::string dir = std::string(kTemplateDir));

}  // namespace services::config
