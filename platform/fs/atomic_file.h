// Writing a file so that no reader ever sees it half written.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform::fs {

// Writes content to path: the bytes go to a new temporary file in the same
// folder (a name starting with ".tmp-"), are flushed to the disk, and the
// file is then renamed to path, replacing a file of that name. The folder
// must exist. On any failure the temporary file is removed and path is left
// as it was; the error names the step and the system's reason.
Status WriteFileAtomically(const std::string& path, std::string_view content);

// A new random name of 2 * bytes lower-case hexadecimal digits, from the
// system's random source.
std::string RandomHexName(size_t bytes = 16);

// A name made of the content: the first `bytes` bytes (at most 32) of its
// SHA-256 as 2 * bytes lower-case hexadecimal digits. Equal contents give
// equal names.
std::string ContentHexName(std::string_view content, size_t bytes = 16);

}  // namespace platform::fs
