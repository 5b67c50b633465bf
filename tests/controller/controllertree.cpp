#include "controllertree.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>

namespace {

constexpr int kSettleMs = 200;
constexpr int kStopMs = 2000;

const QFileDevice::Permissions kOpenFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

} // namespace

ControllerTree::ControllerTree(const QString& pattern) : m_dir(pattern)
{
    // QTemporaryDir makes a folder that only its owner can enter, so the mode is widened before
    // anything is put in it.
    if (!m_dir.isValid() || !QFile::setPermissions(m_dir.path(), kOpenFolder))
        return;
    // Stops at "platform" because "bin" is the name of the link made next, and QFile::link fails
    // where something already exists.
    if (!QDir(root()).mkpath(QStringLiteral("rigdock/platform")) || !QDir(root()).mkpath(QStringLiteral("tmp")))
        return;
    m_valid = QFile::link(QStringLiteral(RIGDOCK_STANDINS_BIN), path(QStringLiteral("rigdock/platform/bin")));
    qputenv("RIGDOCK_SCM_ROOT", QFile::encodeName(scmRoot()));
    qputenv("RIGDOCK_SCM_SETTLE_MS", QByteArray::number(kSettleMs));
    qputenv("RIGDOCK_SCM_STOP_MS", QByteArray::number(kStopMs));
    // Only names the path; neither the "key" folder nor the file is made here.
    qputenv("RIGDOCK_KEY_FILE", QFile::encodeName(path(QStringLiteral("key/secret.key"))));
    setRootPath(root());
}

ControllerTree::~ControllerTree()
{
    // The destructor's body runs before m_dir is destroyed, so the tool and its state folder still
    // exist at this point.
    if (m_valid)
        run(QStringLiteral("scsim"), {QStringLiteral("reset")});
    setRootPath(QString());
}

QString ControllerTree::root() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString ControllerTree::path(const QString& relative) const
{
    return root() + relative;
}

QString ControllerTree::scmRoot() const
{
    return path(QStringLiteral("scm"));
}

bool ControllerTree::writeFile(const QString& relative, const QByteArray& content, bool executable) const
{
    const QString file = path(relative);
    if (!QDir().mkpath(QFileInfo(file).path()))
        return false;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size())
        return false;
    // Closing flushes the data and lets go of the file; Linux refuses to execute a file that is
    // still open for writing.
    out.close();
    return !executable || out.setPermissions(kOpenFolder);
}

QByteArray ControllerTree::readFile(const QString& relative) const
{
    QFile in(path(relative));
    // A missing file and an empty one both give empty bytes; exists() tells them apart.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool ControllerTree::exists(const QString& relative) const
{
    return QFileInfo::exists(path(relative));
}

bool ControllerTree::writeShipped(const QByteArray& yaml) const
{
    return writeFile(QStringLiteral("rigdock/config.yml"), yaml);
}

bool ControllerTree::writeInstallation(const QByteArray& yaml) const
{
    return writeFile(QStringLiteral("etc/rigdock/config.yml"), yaml);
}

bool ControllerTree::writeUserState(const QByteArray& yaml) const
{
    return writeFile(QStringLiteral("tmp/rigdock.yml"), yaml);
}

ControllerTree::Result ControllerTree::run(const QString& tool, const QStringList& arguments, int timeoutMs) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set again for the child, so the tool works on this tree's state even if the process variable
    // has changed since. The settle and stop times are simply inherited.
    environment.insert(QStringLiteral("RIGDOCK_SCM_ROOT"), scmRoot());
    process.setProcessEnvironment(environment);
    // A bare name such as "sc" becomes <root>rigdock/platform/bin/sc; a name with a slash is
    // started as it stands.
    process.start(tool.contains(QLatin1Char('/')) ? tool : path(QStringLiteral("rigdock/platform/bin/")) + tool,
                  arguments);
    Result result;
    if (!process.waitForStarted(10000))
        return result;
    // A tool that reads its input meets the end at once instead of waiting until the timeout.
    process.closeWriteChannel();
    // After a timeout the exit code may still read 0, so callers have to test "finished" as well.
    result.finished = process.waitForFinished(timeoutMs);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QStringList ControllerTree::calls() const
{
    QFile log(scmRoot() + QStringLiteral("/logs/calls.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ControllerTree::createService(const QString& windowsName, quint16 port, const QStringList& fakesvcOptions) const
{
    const QString portText = QString::number(port);
    // The command travels as one argument: port 8080 gives "binPath=", "<fakesvc> --port 8080",
    // "ready=", "tcp:8080".
    const QStringList command = QStringList{fakesvc(), QStringLiteral("--port"), portText} + fakesvcOptions;
    const Result created = run(QStringLiteral("sc"), {QStringLiteral("create"), windowsName, QStringLiteral("binPath="),
                                                      command.join(QLatin1Char(' ')), QStringLiteral("ready="),
                                                      QStringLiteral("tcp:") + portText});
    return created.finished && created.exitCode == 0;
}

bool ControllerTree::startService(const QString& windowsName) const
{
    const Result started = run(QStringLiteral("net"), {QStringLiteral("start"), windowsName});
    return started.finished && started.exitCode == 0;
}

bool ControllerTree::forceState(const QString& windowsName, const QString& state) const
{
    const Result forced = run(QStringLiteral("scsim"), {QStringLiteral("force"), windowsName, state});
    return forced.finished && forced.exitCode == 0;
}

bool ControllerTree::addFakeService(const QString& id) const
{
    // Both %1 take the id, so "web" gives bin/web/bin/web.exe. QFile::copy does not overwrite, so
    // a second call for the same id returns false.
    const QString target = path(QStringLiteral("bin/%1/bin/%1.exe").arg(id));
    return QDir().mkpath(QFileInfo(target).path()) && QFile::copy(fakesvc(), target)
        && QFile::setPermissions(target, kOpenFolder);
}

QByteArray ControllerTree::fakeServiceItem(const QString& id, const QString& windowsName, quint16 port,
                                           const QString& fakesvcOptions)
{
    // The variable names use the id in capitals: "web" gives %WEB_SER_NAME%, %WEB_EXE% and
    // %WEB_PORT%.
    const QByteArray upper = id.toUpper().toUtf8();
    const QByteArray options = fakesvcOptions.isEmpty() ? QByteArray() : " " + fakesvcOptions.toUtf8();
    return "  - " + id.toUtf8() + ": ~\n    serviceName: " + windowsName.toUtf8() + "\n    port: '"
        + QByteArray::number(port) + "'\n    exePath: bin/" + id.toUtf8() + ".exe\n"
        + "    serviceCommand: ['sc create %" + upper + "_SER_NAME% binPath= \"%" + upper + "_EXE% --port %" + upper
        + "_PORT%" + options + "\" ready= tcp:%" + upper + "_PORT%']\n";
}

QString ControllerTree::fakesvc()
{
    return QStringLiteral(RIGDOCK_FAKESVC);
}

quint16 ControllerTree::freePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free one. The probe closes on return, so the port is not
    // reserved; 0 means that listening failed.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
