#include "standintree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QUdpSocket>

#include <cerrno>
#include <csignal>

StandinTree::StandinTree() : m_dir(QDir::tempPath() + "/rvtXXXXXX")
{
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath("rigdock/platform"))
        return;
    m_valid = QFile::link(QStringLiteral(RIGDOCK_STANDINS_BIN), m_dir.filePath("rigdock/platform/bin"));
    qputenv("RIGDOCK_SCM_ROOT", QFile::encodeName(scmRoot()));
    qputenv("RIGDOCK_SCM_SETTLE_MS", QByteArray::number(kSettleMs));
    qputenv("RIGDOCK_SCM_STOP_MS", QByteArray::number(kStopMs));
}

StandinTree::~StandinTree()
{
    // m_dir is destroyed after this body, so the tools and their state are still there to reset.
    if (m_valid)
        run("scsim", {"reset"});
    qunsetenv("RIGDOCK_SCM_ROOT");
}

QString StandinTree::root() const
{
    return m_dir.path() + "/";
}

QString StandinTree::toolDir() const
{
    return root() + "rigdock/platform/bin/";
}

QString StandinTree::scmRoot() const
{
    return root() + "scm";
}

QString StandinTree::path(const QString& relative) const
{
    return root() + relative;
}

StandinTree::Result StandinTree::run(const QString& tool, const QStringList& arguments, const QByteArray& input,
                                     int timeoutMs) const
{
    QProcess process;
    process.start(tool.contains('/') ? tool : toolDir() + tool, arguments);
    Result result;
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    // A crash or a kill gives -1, the same as a tool that never started.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QStringList StandinTree::calls() const
{
    QFile log(scmRoot() + "/logs/calls.log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

QString StandinTree::fakesvc()
{
    return QStringLiteral(RIGDOCK_FAKESVC);
}

quint16 StandinTree::freePort()
{
    // The system picks the IPv4 TCP port, and the other three sockets must then get the same
    // number, or a new one is tried. The sockets close on return, so nothing reserves the port. 0
    // means 50 tries failed.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer v4;
        if (!v4.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = v4.serverPort();
        QTcpServer v6;
        QUdpSocket udp4, udp6;
        if (v6.listen(QHostAddress::AnyIPv6, port) && udp4.bind(QHostAddress::LocalHost, port)
            && udp6.bind(QHostAddress::AnyIPv6, port))
            return port;
    }
    return 0;
}

int StandinTree::exitStatusFor(int code)
{
    // 1060 is 4 * 256 + 36, so it leaves 36.
    return code & 0xFF;
}

bool StandinTree::isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The program name may itself hold a bracket, so the last one ends it; the state letter comes
    // two places later.
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}
