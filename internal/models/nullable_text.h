#pragma once

#include "platform/core/nullable_text.h"

namespace models {

// A text that may be NULL in the database; unset stands for NULL and is then empty.
using NullableText = platform::NullableText;

}  // namespace models
