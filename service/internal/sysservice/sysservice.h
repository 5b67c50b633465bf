// The system-service layer of quantiled: registers the program with the host's init system
// (systemd, Upstart, OpenRC or System V init) and asks it to start, stop or restart it.
//
// Two environment variables, read only here, let tests run the layer without touching the
// real system: QUANTILED_SYSROOT is prefixed to every file path the layer reads or writes
// (/etc/..., /run/..., /sbin/..., /var/...), and QUANTILED_INIT names the init system
// ("systemd", "upstart", "openrc", "sysv") instead of detecting it. Control commands
// (systemctl, update-rc.d, rc-update, rc-service, initctl) are looked up in PATH, so fake ones
// placed first in PATH stand in for them.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sysservice {

// The service description.
struct Config {
  std::string name;         // "RuvoQuantile"
  std::string displayName;  // "Quantile - Orvana"
  std::string description;  // "Quantile server for Orvana"
  std::string executable;   // absolute path of the program
  std::vector<std::string> arguments;
};

struct CommandResult {
  bool started = false;  // false: the command could not be run (not found, ...)
  int status = 0;        // exit status, or 128 + signal number
  std::string output;    // standard output
  std::string error;     // standard error, or why the command could not be run
};

// Runs control commands; the tests substitute a recording one.
class Runner {
 public:
  virtual ~Runner() = default;
  // Runs argv (argv[0] looked up in PATH unless it contains "/") and waits for it.
  virtual CommandResult run(const std::vector<std::string>& argv) = 0;
  // Whether a command of that name is found in PATH.
  virtual bool find(const std::string& command) = 0;
};

// Runs real processes: standard input from /dev/null, both outputs captured, the signal mask
// and the dispositions of SIGINT, SIGTERM and SIGPIPE reset in the child.
class ProcessRunner : public Runner {
 public:
  CommandResult run(const std::vector<std::string>& argv) override;
  bool find(const std::string& command) override;
};

// One init system. Every operation returns an empty text on success, else the cause.
class InitSystem {
 public:
  virtual ~InitSystem() = default;
  virtual std::string kind() const = 0;
  virtual std::string install() = 0;
  virtual std::string uninstall() = 0;
  virtual std::string start() = 0;
  virtual std::string stop() = 0;
  virtual std::string restart() = 0;
  // The registration file this init system uses.
  virtual std::string registrationPath() const = 0;
};

struct Host {
  std::string root;  // prefix of every path; empty for the real system
  Runner* runner = nullptr;
};

// The host as the environment describes it (QUANTILED_SYSROOT), with the given runner.
Host hostFromEnvironment(Runner* runner);

// The init system named by kind: "systemd", "upstart", "openrc" or "sysv"; null otherwise.
std::unique_ptr<InitSystem> makeInitSystem(const std::string& kind, const Config& config, const Host& host);

// The init system that manages the host: QUANTILED_INIT when set, otherwise systemd when
// <root>/run/systemd/system is a directory, then Upstart, then OpenRC, then System V init,
// which always serves. Sets `error` (and returns null) for an unknown QUANTILED_INIT.
std::unique_ptr<InitSystem> detect(const Config& config, const Host& host, std::string& error);

// The detected kind alone, without QUANTILED_INIT.
std::string detectKind(const Host& host);

// Whether verb is one of install, uninstall, start, stop, restart.
bool isControlVerb(const std::string& verb);

// Performs a control verb; an empty text on success, else the cause. An unknown verb gives
// "Unknown action <verb>" without looking at the host.
std::string control(const std::string& verb, const Config& config, const Host& host);

// Texts of the registration files, public for the tests.
std::string systemdUnit(const Config& config);
std::string sysvScript(const Config& config, const std::string& root);
std::string openrcScript(const Config& config, const std::string& root);
std::string upstartJob(const Config& config);

}  // namespace sysservice
