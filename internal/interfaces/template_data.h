// The data handed to a page's template: one name for the map type, so that
// handlers need not name the value library's.
#pragma once

#include "platform/value/value.h"

namespace interfaces {

// The data of one rendered page: text keys to values of any kind.
using TemplateData = platform::value::Map;

}  // namespace interfaces
