// Runs a Python script of Debian's interpreter on a text, for page tests that
// judge an answer with a reader that is not ours (feedparser, json).
#pragma once

#include <string>

namespace testsupport {

// Writes text to a file, runs /usr/bin/python3 with script and that file's
// path as its argument, and gives what the script printed (standard error
// included).
std::string RunPython(const std::string& script, const std::string& text);

}  // namespace testsupport
