#pragma once
// What a Windows service is doing, read from sc's reports, and whether a port is in use,
// read from netstat. Each probe is a pure parser plus a thin runner that asks the tool once
// (bounded by kProbeTimeoutMs). A time-out knows nothing: it never reads as a missing
// service, so it never leads to an install, and never as a free port to portFree (the
// listing of a port walk is the exception: see PortListing). A service name or port that
// could change the command runs nothing and is reported to the debug output.

#include "processrunner.h"

#include <QString>
#include <QStringList>

// "sc query": "UNKNOWN" when sc failed (the service does not exist), else the state named
// on the third non-empty line, else "UNKNOWN" when that line holds 1060, else empty (a
// pause or continue in progress, or an unexpected report). Empty after a time-out.
QString parseServiceState(const ProcessResult& scQuery);
// "sc qc": the program path of the sixth non-empty line, without quotes; empty on failure.
QString parseServiceBinary(const ProcessResult& scQueryConfig);
// "sc queryex": the value of the last line holding "PID" ("0" when not running); empty on failure.
QString parseServicePid(const ProcessResult& scQueryEx);
// True when a line of a netstat listing has a local address (the second field) ending in
// ":" + port, in any protocol or state.
bool portInUse(const QString& listing, const QString& port);

// The local addresses of one netstat listing, for testing many ports against a single run
// of netstat. inUse() is the rule of portInUse().
class PortListing {
public:
    // Parses a listing as netstat -aon prints it.
    explicit PortListing(const QString& listing = QString());
    // Runs "cmd /c netstat -aon" once. A listing that cannot be taken (netstat fails to start,
    // fails or times out) holds nothing, so every port counts as free, and a debug line says
    // so: a port walk then still keeps services apart by their variables.
    static PortListing take();

    bool inUse(const QString& port) const;

private:
    QStringList m_localAddresses;
};

QString serviceState(const QString& serviceName);
QString serviceBinary(const QString& serviceName);
QString servicePid(const QString& serviceName);
// True when no local address uses the port. An empty port is free without asking; an
// invalid port and a time-out count as in use; a listing in which findstr finds nothing
// (it exits non-zero) counts as free.
bool portFree(const QString& port);
