/*
 * Runs a Python script over a text by putting both into temporary files, starting the interpreter
 * through a shell and collecting what it prints.
 */
#include "test/server/python.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

namespace testsupport {

std::string RunPython(const std::string& script, const std::string& text) {
  // The process id and this counter together name the files, so parallel test processes and
  // repeated calls do not overwrite each other's.
  static std::atomic<int> runs{0};
  const std::string in = ::testing::TempDir() + "/python_" + std::to_string(getpid()) + "_" +
                         std::to_string(runs++) + ".in";
  const std::string py = in + ".py";
  std::ofstream(in, std::ios::binary) << text;
  std::ofstream(py) << script;
  std::string out;
  if (FILE* p = popen(("/usr/bin/python3 " + py + " " + in + " 2>&1").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  std::remove(in.c_str());
  std::remove(py.c_str());
  return out;
}

}  // namespace testsupport
