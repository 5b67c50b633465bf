/*
 * Registers a program as a system service and controls it through whichever init system the host
 * uses. A verb enters at control, which has detect pick one of four InitSystem classes, and that
 * object writes or removes its registration file and runs the system's own tools through the
 * Runner. The text functions build the registration files, each with the quoting its reader needs.
 * Operations return an empty string on success and a cause otherwise, and a later step runs only
 * when the earlier ones succeeded. File paths are prefixed with the host's root, while tool names
 * are looked up in PATH.
 */
#include "sysservice.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

extern char** environ;

namespace sysservice {
namespace fs = std::filesystem;

// ---------------------------------------------------------------- processes

namespace {

std::string trim(std::string s) {
  const char* blanks = " \t\r\n";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Meant for messages only: arguments are joined without quoting, so the text does not show where
// an argument with blanks begins or ends.
std::string joinCommand(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& a : argv) {
    if (!text.empty()) text += ' ';
    text += a;
  }
  return text;
}

}  // namespace

bool ProcessRunner::find(const std::string& command) {
  // As in a shell, a name with a slash is a path and is not looked up in PATH.
  if (command.find('/') != std::string::npos) return access(command.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty PATH entry stands for the current directory, so "/bin::/usr/bin" searches three
    // places.
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + command;
    struct stat st;
    // The regular-file test is needed because a directory can pass the X_OK check as well.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

// Starts the command, collects both output streams while it runs, then reaps it. When started is
// false, error tells why the launch failed; when it is true, error holds the command's standard
// error and status its outcome.
CommandResult ProcessRunner::run(const std::vector<std::string>& argv) {
  CommandResult result;
  if (argv.empty()) {
    result.error = "empty command";
    return result;
  }
  if (!find(argv[0])) {
    result.error = "exec: \"" + argv[0] + "\": executable file not found in $PATH";
    return result;
  }
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the original pipe ends out of the child, which gets only the copies made
  // as descriptors 1 and 2 below. A write end left open in some child would hold back the end of
  // file that the read loop waits for.
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is empty, so a tool that asks a question reads end of file instead of waiting
  // for an answer.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  // A blocked mask and ignored signals survive an exec. Resetting them lets the child react to
  // SIGINT, SIGTERM and SIGPIPE normally, whatever this process has set for itself.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the call. The list must end with a
  // null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // The spawn call returns its error number instead of setting errno, so the message below is
  // built from rc.
  int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop its own write ends. Otherwise the pipes would not reach end of file after
  // the child exits, and the loop would run until the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    result.error = "exec: \"" + argv[0] + "\": " + std::strerror(rc);
    return result;
  }
  result.started = true;
  // Both pipes are polled together: draining one to its end first could block forever if the child
  // filled the other and stopped to wait.
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buffer[4096];
  // A control command gets two minutes; then it is killed and the call fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool timedOut = false;
  while (open > 0) {
    // The remaining time is worked out anew in each round, so output that keeps arriving, or an
    // interrupted poll, cannot extend the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The wait ran out without data; the next round finds no time left and kills the child.
    if (ready == 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.output : result.error).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // Reached at end of file or on a real read error. poll skips negative descriptors, so -1
        // retires this pipe while the other goes on.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Pipes are still open here only after a timeout or a failed poll.
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  // The child must be waited for even after a kill, or it would remain as a zombie. A signal may
  // interrupt the wait, so it is repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is mapped the way shells do it: SIGKILL, number 9, becomes 137. It is
  // therefore non-zero and counts as a failure in runChecked.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (timedOut) result.error += (result.error.empty() ? "" : "\n") + std::string("killed after 120 seconds");
  return result;
}

// ---------------------------------------------------------------- shared helpers

namespace {

// The cause text of a failed command: the command, its exit status and its standard error.
std::string runChecked(Runner& runner, const std::vector<std::string>& argv) {
  CommandResult r = runner.run(argv);
  if (!r.started) return joinCommand(argv) + ": " + trim(r.error);
  if (r.status == 0) return {};
  std::string cause = joinCommand(argv) + ": exit status " + std::to_string(r.status);
  std::string detail = trim(r.error);
  // Some tools explain a failure on standard output, so that is used when standard error is blank.
  if (detail.empty()) detail = trim(r.output);
  if (!detail.empty()) cause += ": " + detail;
  return cause;
}

// Looks at the entry itself without following a link, so a dangling link counts as present.
// removeLinks needs this to find links whose script is gone.
bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Creates missing parent folders and replaces an existing file. The mode is set explicitly
// afterwards, so the umask does not affect the final permissions.
std::string writeFile(const std::string& path, const std::string& text, fs::perms mode) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return "cannot create " + fs::path(path).parent_path().string() + ": " + ec.message();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + path + ": " + std::strerror(errno);
    out << text;
    // Closing before the test brings out errors that appear only when buffered text is flushed,
    // such as a full disk.
    out.close();
    if (!out) return "cannot write " + path;
  }
  fs::permissions(path, mode, ec);
  if (ec) return "cannot set the mode of " + path + ": " + ec.message();
  return {};
}

std::string removeFile(const std::string& path) {
  std::error_code ec;
  // Removing a file that does not exist is not an error, so cleanup code may call this without
  // checking first.
  fs::remove(path, ec);
  if (ec) return "cannot remove " + path + ": " + ec.message();
  return {};
}

std::string alreadyInstalled(const std::string& path) { return "Init already exists: " + path; }
std::string notInstalled(const std::string& name, const std::string& path) {
  return name + " is not installed: " + path + " does not exist";
}

// Single-quoted for a POSIX shell.
std::string shellQuote(const std::string& s) {
  // Inside single quotes only the quote itself is special, so it closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// One word of a systemd command line: "%" and "$" doubled (specifiers and variables), and
// double quotes (with backslash escapes) around a word with blanks, quotes or backslashes.
std::string systemdWord(const std::string& s) {
  std::string escaped;
  // An empty argument must be written as a pair of quotes, or it would vanish from the command
  // line. As an example of the other rules, the word a b$ becomes "a b$$".
  bool quote = s.empty();
  for (char c : s) {
    if (c == '%' || c == '$') {
      escaped += c;
      escaped += c;
    } else if (c == '"' || c == '\\') {
      escaped += '\\';
      escaped += c;
      quote = true;
    } else {
      if (c == ' ' || c == '\t' || c == '\'' || c == ';') quote = true;
      escaped += c;
    }
  }
  return quote ? "\"" + escaped + "\"" : escaped;
}

std::string systemdText(const std::string& s) {
  std::string escaped;
  for (char c : s) {
    if (c == '%') escaped += '%';
    // A line break would end the setting and turn the rest into a line of its own, so it becomes a
    // blank.
    if (c == '\n') {
      escaped += ' ';
      continue;
    }
    escaped += c;
  }
  return escaped;
}

// A double-quoted word for an Upstart exec line (run by /bin/sh -e).
std::string doubleQuote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    // These four characters keep a meaning inside double quotes in a shell, so each gets a
    // backslash.
    if (c == '"' || c == '\\' || c == '$' || c == '`') q += '\\';
    q += c;
  }
  return q + "\"";
}

// ---------------------------------------------------------------- systemd

class Systemd : public InitSystem {
 public:
  // Config and Host are copied, but the runner inside Host is a plain pointer, so the Runner must
  // outlive this object.
  Systemd(const Config& c, const Host& h) : config_(c), host_(h) {}
  std::string kind() const override { return "systemd"; }
  std::string registrationPath() const override {
    return host_.root + "/etc/systemd/system/" + config_.name + ".service";
  }

  // The unit file has to exist before the reload, and systemd has to know it before it can be
  // enabled. The service is not started here. If a step fails, the file is removed and the first
  // error is returned, even if the removal fails too.
  std::string install() override {
    std::string path = registrationPath();
    if (exists(path)) return alreadyInstalled(path);
    std::string error = writeFile(path, systemdUnit(config_), fs::perms(0644));
    if (error.empty()) error = runChecked(*host_.runner, {"systemctl", "daemon-reload"});
    if (error.empty()) error = runChecked(*host_.runner, {"systemctl", "enable", unit()});
    if (!error.empty()) removeFile(path);  // leave no half registration behind
    return error;
  }

  // The unit is disabled while its file still exists, because systemctl reads the install section
  // from it. If that fails the file stays, so the call can be repeated. The last reload makes
  // systemd forget the unit.
  std::string uninstall() override {
    std::string path = registrationPath();
    if (!exists(path)) return notInstalled(config_.name, path);
    std::string error = runChecked(*host_.runner, {"systemctl", "disable", unit()});
    if (!error.empty()) return error;
    error = removeFile(path);
    if (!error.empty()) return error;
    return runChecked(*host_.runner, {"systemctl", "daemon-reload"});
  }

  std::string start() override { return runChecked(*host_.runner, {"systemctl", "start", unit()}); }
  std::string stop() override { return runChecked(*host_.runner, {"systemctl", "stop", unit()}); }
  std::string restart() override { return runChecked(*host_.runner, {"systemctl", "restart", unit()}); }

 private:
  std::string unit() const { return config_.name + ".service"; }
  Config config_;
  Host host_;
};

// ---------------------------------------------------------------- System V init

class SysV : public InitSystem {
 public:
  SysV(const Config& c, const Host& h) : config_(c), host_(h) {}
  std::string kind() const override { return "sysv"; }
  std::string registrationPath() const override { return host_.root + "/etc/init.d/" + config_.name; }

  std::string install() override {
    std::string path = registrationPath();
    if (exists(path)) return alreadyInstalled(path);
    std::string error = writeFile(path, sysvScript(config_, host_.root), fs::perms(0755));
    if (!error.empty()) return error;
    // update-rc.d manages the runlevel links where it is present; elsewhere they are made by hand.
    if (host_.runner->find("update-rc.d")) {
      error = runChecked(*host_.runner, {"update-rc.d", config_.name, "defaults"});
    } else {
      error = makeLinks();
    }
    if (!error.empty()) {
      // Either way may have created some links before failing, so they are cleared along with the
      // script.
      removeLinks();
      removeFile(path);
    }
    return error;
  }

  std::string uninstall() override {
    std::string path = registrationPath();
    if (!exists(path)) return notInstalled(config_.name, path);
    if (host_.runner->find("update-rc.d")) {
      // Without -f, update-rc.d refuses to remove the links while the script is still in place.
      std::string error = runChecked(*host_.runner, {"update-rc.d", "-f", config_.name, "remove"});
      if (!error.empty()) return error;
    }
    // Also clears the links that makeLinks creates. The script goes last, since its presence marks
    // the service as installed and lets a failed uninstall be tried again.
    std::string error = removeLinks();
    if (!error.empty()) return error;
    return removeFile(path);
  }

  std::string start() override { return script("start"); }
  std::string stop() override { return script("stop"); }
  std::string restart() override { return script("restart"); }

 private:
  std::string script(const char* verb) {
    std::string path = registrationPath();
    // Checked first so that the user reads that the service is not installed, not that an
    // executable is missing.
    if (!exists(path)) return notInstalled(config_.name, path);
    return runChecked(*host_.runner, {path, verb});
  }

  std::string linkPath(int level) const {
    // Levels 2 to 5 start the service and 0, 1 and 6 stop it, matching the Default-Start and
    // Default-Stop lines in sysvScript. Level 3 gives rc3.d/S50 plus the name, level 6 gives
    // rc6.d/K02 plus the name.
    bool startLevel = level >= 2 && level <= 5;
    return host_.root + "/etc/rc" + std::to_string(level) + ".d/" + (startLevel ? "S50" : "K02") + config_.name;
  }

  std::string makeLinks() {
    for (int level : {0, 1, 2, 3, 4, 5, 6}) {
      std::string link = linkPath(level);
      std::error_code ec;
      fs::create_directories(fs::path(link).parent_path(), ec);
      if (ec) return "cannot create " + fs::path(link).parent_path().string() + ": " + ec.message();
      // create_symlink fails if the name is taken, so a stale link is removed first. An error here
      // is overwritten by the next call, which then fails itself if the entry is still there.
      fs::remove(link, ec);
      // The target is relative to the rc folder, so the link stays valid under a different root.
      fs::create_symlink("../init.d/" + config_.name, link, ec);
      if (ec) return "cannot link " + link + ": " + ec.message();
    }
    return {};
  }

  std::string removeLinks() {
    for (int level : {0, 1, 2, 3, 4, 5, 6}) {
      std::string link = linkPath(level);
      if (!exists(link)) continue;
      std::string error = removeFile(link);
      if (!error.empty()) return error;
    }
    return {};
  }

  Config config_;
  Host host_;
};

// ---------------------------------------------------------------- OpenRC

class OpenRC : public InitSystem {
 public:
  OpenRC(const Config& c, const Host& h) : config_(c), host_(h) {}
  std::string kind() const override { return "openrc"; }
  std::string registrationPath() const override { return host_.root + "/etc/init.d/" + config_.name; }

  // The script must be executable, and rc-update then adds it to the default runlevel. If that
  // fails, the script is removed again.
  std::string install() override {
    std::string path = registrationPath();
    if (exists(path)) return alreadyInstalled(path);
    std::string error = writeFile(path, openrcScript(config_, host_.root), fs::perms(0755));
    if (error.empty()) error = runChecked(*host_.runner, {"rc-update", "add", config_.name, "default"});
    if (!error.empty()) removeFile(path);
    return error;
  }

  std::string uninstall() override {
    std::string path = registrationPath();
    if (!exists(path)) return notInstalled(config_.name, path);
    std::string error = runChecked(*host_.runner, {"rc-update", "delete", config_.name, "default"});
    if (!error.empty()) return error;
    return removeFile(path);
  }

  std::string start() override { return runChecked(*host_.runner, {"rc-service", config_.name, "start"}); }
  std::string stop() override { return runChecked(*host_.runner, {"rc-service", config_.name, "stop"}); }
  std::string restart() override { return runChecked(*host_.runner, {"rc-service", config_.name, "restart"}); }

 private:
  Config config_;
  Host host_;
};

// ---------------------------------------------------------------- Upstart

class Upstart : public InitSystem {
 public:
  Upstart(const Config& c, const Host& h) : config_(c), host_(h) {}
  std::string kind() const override { return "upstart"; }
  std::string registrationPath() const override { return host_.root + "/etc/init/" + config_.name + ".conf"; }

  // There is no separate enable step: once the configuration is reloaded, the start condition in
  // the job file takes effect.
  std::string install() override {
    std::string path = registrationPath();
    if (exists(path)) return alreadyInstalled(path);
    std::string error = writeFile(path, upstartJob(config_), fs::perms(0644));
    if (error.empty()) error = runChecked(*host_.runner, {"initctl", "reload-configuration"});
    if (!error.empty()) removeFile(path);
    return error;
  }

  std::string uninstall() override {
    std::string path = registrationPath();
    if (!exists(path)) return notInstalled(config_.name, path);
    // The file goes first here, because the reload drops a job only when its file is gone.
    std::string error = removeFile(path);
    if (!error.empty()) return error;
    return runChecked(*host_.runner, {"initctl", "reload-configuration"});
  }

  std::string start() override { return runChecked(*host_.runner, {"initctl", "start", config_.name}); }
  std::string stop() override { return runChecked(*host_.runner, {"initctl", "stop", config_.name}); }
  std::string restart() override { return runChecked(*host_.runner, {"initctl", "restart", config_.name}); }

 private:
  Config config_;
  Host host_;
};

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// A file that cannot be opened counts as not containing the text, so a missing inittab is simply
// no sign of OpenRC.
bool fileContains(const std::string& path, const std::string& needle) {
  std::ifstream in(path);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  return text.str().find(needle) != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------- registration texts

std::string systemdUnit(const Config& config) {
  std::string exec = systemdWord(config.executable);
  for (const std::string& a : config.arguments) exec += " " + systemdWord(a);
  std::string unit;
  unit += "[Unit]\n";
  unit += "Description=" + systemdText(config.description) + "\n";
  unit += "After=network.target\n";
  unit += "\n[Service]\n";
  // With this type systemd treats the started process as the service itself, so the program must
  // stay in the foreground.
  unit += "Type=simple\n";
  unit += "ExecStart=" + exec + "\n";
  // A clean exit is left alone; a failing exit or a crash is followed by a new start after 5
  // seconds.
  unit += "Restart=on-failure\n";
  unit += "RestartSec=5\n";
  unit += "\n[Install]\n";
  unit += "WantedBy=multi-user.target\n";
  return unit;
}

std::string sysvScript(const Config& config, const std::string& root) {
  // The command is pasted into the script as shell source, so each word is quoted on its own and
  // reaches the program unchanged.
  std::string command = shellQuote(config.executable);
  for (const std::string& a : config.arguments) command += " " + shellQuote(a);
  std::string s;
  s += "#!/bin/sh\n";
  s += "### BEGIN INIT INFO\n";
  s += "# Provides:          " + config.name + "\n";
  s += "# Required-Start:    $local_fs $network $remote_fs $syslog\n";
  s += "# Required-Stop:     $local_fs $network $remote_fs $syslog\n";
  s += "# Default-Start:     2 3 4 5\n";
  s += "# Default-Stop:      0 1 6\n";
  s += "# Short-Description: " + config.displayName + "\n";
  s += "# Description:       " + config.description + "\n";
  s += "### END INIT INFO\n\n";
  s += "name=" + shellQuote(config.name) + "\n";
  // The root is written into the script, so the pid and log files stay below it when the script is
  // run later without the environment variable.
  s += "pid_file=" + shellQuote(root + "/var/run/" + config.name + ".pid") + "\n";
  s += "stdout_log=" + shellQuote(root + "/var/log/" + config.name + ".log") + "\n";
  // This log is appended to over many starts. do_start therefore notes its size first and searches
  // only what follows: with 500 bytes present, it reads from byte 501, so an old listening line
  // cannot pass for a new one.
  s += "stderr_log=" + shellQuote(root + "/var/log/" + config.name + ".err") + "\n";
  // is_running leaves the process number in pid, which do_stop then signals, so the check must
  // come before the kill. In do_start, exec replaces the subshell with the program, which makes
  // the saved $! the program's own number. The start polls 50 times at 0.1 seconds and also
  // succeeds if the process still lives without having printed its line. The stop polls 100 times,
  // about 10 seconds, and keeps the pid file if the process is still running, so a later stop can
  // find it.
  s += R"SH(
# Whether the process of the pid file lives (a zombie has ended).
is_running() {
    [ -f "$pid_file" ] || return 1
    pid=$(cat "$pid_file" 2>/dev/null)
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
    if [ -r "/proc/$pid/stat" ]; then
        state=$(sed 's/^.*) //' "/proc/$pid/stat" | cut -c1)
        [ "$state" != Z ] || return 1
    fi
    return 0
}

do_start() {
    if is_running; then
        echo "$name is already running"
        return 0
    fi
    mkdir -p "$(dirname "$pid_file")" "$(dirname "$stdout_log")" || return 1
    touch "$stderr_log" || return 1
    before=$(wc -c < "$stderr_log")
    ( trap '' HUP; exec )SH" + command + R"SH( </dev/null >>"$stdout_log" 2>>"$stderr_log" ) &
    echo $! > "$pid_file"
    # Up to 5 seconds for the listening line; a process that ends meanwhile failed.
    i=0
    while [ $i -lt 50 ]; do
        if ! is_running; then
            rm -f "$pid_file"
            echo "$name ended at once: $(tail -c +$((before + 1)) "$stderr_log" | tail -n 3 | tr '\n' ' ')" >&2
            return 1
        fi
        if tail -c +$((before + 1)) "$stderr_log" | grep -q "server listening at"; then
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    return 0
}

do_stop() {
    if ! is_running; then
        rm -f "$pid_file"
        echo "$name is not running"
        return 0
    fi
    kill -TERM "$pid" || return 1
    i=0
    while [ $i -lt 100 ]; do
        is_running || break
        sleep 0.1
        i=$((i + 1))
    done
    if is_running; then
        echo "$name did not stop within 10 seconds" >&2
        return 1
    fi
    rm -f "$pid_file"
    return 0
}

case "$1" in
    start) do_start ;;
    stop) do_stop ;;
    restart|force-reload) do_stop && do_start ;;
    status)
        if is_running; then
            echo "$name is running"
        else
            echo "$name is stopped"
            exit 3
        fi
        ;;
    *)
        echo "Usage: $0 {start|stop|restart|status}" >&2
        exit 2
        ;;
esac
)SH";
  return s;
}

std::string openrcScript(const Config& config, const std::string& root) {
  std::string args;
  for (const std::string& a : config.arguments) args += (args.empty() ? "" : " ") + a;
  std::string s;
  s += "#!/sbin/openrc-run\n";
  s += "name=" + shellQuote(config.displayName) + "\n";
  s += "description=" + shellQuote(config.description) + "\n";
  s += "command=" + shellQuote(config.executable) + "\n";
  s += "command_args=" + shellQuote(args) + "\n";
  // The program does not detach by itself, so OpenRC puts it in the background and records its
  // process in the pidfile set next; this mode requires one.
  s += "command_background=true\n";
  s += "pidfile=" + shellQuote(root + "/run/" + config.name + ".pid") + "\n";
  s += "output_log=" + shellQuote(root + "/var/log/" + config.name + ".log") + "\n";
  s += "error_log=" + shellQuote(root + "/var/log/" + config.name + ".err") + "\n";
  s += "\ndepend() {\n    need net\n}\n";
  return s;
}

std::string upstartJob(const Config& config) {
  std::string exec = doubleQuote(config.executable);
  for (const std::string& a : config.arguments) exec += " " + doubleQuote(a);
  std::string s;
  s += "# " + config.displayName + "\n";
  s += "description " + doubleQuote(config.description) + "\n\n";
  s += "start on filesystem or runlevel [2345]\n";
  // Matches any runlevel outside 2 to 5, such as halt, single user or reboot.
  s += "stop on runlevel [!2345]\n\n";
  s += "respawn\n";
  // Upstart gives up when the job respawns more than 10 times within 5 seconds, which ends a crash
  // loop.
  s += "respawn limit 10 5\n\n";
  s += "exec " + exec + "\n";
  return s;
}

// ---------------------------------------------------------------- detection and control

Host hostFromEnvironment(Runner* runner) {
  Host host;
  const char* root = std::getenv("QUANTILED_SYSROOT");
  if (root != nullptr && *root != '\0') {
    // absolute, since the init scripts written below it name their pid and log files by it
    std::error_code ec;
    fs::path absolute = fs::absolute(root, ec);
    // Normalising is purely textual: "a/../b" seen from /tmp becomes "/tmp/b". If no absolute path
    // can be formed, the given text is used. Trailing slashes are then cut, because the paths
    // appended to root start with one; a root of "/" thus becomes empty.
    host.root = ec ? std::string(root) : absolute.lexically_normal().string();
    while (!host.root.empty() && host.root.back() == '/') host.root.pop_back();
  }
  host.runner = runner;
  return host;
}

// The names accepted here must agree with those detectKind returns. An unknown name gives a null
// pointer, which detect turns into an error.
std::unique_ptr<InitSystem> makeInitSystem(const std::string& kind, const Config& config, const Host& host) {
  if (kind == "systemd") return std::make_unique<Systemd>(config, host);
  if (kind == "upstart") return std::make_unique<Upstart>(config, host);
  if (kind == "openrc") return std::make_unique<OpenRC>(config, host);
  if (kind == "sysv") return std::make_unique<SysV>(config, host);
  return nullptr;
}

std::string detectKind(const Host& host) {
  // systemd only when it runs: its runtime folder, never the mere presence of systemctl.
  if (isDirectory(host.root + "/run/systemd/system")) return "systemd";
  // The order of the tests matters, since a host can carry files of several systems and the first
  // match wins.
  if (exists(host.root + "/sbin/upstart-udev-bridge")) return "upstart";
  std::string initctl = host.root + "/sbin/initctl";
  if (exists(initctl) && host.runner != nullptr) {
    // The presence of initctl alone does not decide; it must run successfully and name upstart in
    // its version text. Without a runner this test is skipped.
    CommandResult r = host.runner->run({initctl, "--version"});
    if (r.started && r.status == 0 && r.output.find("upstart") != std::string::npos) return "upstart";
  }
  if (exists(host.root + "/sbin/openrc-run") || exists(host.root + "/sbin/openrc") ||
      isDirectory(host.root + "/run/openrc") || fileContains(host.root + "/etc/inittab", "openrc")) {
    return "openrc";
  }
  // The fallback when no other system is recognised.
  return "sysv";
}

std::unique_ptr<InitSystem> detect(const Config& config, const Host& host, std::string& error) {
  const char* forced = std::getenv("QUANTILED_INIT");
  if (forced != nullptr && *forced != '\0') {
    // A forced name bypasses detection entirely, so the files on the host are not looked at. error
    // is written only when that name is unknown.
    auto system = makeInitSystem(forced, config, host);
    if (!system) error = std::string("unknown init system ") + forced + " (QUANTILED_INIT)";
    return system;
  }
  return makeInitSystem(detectKind(host), config, host);
}

bool isControlVerb(const std::string& verb) {
  return verb == "install" || verb == "uninstall" || verb == "start" || verb == "stop" || verb == "restart";
}

std::string control(const std::string& verb, const Config& config, const Host& host) {
  if (!isControlVerb(verb)) return "Unknown action " + verb;
  std::string error;
  std::unique_ptr<InitSystem> system = detect(config, host, error);
  if (!system) return error;
  if (verb == "install") return system->install();
  if (verb == "uninstall") return system->uninstall();
  if (verb == "start") return system->start();
  if (verb == "stop") return system->stop();
  // Only restart can be left here, because isControlVerb has already turned away other words. A
  // new verb must be added in both places, or it would end up as a restart.
  return system->restart();
}

}  // namespace sysservice
