#pragma once

#include "platform/value/value.h"

namespace interfaces {

// The data of one rendered page: text keys to values of any kind.
using TemplateData = platform::value::Map;

}  // namespace interfaces
