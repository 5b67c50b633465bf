/*
 * Builds each log line completely in memory and writes it to standard error under one process-wide
 * mutex; fatal takes the same path before ending the process.
 */
#include "logger.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace quantiled {
namespace {

std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

// Continues after a partial write or an interrupting signal; any other error drops the rest of the
// text.
void writeAll(const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void logLine(const std::string& message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string line = prefix;
  line += message;
  if (line.empty() || line.back() != '\n') line += '\n';
  std::lock_guard<std::mutex> lock(logMutex());
  writeAll(line);
}

void fatal(const std::string& message) {
  logLine(message);
  // _exit skips the stdio cleanup, so buffered output would be lost without this.
  std::fflush(stdout);
  _exit(1);
}

}  // namespace quantiled
