#include "installedtree.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

namespace {

const QString kBuildDir = QStringLiteral(RIGDOCK_BUILD_DIR);
const QString kFakesvc = QStringLiteral(RIGDOCK_FAKESVC);
constexpr int kInstallTimeoutMs = 120000;
constexpr int kToolTimeoutMs = 60000;

// Letters, digits, underscore, backslash, slash and colon pass; a blank, a dot or a hyphen fails.
// This holds for the whole path, so "/tmp/tessaly_ui_AbCdEf/" is accepted.
bool matchesInstallRule(const QString& path)
{
    static const QRegularExpression rule(QStringLiteral("^[a-zA-Z\\d_\\\\/:]*$"));
    return rule.match(path).hasMatch();
}

} // namespace

InstalledTree::InstalledTree()
    : m_dir(QStringLiteral("/tmp/tessaly_ui_XXXXXX"))
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a folder below /tmp: ") + m_dir.errorString();
        return;
    }
    // Stays empty when no folder was made, which the destructor checks.
    m_root = m_dir.path() + QLatin1Char('/');
    if (!matchesInstallRule(m_root)) {
        m_error = m_root + QStringLiteral(" breaks the install-path rule");
        return;
    }
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), kBuildDir, QStringLiteral("--prefix"), m_dir.path()});
    // waitForFinished() is also false when cmake could not be started, so this covers a missing
    // program, a timeout, a crash and a failed install.
    if (!install.waitForFinished(kInstallTimeoutMs) || install.exitStatus() != QProcess::NormalExit
        || install.exitCode() != 0) {
        // Keeps the last 2000 bytes, since the error stands near the end of a long install log.
        m_error = QStringLiteral("cmake --install failed: ") + QString::fromLocal8Bit(install.readAll().right(2000));
        return;
    }
    // QTemporaryDir makes its folder for the owner alone; this opens it to 755.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // The stand-ins and the secret store of this tree only; short settle and stop times.
    qputenv("RIGDOCK_SCM_ROOT", QFile::encodeName(scmRoot()));
    // runTool() names no folder to its tools; their processes inherit these variables.
    qputenv("RIGDOCK_KEY_FILE", QFile::encodeName(path(QStringLiteral("key/secret.key"))));
    qputenv("RIGDOCK_SCM_SETTLE_MS", "200");
    qputenv("RIGDOCK_SCM_STOP_MS", "2000");
    setRootPath(m_root);
}

InstalledTree::~InstalledTree()
{
    // With an empty root, path() would give a relative path. The tool is also missing when the
    // install failed early.
    if (m_root.isEmpty() || !QFile::exists(path(QStringLiteral("rigdock/platform/bin/scsim"))))
        return;
    // Runs before the members are destroyed, so m_dir still holds the tool and its state.
    runTool(QStringLiteral("scsim"), {QStringLiteral("reset")});
}

bool InstalledTree::writeFile(const QString& relative, const QByteArray& content, bool executable) const
{
    const QString target = path(relative);
    if (!QDir().mkpath(QFileInfo(target).path()))
        return false;
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    // Closing writes out the buffered content before the file is made executable.
    file.close();
    if (!executable)
        return true;
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

QByteArray InstalledTree::readFile(const QString& relative) const
{
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool InstalledTree::addFakeService(const QString& id) const
{
    // Both places take the id: "web" gives bin/web/bin/web.exe.
    const QString target = path(QStringLiteral("bin/%1/bin/%1.exe").arg(id));
    // QFile::copy() does not overwrite, so an earlier copy has to go first.
    QFile::remove(target);
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(kFakesvc, target))
        return false;
    return QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

InstalledTree::Result InstalledTree::runTool(const QString& tool, const QStringList& arguments) const
{
    Result result;
    QProcess process;
    process.start(path(QStringLiteral("rigdock/platform/bin/")) + tool, arguments);
    // False for a tool that did not start, crashed or ran out of time; exitCode has a meaning only
    // when this is true.
    result.finished = process.waitForFinished(kToolTimeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!result.finished)
        process.kill();
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QByteArray InstalledTree::fakeServiceItem(const QString& id, const QString& windowsName, quint16 port,
                                          const QByteArray& extra)
{
    // The variable names in the command use the id in capitals. For "web" it reads: sc create
    // %WEB_SER_NAME% binPath= "%WEB_EXE% --port %WEB_PORT%" ready= tcp:%WEB_PORT%.
    const QByteArray upper = id.toUpper().toUtf8();
    QByteArray item = "  - " + id.toUtf8() + ": ~\n"
        + "    serviceName: " + windowsName.toUtf8() + "\n"
        + "    port: '" + QByteArray::number(port) + "'\n"
        + "    exePath: bin/" + id.toUtf8() + ".exe\n"
        + "    serviceCommand: ['sc create %" + upper + "_SER_NAME% binPath= \"%" + upper + "_EXE% --port %"
        + upper + "_PORT%\" ready= tcp:%" + upper + "_PORT%']\n";
    // Blank lines are dropped, so a trailing newline in extra adds nothing. Four blanks put the
    // keys level with serviceName.
    for (const QByteArray& line : extra.split('\n')) {
        if (!line.isEmpty())
            item += "    " + line + "\n";
    }
    return item;
}

quint16 InstalledTree::freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, which frees the port for the
    // service but does not reserve it; 0 means that listening failed.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
