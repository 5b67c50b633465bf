/*
 * Installs a panel for one window test and helps the test to put files and fake services into it.
 * The constructor checks the install and then its path, and only after both points the process
 * environment and the base path at the tree. For a service, freePort supplies the port,
 * addFakeService the program and fakeServiceItem the matching YAML item.
 */
#include "windowtree.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>

namespace {

const QString kFakesvc = QStringLiteral(RIGDOCK_FAKESVC);

bool matchesInstallRule(const QString& path)
{
    // Letters, digits, underscores, slashes, backslashes and colons pass; a dot, hyphen or space
    // anywhere fails the path.
    static const QRegularExpression rule(QStringLiteral("^[a-zA-Z\\d_\\\\/:]*$"));
    return rule.match(path).hasMatch();
}

} // namespace

WindowTree::WindowTree()
    : m_tree(QStringLiteral("/tmp/tessaly_ui_XXXXXX"))
{
    if (!m_tree.isValid()) {
        m_error = QStringLiteral("the install failed: ") + QString::fromLocal8Bit(m_tree.installLog().right(2000));
        return;
    }
    if (!matchesInstallRule(root())) {
        m_error = root() + QStringLiteral(" breaks the install-path rule");
        return;
    }
    m_tree.useInThisProcess();
    qputenv("RIGDOCK_SCM_SETTLE_MS", "200");
    qputenv("RIGDOCK_SCM_STOP_MS", "2000");
    setRootPath(root());
}

bool WindowTree::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString target = path(relative);
    if (!QDir().mkpath(QFileInfo(target).path()))
        return false;
    QFile file(target);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray WindowTree::readFile(const QString& relative) const
{
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WindowTree::addFakeService(const QString& id) const
{
    const QString target = path(QStringLiteral("bin/%1/bin/%1.exe").arg(id));
    // QFile::copy does not overwrite, so an earlier copy goes first and the call can be repeated
    // for one id.
    QFile::remove(target);
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(kFakesvc, target))
        return false;
    return QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QByteArray WindowTree::fakeServiceItem(const QString& id, const QString& windowsName, quint16 port,
                                       const QByteArray& extra)
{
    // The id "web" gives the placeholders %WEB_SER_NAME%, %WEB_EXE% and %WEB_PORT% in the command.
    const QByteArray upper = id.toUpper().toUtf8();
    QByteArray item = "  - " + id.toUtf8() + ": ~\n"
        + "    serviceName: " + windowsName.toUtf8() + "\n"
        + "    port: '" + QByteArray::number(port) + "'\n"
        + "    exePath: bin/" + id.toUtf8() + ".exe\n"
        + "    serviceCommand: ['sc create %" + upper + "_SER_NAME% binPath= \"%" + upper + "_EXE% --port %"
        + upper + "_PORT%\" ready= tcp:%" + upper + "_PORT%']\n";
    // Four spaces put each extra key level with serviceName; empty lines, such as the one after a
    // final line end, are dropped.
    for (const QByteArray& line : extra.split('\n')) {
        if (!line.isEmpty())
            item += "    " + line + "\n";
    }
    return item;
}

quint16 WindowTree::freePort()
{
    // Port 0 lets the system choose. The probe closes on return, so the port is free but not
    // reserved.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
