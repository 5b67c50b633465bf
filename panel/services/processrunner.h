#pragma once
// The one way the panel runs external programs: synchronously, in the calling thread (any
// thread may call), each call with its own child, and every wait bounded. A child that
// outlives its bound is killed together with everything it started.
//
// On Linux the Windows tools the panel names (sc, net, cmd, ...) are found first in the
// tool folder appPath("rigdock/platform/bin/"), which also leads the child's PATH; a batch
// file runs through cmd /c, as on Windows.

#include <QString>
#include <QStringList>

struct ProcessResult {
    // The child did not succeed: it could not start, its exit code was not 0, or it timed out.
    bool error = false;
    // Exit code 0: the standard output. Otherwise the standard output, or the standard error
    // when the output is empty; after a time-out that text followed by "timed out after <n> s".
    // Decoded from the local 8-bit code page, up to the first zero byte.
    QString text;
    // The bound was reached and the child was killed.
    bool timedOut = false;
};

constexpr int kProbeTimeoutMs = 15000;     // probes and version queries
constexpr int kDefaultTimeoutMs = 120000;  // service control and everything else
constexpr int kNoTimeout = -1;             // long jobs such as a backup script

// With no arguments, program is a whole command line: blanks separate, a stretch in double
// quotes is one argument, three double quotes stand for one literal quote. A negative
// timeoutMs waits without limit.
ProcessResult runProcess(const QString& program, const QStringList& arguments = {},
                         int timeoutMs = kDefaultTimeoutMs);

// The command through the command interpreter: cmd.exe /c "<command>".
ProcessResult runCmd(const QString& command, int timeoutMs = kDefaultTimeoutMs);

// taskkill /PID <pid> /F. A pid that is not a plain decimal number runs nothing and gives
// error with "invalid process id: <pid>".
ProcessResult killPid(const QString& pid);

// The output of a version command. Empty, running nothing, when the command line is empty or
// holds no "exe"; empty also on failure or time-out.
QString runExe(const QString& commandLine);
