/*
 * Runs sc and netstat as processes and picks the answers out of their text, mostly by line or
 * column position. The functions that take a service name check it first, then pass sc's result to
 * the matching parser. PortListing keeps the second column of a full listing so that one run can
 * answer for many ports, while portFree runs a filtered listing for a single port and applies the
 * same matching rule.
 */
#include "serviceprobes.h"

#include "commandvalidators.h"
#include "constants.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

// CR and LF both split and empty parts are dropped, so "a\r\n\r\nb" gives two lines. The fixed
// line indexes in the parsers count on this.
QStringList nonEmptyLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    return text.split(lineBreak, Qt::SkipEmptyParts);
}

// "At any position but the first": sc's report lines begin with the key.
bool containsAfterFirst(const QString& line, const QString& text)
{
    return line.indexOf(text, 1) >= 1;
}

// True means refused: the caller must then return without running sc.
bool refuseName(const char* probe, const QString& serviceName)
{
    if (isValidServiceName(serviceName))
        return false;
    qWarning().noquote() << probe << "refuses the service name" << serviceName
                         << "(1 to 256 of A-Z a-z 0-9 _ . -)";
    return true;
}

ProcessResult askSc(const QString& verb, const QString& serviceName)
{
    // The name goes unquoted into one command string, such as "sc query mysql", which is why
    // refuseName has to come before this call.
    return runProcess(QStringLiteral("sc ") + verb + QLatin1Char(' ') + serviceName, {}, kProbeTimeoutMs);
}

} // namespace

QString parseServiceState(const ProcessResult& scQuery)
{
    // The time-out is tested before the error flag; in the other order a slow sc could be taken
    // for a missing service.
    if (scQuery.timedOut)
        return {};
    if (scQuery.error)
        return kServiceUnknown;
    const QStringList lines = nonEmptyLines(scQuery.text);
    if (lines.size() < 3)
        return {};
    // The first two lines give the name and the type; the third reads like "STATE : 4 RUNNING".
    const QString& stateLine = lines.at(2);
    for (const QString& state : {kServiceStartPending, kServiceRunning, kServicePaused, kServiceStopPending,
                                 kServiceStopped}) {
        if (containsAfterFirst(stateLine, state))
            return state;
    }
    return containsAfterFirst(stateLine, QStringLiteral("1060")) ? kServiceUnknown : QString();
}

QString parseServiceBinary(const ProcessResult& scQueryConfig)
{
    if (scQueryConfig.error)
        return {};
    const QStringList lines = nonEmptyLines(scQueryConfig.text);
    if (lines.size() < 6)
        return {};
    const QString& pathLine = lines.at(5);
    // Only the first colon ends the label, since the path has one of its own: "BINARY_PATH_NAME :
    // C:\a\b.exe -k" yields "C:\a\b.exe".
    const int colon = pathLine.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    const QString value = pathLine.mid(colon + 1).trimmed();
    // A quoted path may hold blanks; an unquoted one ends at the first blank.
    if (value.startsWith(QLatin1Char('"'))) {
        // For "C:\a b\c.exe" in quotes the closing quote is at 13, so 12 characters are taken from
        // position 1. Without a closing quote, -1 takes the rest of the line.
        const int close = value.indexOf(QLatin1Char('"'), 1);
        return value.mid(1, close < 0 ? -1 : close - 1);
    }
    return value.section(QLatin1Char(' '), 0, 0);
}

QString parseServicePid(const ProcessResult& scQueryEx)
{
    if (scQueryEx.error)
        return {};
    const QStringList lines = nonEmptyLines(scQueryEx.text);
    // The search runs from the end because a service name that itself holds "PID" appears in an
    // earlier line.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->contains(QLatin1String("PID")))
            continue;
        const QStringList fields = line->split(QLatin1Char(':'));
        return fields.size() < 2 ? QString() : fields.at(1).trimmed();
    }
    return {};
}

bool portInUse(const QString& listing, const QString& port)
{
    return PortListing(listing).inUse(port);
}

PortListing::PortListing(const QString& listing)
{
    for (const QString& line : nonEmptyLines(listing)) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() >= 2)
            m_localAddresses.append(fields.at(1));
    }
}

PortListing PortListing::take()
{
    const ProcessResult listing =
        runProcess(QStringLiteral("cmd"), {QStringLiteral("/c"), QStringLiteral("netstat -aon")}, kProbeTimeoutMs);
    if (listing.error) {
        qDebug().noquote() << "No netstat listing (" + listing.text.trimmed() + "); every port counts as free";
        return PortListing();
    }
    return PortListing(listing.text);
}

bool PortListing::inUse(const QString& port) const
{
    const QString suffix = QLatin1Char(':') + port;
    for (const QString& address : m_localAddresses) {
        if (address.endsWith(suffix))
            return true;
    }
    return false;
}

QString serviceState(const QString& serviceName)
{
    if (refuseName("serviceState", serviceName))
        return {};
    return parseServiceState(askSc(QStringLiteral("query"), serviceName));
}

QString serviceBinary(const QString& serviceName)
{
    if (refuseName("serviceBinary", serviceName))
        return {};
    return parseServiceBinary(askSc(QStringLiteral("qc"), serviceName));
}

QString servicePid(const QString& serviceName)
{
    if (refuseName("servicePid", serviceName))
        return {};
    return parseServicePid(askSc(QStringLiteral("queryex"), serviceName));
}

bool portFree(const QString& port)
{
    // No local address ends with a bare ":", so nothing needs to run.
    if (port.isEmpty())
        return true;
    if (!isValidPort(port)) {
        qWarning().noquote() << "portFree refuses the port" << port << "(1 to 65535)";
        return false;
    }
    const ProcessResult listing = runProcess(
        QStringLiteral("cmd"), {QStringLiteral("/c"), QStringLiteral("netstat -aon|findstr :") + port}, kProbeTimeoutMs);
    // This has to precede the error test below, which reads a failure as a free port.
    if (listing.timedOut)
        return false;
    // findstr ends with a non-zero code when no line holds ":" + port.
    if (listing.error)
        return true;
    // findstr only narrows the listing: for port 80 it also lets through ":8080" and remote
    // addresses, so the local address column still has to be compared.
    return !portInUse(listing.text, port);
}
