#include "operationtree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

OperationTree::OperationTree() : ServiceTree(standins.root()), m_oldPath(qgetenv("PATH"))
{
    qputenv("PATH", QFile::encodeName(standins.toolDir()) + ':' + m_oldPath);
}

OperationTree::~OperationTree()
{
    endServices();
    qputenv("PATH", m_oldPath);
}

bool OperationTree::addFakeService(const QString& id) const
{
    const QString target = path(QStringLiteral("bin/%1/bin/%1.exe").arg(id));
    // QFile::copy never overwrites, so a second call for the same id returns false.
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(StandinTree::fakesvc(), target))
        return false;
    return QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QByteArray OperationTree::fakeServiceDefinition(const QString& id, const QString& windowsName, quint16 port,
                                                const QByteArray& extra)
{
    const QByteArray upper = id.toUpper().toUtf8();
    // For id "web" and port 8080 the port line reads '8080', while the command keeps the
    // placeholders %WEB_SER_NAME%, %WEB_EXE% and %WEB_PORT%. The text ends with a line break, so
    // extra must start with a line of its own.
    QByteArray definition = "serviceName: " + windowsName.toUtf8() + "\n"
        + "port: '" + QByteArray::number(port) + "'\n"
        + "exePath: bin/" + id.toUtf8() + ".exe\n"
        + "serviceCommand: ['sc create %" + upper + "_SER_NAME% binPath= \"%" + upper + "_EXE% --port %" + upper
        + "_PORT%\" ready= tcp:%" + upper + "_PORT%']\n";
    return definition + extra;
}

bool OperationTree::registerService(const QString& windowsName, const QString& executable, quint16 port) const
{
    const QString portText = QString::number(port);
    // "binPath=" and "ready=" are arguments of their own, each followed by its value; the
    // executable and its --port option travel together as one value.
    const StandinTree::Result created = standins.run(
        QStringLiteral("sc"), {QStringLiteral("create"), windowsName, QStringLiteral("binPath="),
                               executable + QStringLiteral(" --port ") + portText, QStringLiteral("ready="),
                               QStringLiteral("tcp:") + portText});
    return created.finished && created.exitCode == 0;
}

bool OperationTree::startService(const QString& windowsName) const
{
    const StandinTree::Result started = standins.run(QStringLiteral("net"), {QStringLiteral("start"), windowsName});
    return started.finished && started.exitCode == 0;
}

bool OperationTree::forceState(const QString& windowsName, const QString& state) const
{
    const StandinTree::Result forced =
        standins.run(QStringLiteral("scsim"), {QStringLiteral("force"), windowsName, state});
    return forced.finished && forced.exitCode == 0;
}

QString OperationTree::binaryOf(const QString& windowsName) const
{
    const StandinTree::Result config = standins.run(QStringLiteral("scsim"), {QStringLiteral("list")});
    for (const QString& line : QString::fromUtf8(config.out).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(' '));
        // Fields are split at single spaces: for the line "a b c d", the name "a" gives "d". An
        // unknown name gives a null string.
        if (fields.size() >= 4 && fields.at(0) == windowsName)
            return fields.at(3);
    }
    return QString();
}

QStringList OperationTree::endServices()
{
    // The outcome of the reset isn't checked; the list returned below shows what is still running.
    standins.run(QStringLiteral("scsim"), {QStringLiteral("reset")});
    return processesBelow(root());
}

QStringList OperationTree::processesBelow(const QString& folder)
{
    // Links in /proc are already resolved, so the folder must be canonical to match. The closing
    // slash keeps /tmp/ab from matching programs in /tmp/abc.
    const QString below = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    QStringList found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // Skips entries that aren't processes, such as "self", and processes that have ended since
        // the listing.
        if (!isPid || !StandinTree::isAlive(pid))
            continue;
        const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (executable.startsWith(below))
            found.append(QStringLiteral("%1 %2").arg(pid).arg(executable));
    }
    return found;
}

EndedProcessWatch::EndedProcessWatch(const StandinTree& standins, const QString& windowsName, qint64 pid)
{
    // The thread keeps a reference to standins, which must therefore outlive the watch; name and
    // pid are copied.
    m_thread = std::thread([this, &standins, windowsName, pid] {
        const QString query = QStringLiteral("sc query ") + windowsName;
        const auto queries = [&] { return standins.calls().filter(query).size(); };
        while (!m_done && StandinTree::isAlive(pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The count is taken once the end is noticed. If it is 3, the wait lasts until a fourth
        // query is recorded, and then STOPPED is forced.
        const int seenBeforeEnd = queries();
        while (!m_done && queries() == seenBeforeEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!m_done)
            standins.run(QStringLiteral("scsim"), {QStringLiteral("force"), windowsName, QStringLiteral("STOPPED")});
    });
}

EndedProcessWatch::~EndedProcessWatch()
{
    // Ends either wait at its next check, without forcing a state. The join is required: the
    // thread uses this object, and destroying a joinable std::thread terminates the program.
    m_done = true;
    m_thread.join();
}
