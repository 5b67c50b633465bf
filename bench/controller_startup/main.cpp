// The Controller's start-up against the stand-in service manager, for 1 to 64 plain services,
// not registered (each "sc query" answers 1060) and registered and running (fakesvc):
//   - the construction without a window, whose state refresh runs one sc per service;
//   - the window's start work without a window: the configuration rewrite and the about
//     information, which runs one version command per service.
// Prints the median of 5 runs in milliseconds, in all and per service. Asserts nothing.

#include "controller.h"
#include "paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 5;
const QList<int> kCounts = {1, 4, 16, 64};

// A tree of its own below /tmp, with the stand-ins and their state folder.
class BenchTree {
public:
    // The folder name holds only letters and slashes, which the Controller's install path rule
    // accepts; a dash or a dot in it would end the construction at the path error, and the
    // benchmark would time that instead.
    BenchTree() : m_dir(QStringLiteral("/tmp/rvtbenchXXXXXX"))
    {
        // The parent folder must exist before the link can be made in it, and a failure of any
        // step leaves the tree invalid, so that measure() gives up before timing.
        m_valid = m_dir.isValid() && QDir(root()).mkpath(QStringLiteral("rigdock/platform"))
            && QFile::link(QStringLiteral(RIGDOCK_STANDINS_BIN), root() + QStringLiteral("rigdock/platform/bin"));
        // Set in this process's own environment, which each QProcess started later inherits, so
        // the tools run by the tree and by the Controller see the same state folder. The next tree
        // overwrites these values, hence one tree at a time.
        qputenv("RIGDOCK_SCM_ROOT", QFile::encodeName(root() + QStringLiteral("scm")));
        qputenv("RIGDOCK_SCM_SETTLE_MS", "0");
        qputenv("RIGDOCK_KEY_FILE", QFile::encodeName(root() + QStringLiteral("key/secret.key")));
        setRootPath(root());
    }
    // The body runs before m_dir is destroyed, so the link to scsim still resolves here; only
    // afterwards does the temporary folder go. An invalid tree has no tools to run.
    ~BenchTree()
    {
        if (m_valid)
            tool(QStringLiteral("scsim"), {QStringLiteral("reset")});
    }

    bool isValid() const { return m_valid; }
    // Ends in a slash, so relative paths are appended as they are.
    QString root() const { return m_dir.path() + QLatin1Char('/'); }

    // Creates the missing parent folders and replaces an existing file. A short write counts as a
    // failure.
    bool write(const QString& relative, const QByteArray& content, bool executable = false) const
    {
        const QString path = root() + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        file.close();
        // Adds the owner's execute bit to the permissions the file already has; without it the
        // version script could not be started.
        return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // True only for a tool that started, ended by itself within 60 seconds and returned 0.
    bool tool(const QString& name, const QStringList& arguments) const
    {
        QProcess process;
        process.start(root() + QStringLiteral("rigdock/platform/bin/") + name, arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// Listening on port 0 lets the system choose. The probe closes on return, which leaves the port to
// the service that is started next; 0 means that no port could be had.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QString windowsName(int index)
{
    return QStringLiteral("RvtBench%1").arg(index);
}

// Plain services, each with a template to render and a version command to run.
bool prepare(const BenchTree& tree, int count, bool registered)
{
    QByteArray config = "service:\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "s" + QByteArray::number(i);
        // The four-space indent puts serviceName, exePath and config in the same map as the id.
        // The id must stay the first key, since serviceItems() takes that one as the service's id:
        // s0, s1 and so on.
        config += "  - " + id + ": ~\n    serviceName: " + windowsName(i).toUtf8()
            + "\n    exePath: v.exe\n    config: [\"svc.tpl|svc.conf\"]\n";
        if (!tree.write(QStringLiteral("bin/%1/v.exe").arg(QString::fromUtf8(id)), "#!/bin/sh\necho 1.0\n", true))
            return false;
        if (!registered)
            continue;
        // One port goes into both the program's --port and the ready= argument, so the two must
        // stay equal.
        const QString port = QString::number(freePort());
        const bool started =
            tree.tool(QStringLiteral("sc"), {QStringLiteral("create"), windowsName(i), QStringLiteral("binPath="),
                                             QStringLiteral(RIGDOCK_FAKESVC " --port ") + port, QStringLiteral("ready="),
                                             QStringLiteral("tcp:") + port})
            && tree.tool(QStringLiteral("net"), {QStringLiteral("start"), windowsName(i)});
        if (!started)
            return false;
    }
    return tree.write(QStringLiteral("etc/svc.tpl"), "root=%ROOT_PATH%\nport=%APACHE_PORT%\n")
        && tree.write(QStringLiteral("rigdock/config.yml"), config);
}

// Takes a copy because it sorts. With 5 runs the index is 5 / 2 = 2, the third smallest value; an
// empty list makes at() throw.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double timeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Medians in milliseconds for all services of a row together; printRow() divides by the count.
struct Figures {
    double construction = 0;
    double startWork = 0;
};

// Each call builds its own tree, outside the timed parts. When the set-up fails, *ok is false and
// the figures are zeros that must not be printed.
Figures measure(int count, bool registered, bool* ok)
{
    BenchTree tree;
    *ok = tree.isValid() && prepare(tree, count, registered);
    if (!*ok)
        return {};
    std::vector<double> construction;
    std::vector<double> startWork;
    for (int run = 0; run < kRuns; ++run) {
        // Declared outside the timed lambdas: the second one needs the Controller that the first
        // made, and its destruction at the end of the pass is in neither figure.
        std::unique_ptr<Controller> controller;
        construction.push_back(timeMs([&] { controller = std::make_unique<Controller>(); }));
        startWork.push_back(timeMs([&] {
            controller->rewriteAllConfigs();
            controller->aboutInfo();
        }));
    }
    return {median(construction), median(startWork)};
}

void printRow(int count, bool registered, double ms)
{
    std::printf("%8d  %-22s %10.1f %12.2f\n", count, registered ? "registered, running" : "not registered", ms,
                ms / count);
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the first Controller: computeScale() returns at once without a
    // QGuiApplication, and the construction would then be timed without that step.
    QGuiApplication application(argc, argv);
    struct Row {
        int count;
        bool registered;
        Figures figures;
    };
    // The rows are kept until all measurements are done, because both tables print from the same
    // ones. A failed set-up therefore ends with no table at all.
    std::vector<Row> rows;
    for (bool registered : {false, true}) {
        for (int count : kCounts) {
            bool ok = false;
            const Figures figures = measure(count, registered, &ok);
            if (!ok) {
                std::fprintf(stderr, "controller_startup: the stand-ins did not set up %d services\n", count);
                return 1;
            }
            rows.push_back({count, registered, figures});
        }
    }
    std::printf("Controller construction without a window (one sc per service), median of %d runs\n", kRuns);
    std::printf("%8s  %-22s %10s %12s\n", "services", "", "ms", "ms/service");
    for (const Row& row : rows)
        printRow(row.count, row.registered, row.figures.construction);
    std::printf("\nWindow start work without a window (configuration rewrite, about information with one version "
                "command per service), median of %d runs\n", kRuns);
    std::printf("%8s  %-22s %10s %12s\n", "services", "", "ms", "ms/service");
    for (const Row& row : rows)
        printRow(row.count, row.registered, row.figures.startWork);
    return 0;
}
