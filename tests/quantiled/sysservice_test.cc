// The init-system layer per init system, with a temporary root and a recording command runner;
// and systemd-analyze verify on the generated unit. Nothing here touches the real /etc.
//
// usage: quantiled_sysservice <quantiled binary>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sysservice/sysservice.h"

namespace fs = std::filesystem;

namespace {

// Path of the server binary, taken from the command line. It stays empty without an argument, and
// only SystemdAnalyzeVerify needs it.
std::string gBinary;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// search in the calling test.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Records every command; answers with the result set for its text (success otherwise).
class RecordingRunner : public sysservice::Runner {
 public:
  // The key is argv joined by single blanks: {"systemctl", "start", "X.service"} becomes
  // "systemctl start X.service". The text is recorded before the result is looked up, so failing
  // commands are listed too.
  sysservice::CommandResult run(const std::vector<std::string>& argv) override {
    std::string text;
    for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
    commands.push_back(text);
    auto it = results.find(text);
    if (it != results.end()) return it->second;
    // started has to be set here, since a result without it reads as a program that could not be
    // launched.
    sysservice::CommandResult ok;
    ok.started = true;
    return ok;
  }
  // Answers from the set instead of the real PATH, so each test decides which helper programs
  // exist. By default there are none.
  bool find(const std::string& command) override { return present.count(command) > 0; }

  // Describes a command that ran and exited with the given status. For one that could not be
  // started, a test puts a result without started into the map itself.
  void fail(const std::string& command, int status, const std::string& error) {
    sysservice::CommandResult r;
    r.started = true;
    r.status = status;
    r.error = error;
    results[command] = r;
  }

  // In call order. Tests clear it between steps, so that the next comparison sees only the
  // commands of that step.
  std::vector<std::string> commands;
  std::map<std::string, sysservice::CommandResult> results;
  std::set<std::string> present;
};

// Each test gets its own empty root, and the host carries that root and the recording runner into
// the layer. Files therefore land below the temporary folder, and commands are only recorded,
// except where a test creates a ProcessRunner itself.
class SysService : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quantiled-sysroot-XXXXXX";
    // mkdtemp overwrites the X characters in place, which is why the pattern is a writable array
    // and not a pointer to a literal.
    root_ = mkdtemp(pattern);
    // detect() lets this variable decide, so a value inherited from the calling shell has to go
    // before the test starts.
    unsetenv("QUANTILED_INIT");
    config_.name = "RuvoQuantile";
    config_.displayName = "Quantile - Orvana";
    config_.description = "Quantile server for Orvana";
    config_.executable = "/opt/quantile/bin/quantiled";
    config_.arguments = {"-port=50051"};
    host_.root = root_;
    host_.runner = &runner_;
  }
  void TearDown() override {
    // EnvironmentOverride leaves the variable set, and the environment is shared by all tests of
    // the process.
    unsetenv("QUANTILED_INIT");
    // Removes symbolic links themselves and does not follow them, so the rc links do not lead it
    // out of the root.
    fs::remove_all(root_);
  }

  // Names the kind directly and so bypasses detection; the lifecycle tests need no marker files in
  // the root.
  std::unique_ptr<sysservice::InitSystem> make(const std::string& kind) {
    return sysservice::makeInitSystem(kind, config_, host_);
  }

  std::string root_;
  sysservice::Config config_;
  sysservice::Host host_;
  RecordingRunner runner_;
};

using Commands = std::vector<std::string>;

TEST_F(SysService, SystemdLifecycle) {
  auto s = make("systemd");
  fs::path unit = root_ + "/etc/systemd/system/RuvoQuantile.service";
  // The path already contains the temporary root, so it can be opened as it stands.
  EXPECT_EQ(s->registrationPath(), unit.string());
  EXPECT_EQ(s->install(), "");
  ASSERT_TRUE(fs::exists(unit));
  std::string text = readFile(unit);
  EXPECT_NE(text.find("Description=Quantile server for Orvana\n"), std::string::npos);
  EXPECT_NE(text.find("Type=simple\n"), std::string::npos);
  EXPECT_NE(text.find("ExecStart=/opt/quantile/bin/quantiled -port=50051\n"), std::string::npos);
  EXPECT_NE(text.find("Restart="), std::string::npos);
  EXPECT_NE(text.find("WantedBy=multi-user.target\n"), std::string::npos);
  // The reload comes before enable, so that systemd knows the new unit. Comparing the whole list
  // also fails on an extra command.
  EXPECT_EQ(runner_.commands, (Commands{"systemctl daemon-reload", "systemctl enable RuvoQuantile.service"}));

  runner_.commands.clear();
  // The existing file alone makes a second install refuse, before a command runs.
  EXPECT_EQ(s->install(), "Init already exists: " + unit.string());
  EXPECT_TRUE(runner_.commands.empty());

  EXPECT_EQ(s->start(), "");
  EXPECT_EQ(s->stop(), "");
  EXPECT_EQ(s->restart(), "");
  EXPECT_EQ(runner_.commands, (Commands{"systemctl start RuvoQuantile.service", "systemctl stop RuvoQuantile.service",
                                        "systemctl restart RuvoQuantile.service"}));

  runner_.commands.clear();
  EXPECT_EQ(s->uninstall(), "");
  EXPECT_FALSE(fs::exists(unit));
  // The reload comes last here, which makes systemd drop the unit whose file is gone.
  EXPECT_EQ(runner_.commands, (Commands{"systemctl disable RuvoQuantile.service", "systemctl daemon-reload"}));

  runner_.commands.clear();
  // Removing what is not registered answers with a cause and runs nothing.
  std::string again = s->uninstall();
  EXPECT_NE(again.find("not installed"), std::string::npos) << again;
  EXPECT_TRUE(runner_.commands.empty());
}

// The error text is built as command, exit status, standard error. The newline at the end of
// "Access denied\n" must not reach the caller.
TEST_F(SysService, FailingCommandGivesStatusAndStandardError) {
  auto s = make("systemd");
  runner_.fail("systemctl enable RuvoQuantile.service", 1, "Failed to enable unit: Access denied\n");
  EXPECT_EQ(s->install(), "systemctl enable RuvoQuantile.service: exit status 1: Failed to enable unit: Access denied");
  // no half registration is left behind
  EXPECT_FALSE(fs::exists(s->registrationPath()));

  // The failed install took the unit file away, yet start still hands the command to systemctl and
  // reports its answer. The sysv kind refuses by itself in that situation, see SysVWithRcLinks.
  runner_.fail("systemctl start RuvoQuantile.service", 5, "Unit RuvoQuantile.service not found.");
  EXPECT_EQ(s->start(), "systemctl start RuvoQuantile.service: exit status 5: Unit RuvoQuantile.service not found.");

  // started stays unset, so the message has no "exit status" part: only the command and the
  // reason.
  sysservice::CommandResult missing;
  missing.error = "exec: \"systemctl\": executable file not found in $PATH";
  runner_.results["systemctl stop RuvoQuantile.service"] = missing;
  EXPECT_EQ(s->stop(), "systemctl stop RuvoQuantile.service: exec: \"systemctl\": executable file not found in $PATH");
}

// systemd reads % as the start of a specifier, so a literal one is doubled, and a blank would
// split the path into two words, so the path is quoted. The plain argument stays bare.
TEST_F(SysService, SystemdEscapesPercentAndBlanks) {
  config_.executable = "/opt/my tools/100%/quantiled";
  std::string unit = sysservice::systemdUnit(config_);
  EXPECT_NE(unit.find("ExecStart=\"/opt/my tools/100%%/quantiled\" -port=50051\n"), std::string::npos) << unit;
}

TEST_F(SysService, SysVWithUpdateRcD) {
  // With this helper present, the layer leaves the runlevel links to it and must not create
  // /etc/rc2.d itself.
  runner_.present.insert("update-rc.d");
  auto s = make("sysv");
  fs::path script = root_ + "/etc/init.d/RuvoQuantile";
  EXPECT_EQ(s->install(), "");
  ASSERT_TRUE(fs::exists(script));
  // start, stop and restart execute the script by its path, so it needs the execute bit.
  EXPECT_TRUE((fs::status(script).permissions() & fs::perms::owner_exec) != fs::perms::none);
  std::string text = readFile(script);
  // rfind with position 0 can only match at the very start, which makes this a "begins with"
  // check.
  EXPECT_EQ(text.rfind("#!/bin/sh\n### BEGIN INIT INFO\n# Provides:          RuvoQuantile\n", 0), 0u);
  EXPECT_NE(text.find("'/opt/quantile/bin/quantiled' '-port=50051'"), std::string::npos);
  // The pid file has to follow the root too, or the script would point at the real /var/run.
  EXPECT_NE(text.find(root_ + "/var/run/RuvoQuantile.pid"), std::string::npos);
  EXPECT_EQ(runner_.commands, (Commands{"update-rc.d RuvoQuantile defaults"}));
  EXPECT_FALSE(fs::exists(root_ + "/etc/rc2.d"));

  runner_.commands.clear();
  EXPECT_EQ(s->start(), "");
  EXPECT_EQ(s->stop(), "");
  EXPECT_EQ(s->restart(), "");
  EXPECT_EQ(runner_.commands, (Commands{script.string() + " start", script.string() + " stop", script.string() + " restart"}));

  runner_.commands.clear();
  EXPECT_EQ(s->uninstall(), "");
  EXPECT_FALSE(fs::exists(script));
  EXPECT_EQ(runner_.commands, (Commands{"update-rc.d -f RuvoQuantile remove"}));
}

// The runner knows no update-rc.d here, so install creates the links itself and runs no command.
TEST_F(SysService, SysVWithRcLinks) {
  auto s = make("sysv");
  EXPECT_EQ(s->install(), "");
  EXPECT_TRUE(runner_.commands.empty());
  for (int level : {2, 3, 4, 5}) {
    fs::path link = root_ + "/etc/rc" + std::to_string(level) + ".d/S50RuvoQuantile";
    ASSERT_TRUE(fs::is_symlink(link)) << link;
    // The target is relative: from /etc/rc2.d it leads to /etc/init.d/RuvoQuantile below the same
    // root, whatever that root is.
    EXPECT_EQ(fs::read_symlink(link), "../init.d/RuvoQuantile");
  }
  for (int level : {0, 1, 6}) EXPECT_TRUE(fs::is_symlink(root_ + "/etc/rc" + std::to_string(level) + ".d/K02RuvoQuantile"));
  EXPECT_EQ(s->install(), "Init already exists: " + root_ + "/etc/init.d/RuvoQuantile");
  EXPECT_EQ(s->uninstall(), "");
  for (int level : {0, 1, 2, 3, 4, 5, 6}) {
    // symlink_status looks at the link itself. A plain exists() would follow it, and since the
    // script is gone, a leftover dangling link would pass as removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/etc/rc" + std::to_string(level) + ".d/S50RuvoQuantile")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/etc/rc" + std::to_string(level) + ".d/K02RuvoQuantile")));
  }
  // start without a registration touches nothing
  std::string cause = s->start();
  EXPECT_NE(cause.find("not installed"), std::string::npos) << cause;
  EXPECT_TRUE(runner_.commands.empty());
}

// The command list is not cleared in between, so the comparison at the end covers the order of the
// whole life from install to uninstall.
TEST_F(SysService, OpenRCLifecycle) {
  auto s = make("openrc");
  fs::path script = root_ + "/etc/init.d/RuvoQuantile";
  EXPECT_EQ(s->install(), "");
  std::string text = readFile(script);
  EXPECT_EQ(text.rfind("#!/sbin/openrc-run\n", 0), 0u);
  EXPECT_NE(text.find("command='/opt/quantile/bin/quantiled'\n"), std::string::npos);
  EXPECT_NE(text.find("command_args='-port=50051'\n"), std::string::npos);
  EXPECT_NE(text.find("command_background=true\n"), std::string::npos);
  EXPECT_EQ(s->start(), "");
  EXPECT_EQ(s->stop(), "");
  EXPECT_EQ(s->restart(), "");
  EXPECT_EQ(s->uninstall(), "");
  EXPECT_FALSE(fs::exists(script));
  EXPECT_EQ(runner_.commands, (Commands{"rc-update add RuvoQuantile default", "rc-service RuvoQuantile start",
                                        "rc-service RuvoQuantile stop", "rc-service RuvoQuantile restart",
                                        "rc-update delete RuvoQuantile default"}));
}

// Upstart has no enable step: the job file is the registration, and a reload follows both its
// creation and its removal. The refused second install adds no command to the list.
TEST_F(SysService, UpstartLifecycle) {
  auto s = make("upstart");
  fs::path job = root_ + "/etc/init/RuvoQuantile.conf";
  EXPECT_EQ(s->install(), "");
  std::string text = readFile(job);
  EXPECT_NE(text.find("description \"Quantile server for Orvana\"\n"), std::string::npos);
  EXPECT_NE(text.find("exec \"/opt/quantile/bin/quantiled\" \"-port=50051\"\n"), std::string::npos);
  EXPECT_NE(text.find("respawn\n"), std::string::npos);
  EXPECT_EQ(s->install(), "Init already exists: " + job.string());
  EXPECT_EQ(s->start(), "");
  EXPECT_EQ(s->stop(), "");
  EXPECT_EQ(s->restart(), "");
  EXPECT_EQ(s->uninstall(), "");
  EXPECT_FALSE(fs::exists(job));
  EXPECT_EQ(runner_.commands, (Commands{"initctl reload-configuration", "initctl start RuvoQuantile",
                                        "initctl stop RuvoQuantile", "initctl restart RuvoQuantile",
                                        "initctl reload-configuration"}));
}

// The steps build on each other. Every marker is added while the earlier ones stay, which proves
// the precedence systemd, upstart, openrc, sysv.
TEST_F(SysService, DetectionOrder) {
  EXPECT_EQ(sysservice::detectKind(host_), "sysv");  // the fallback that always works
  fs::create_directories(root_ + "/sbin");
  std::ofstream(root_ + "/sbin/openrc-run") << "";
  EXPECT_EQ(sysservice::detectKind(host_), "openrc");
  std::ofstream(root_ + "/sbin/initctl") << "";
  sysservice::CommandResult version;
  version.started = true;
  version.output = "initctl (upstart 1.12.1)\n";
  // The key holds the path inside the root, because detection runs the initctl it found there.
  runner_.results[root_ + "/sbin/initctl --version"] = version;
  EXPECT_EQ(sysservice::detectKind(host_), "upstart");
  // a systemctl program alone is not systemd; its runtime folder is
  std::ofstream(root_ + "/sbin/systemctl") << "";
  EXPECT_EQ(sysservice::detectKind(host_), "upstart");
  fs::create_directories(root_ + "/run/systemd/system");
  EXPECT_EQ(sysservice::detectKind(host_), "systemd");
}

// The file alone is not enough: when its version query fails, detection goes on to the next kind.
TEST_F(SysService, InitctlWithoutUpstartIsNotUpstart) {
  fs::create_directories(root_ + "/sbin");
  std::ofstream(root_ + "/sbin/initctl") << "";
  runner_.fail(root_ + "/sbin/initctl --version", 1, "no");
  EXPECT_EQ(sysservice::detectKind(host_), "sysv");
}

TEST_F(SysService, EnvironmentOverride) {
  std::string error;
  // The root is empty, so detection would answer sysv; openrc can only come from the variable.
  setenv("QUANTILED_INIT", "openrc", 1);
  auto s = sysservice::detect(config_, host_, error);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind(), "openrc");
  // An unknown kind gives a null result and an error naming it, not a silent return to detection.
  setenv("QUANTILED_INIT", "launchd", 1);
  EXPECT_FALSE(sysservice::detect(config_, host_, error));
  EXPECT_NE(error.find("launchd"), std::string::npos);

  // Trailing slashes are cut, a relative root is made absolute against the working directory, and
  // an unset variable means the real root, written as an empty prefix.
  setenv("QUANTILED_SYSROOT", "/some/root//", 1);
  EXPECT_EQ(sysservice::hostFromEnvironment(&runner_).root, "/some/root");
  setenv("QUANTILED_SYSROOT", "relative/root", 1);
  EXPECT_EQ(sysservice::hostFromEnvironment(&runner_).root, (fs::current_path() / "relative/root").string());
  // TearDown does not clear this variable, so the test has to.
  unsetenv("QUANTILED_SYSROOT");
  EXPECT_EQ(sysservice::hostFromEnvironment(&runner_).root, "");
}

TEST_F(SysService, UnknownVerbTouchesNothing) {
  fs::create_directories(root_ + "/sbin");
  // With this file present, detection would have to run initctl, and the runner would record it.
  // The empty list below thus proves that the verb is checked first, and case-sensitively.
  std::ofstream(root_ + "/sbin/initctl") << "";
  EXPECT_EQ(sysservice::control("bogus", config_, host_), "Unknown action bogus");
  EXPECT_EQ(sysservice::control("Install", config_, host_), "Unknown action Install");
  EXPECT_TRUE(runner_.commands.empty());  // not even the detection ran
  // Now detection does run. The runner answers initctl with success but no output, which does not
  // count as upstart, so the script lands in init.d.
  EXPECT_EQ(sysservice::control("install", config_, host_), "");
  EXPECT_TRUE(fs::exists(root_ + "/etc/init.d/RuvoQuantile"));
}

// Uses real processes: the two output streams have to arrive separately, and a missing program has
// to be told apart from one that failed.
TEST_F(SysService, ProcessRunnerCapturesStatusAndError) {
  sysservice::ProcessRunner runner;
  EXPECT_TRUE(runner.find("sh"));
  EXPECT_FALSE(runner.find("no-such-command-for-quantiled"));
  sysservice::CommandResult r = runner.run({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.output, "out\n");
  EXPECT_EQ(r.error, "err\n");
  r = runner.run({"no-such-command-for-quantiled"});
  EXPECT_FALSE(r.started);
}

// The generated unit passes systemd-analyze verify (offline), also for a path with a blank and
// a percent sign.
TEST_F(SysService, SystemdAnalyzeVerify) {
  sysservice::ProcessRunner runner;
  if (!runner.find("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  ASSERT_FALSE(gBinary.empty());
  fs::path odd = fs::path(root_) / "my bin 100%";
  fs::create_directories(odd);
  // The generated unit names this path in ExecStart, so a real executable has to be there for the
  // check.
  fs::copy_file(gBinary, odd / "quantiled");
  fs::permissions(odd / "quantiled", fs::perms(0755));
  for (const std::string& exe : {fs::absolute(gBinary).string(), (odd / "quantiled").string()}) {
    config_.executable = exe;
    fs::path unit = fs::path(root_) / "RuvoQuantile.service";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // systemd-analyze reads it. The second round overwrites the first unit.
    std::ofstream(unit) << sysservice::systemdUnit(config_);
    sysservice::CommandResult r = runner.run({"systemd-analyze", "verify", unit.string()});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.status, 0) << exe << ":\n" << r.error << r.output << "\n" << sysservice::systemdUnit(config_);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has removed its own flags from argv by now, so the binary is the first argument
  // even after a --gtest_filter.
  if (argc > 1) gBinary = argv[1];
  return RUN_ALL_TESTS();
}
