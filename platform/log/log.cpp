/*
 * Turns a message into one timestamped, escaped line and writes it to standard error; Fatal() goes
 * through Print() and Print() through Format(), so all three share one layout.
 */
#include "platform/log/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/log/escape.h"

namespace platform::log {

std::string Format(long long epoch_seconds, std::string_view message) {
  std::time_t t = static_cast<std::time_t>(epoch_seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char prefix[64];
  // tm_year counts from 1900 and tm_mon from 0: 121 and 2 print as 2021/03.
  std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string line(prefix);
  AppendEscaped(line, message, Escape::kMessage);
  return line;
}

void Print(std::string_view message) {
  static std::mutex mu;
  std::string line = Format(static_cast<long long>(std::time(nullptr)), message);
  line.push_back('\n');
  // The line is complete before the lock is taken, so threads wait only for each other's write and
  // flush.
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Fatal(std::string_view message) {
  Print(message);
  std::exit(1);
}

}  // namespace platform::log
