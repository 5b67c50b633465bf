// quantiled: the statistics service for Orvana.
//
// With -exec and a known method it performs one computation and prints the result; otherwise
// it either performs the control verb of -service on its system service or runs as the
// service, serving the gRPC Quantile interface until SIGINT or SIGTERM.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "exec.h"
#include "logger.h"
#include "options.h"
#include "server.h"
#include "sysservice/sysservice.h"

namespace quantiled {
namespace {

const char kName[] = "RuvoQuantile";
const char kDisplayName[] = "Quantile - Orvana";
const char kDescription[] = "Quantile server for Orvana";

void writeStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string ownPath() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

// The empty type that the system-service layer drives.
struct Program {
  std::int64_t port;
  // Start hook: the server task of its own; returns at once.
  void Start() {
    std::int64_t p = port;
    std::thread([p] { serveQuantile(p); }).detach();
  }
  // Stop hook: nothing; the server task ends with the process.
  void Stop() {}
};

int runServiceMode(const Options& options) {
  // Step 1: the service description (the system service itself is found when a verb needs it).
  sysservice::Config config;
  config.name = kName;
  config.displayName = kDisplayName;
  config.description = kDescription;
  config.arguments = {"-port=" + std::to_string(options.port)};

  // Step 2: a control verb.
  if (!options.service.empty()) {
    const std::string& verb = options.service;
    std::string cause;
    if (!sysservice::isControlVerb(verb)) {
      cause = "Unknown action " + verb;
    } else if (verb == "install" && (options.port < 0 || options.port > 65535)) {
      cause = "invalid port " + std::to_string(options.port);
    } else {
      config.executable = ownPath();
      if (verb == "install" && config.executable.empty()) {
        cause = "cannot read the program's own path from /proc/self/exe";
      } else {
        sysservice::ProcessRunner runner;
        cause = sysservice::control(verb, config, sysservice::hostFromEnvironment(&runner));
      }
    }
    if (!cause.empty()) fatal("Failed to " + verb + " " + kDisplayName + ": " + cause);
    return 0;
  }

  // Step 3: run as the service. SIGINT and SIGTERM are blocked before any thread exists, so
  // that every thread inherits the mask and only sigwait receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGPIPE, SIG_IGN);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Program program{options.port};
  program.Start();
  int received = 0;
  if (sigwait(&stopSignals, &received) != 0) logLine("error: waiting for the stop signal failed");
  program.Stop();
  // Returning from main would wait for calls in flight in the server's destructor; the Part
  // wants the process to end at once.
  std::fflush(stdout);
  _exit(0);
}

}  // namespace
}  // namespace quantiled

int main(int argc, char** argv) {
  using namespace quantiled;
  Options options;
  std::string error;
  switch (parseOptions(argc, argv, options, error)) {
    case ParseOutcome::kHelp:
      std::fputs(usage().c_str(), stderr);
      return 0;
    case ParseOutcome::kError:
      std::fputs((error + "\n" + usage()).c_str(), stderr);
      return 2;
    case ParseOutcome::kOk:
      break;
  }
  if (options.exec && isExecMethod(options.method)) {
    writeStdout(runExec(options));
    return 0;
  }
  return runServiceMode(options);
}
