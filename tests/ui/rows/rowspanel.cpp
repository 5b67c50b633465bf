#include "rowspanel.h"

#include "apachesetting.h"
#include "controller.h"
#include "glang.h"
#include "globalcontrol.h"
#include "logcontainer.h"
#include "mainwindow.h"
#include "panelfixture.h"
#include "rowtexts.h"
#include "rvoffsetmenu.h"
#include "servicecontainer.h"
#include "servicecontrol.h"
#include "windowtree.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

constexpr int kToolTimeoutMs = 60000;
constexpr int kEnvRunnerTimeoutMs = 30000;

// Puts the prefix before each line that is not empty and drops the empty ones, so nested YAML
// keeps its inner indentation.
QByteArray indented(const QByteArray& text, const QByteArray& prefix)
{
    QByteArray result;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty())
            result += prefix + line + "\n";
    }
    return result;
}

// The names of this process's threads, the main thread's first. A new thread has the name of
// the one that made it until Qt names it after its class (cut to the 15 characters Linux
// keeps); the pool threads of Qt's own, which come and go, are all named alike.
QStringList threadNames()
{
    const QString tasks = QStringLiteral("/proc/self/task/");
    // On Linux the main thread's id equals the process id. Taking it out and putting it in front
    // makes the first name the main thread's, which workerThreadCount() relies on.
    const QString main = QString::number(QCoreApplication::applicationPid());
    QStringList ids = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ids.removeAll(main);
    ids.prepend(main);
    QStringList names;
    for (const QString& id : qAsConst(ids)) {
        QFile comm(tasks + id + QStringLiteral("/comm"));
        // A thread may end between the listing and this open; it is then left out.
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

} // namespace

// The tree is held by value and goes with the RowsPanel; the controller and window pointers are
// not owned.
struct RowsPanel::Parts {
    WindowTree tree;
    QString error;
    Controller* controller = nullptr;
    MainWindow* window = nullptr;
    // The log's about lines, which the window writes before start() returns.
    int aboutLines = 0;
};

RowsPanel::RowsPanel()
    : m_parts(std::make_unique<Parts>())
{
    m_parts->error = m_parts->tree.error();
    // The tree's own error comes first: writing makes sense only when the tree is there.
    if (m_parts->error.isEmpty() && !writeFile(QStringLiteral("etc/rigdock/lang/en.yml"), kStatusTexts))
        m_parts->error = QStringLiteral("cannot write the English texts");
}

// The Controller stays: workers still running reach its services, as in the panel, where it
// lives until the process ends.
RowsPanel::~RowsPanel() = default;

QString RowsPanel::error() const
{
    return m_parts->error;
}

QString RowsPanel::root() const
{
    return m_parts->tree.root();
}

QString RowsPanel::path(const QString& relative) const
{
    return m_parts->tree.path(relative);
}

bool RowsPanel::writeFile(const QString& relative, const QByteArray& content) const
{
    return m_parts->tree.writeFile(relative, content);
}

QByteArray RowsPanel::readFile(const QString& relative) const
{
    return m_parts->tree.readFile(relative);
}

bool RowsPanel::addFakeService(const QString& id) const
{
    return m_parts->tree.addFakeService(id);
}

// The shipped web server and database are switched off unless the test defines them; then its
// keys win over the shipped ones, and the shipped database's scripts are dropped.
bool RowsPanel::start(const QByteArray& serviceItems)
{
    // One start for each RowsPanel: a second call is refused, also after a start that failed once
    // the Controller existed.
    if (m_parts->controller)
        return false;
    // Items come with their dash in the first column, as fakeServiceItem() writes them; "- web: ~"
    // becomes "  - web: ~" below "service:".
    QByteArray config = "service:\n" + indented(serviceItems, "  ");
    for (const QByteArray& id : {QByteArrayLiteral("apache"), QByteArrayLiteral("mysql")}) {
        // A plain text search for, say, "- apache: ~". A test that defines the service must write
        // its first line in exactly this form, or a second, disabled item is added.
        if (!serviceItems.contains("- " + id + ": ~"))
            config += "  - " + id + ": ~\n    enabled: false\n";
    }
    if (!writeFile(QStringLiteral("etc/rigdock/config.yml"), config))
        return false;
    // A user state written before start() is kept, so a test can choose its own language or
    // values.
    if (!QFile::exists(path(QStringLiteral("tmp/rigdock.yml"))) && !writeFile(QStringLiteral("tmp/rigdock.yml"), "lang: en\n"))
        return false;
    // The fonts and dialog hooks must be in place before the Controller makes the window.
    setUpPanelApplication();
    m_parts->controller = startPanel();
    m_parts->window = panelWindow();
    if (!m_parts->window)
        return false;
    m_parts->window->move(0, 0);
    if (!QTest::qWaitForWindowExposed(m_parts->window))
        return false;
    // The PATH additions the window starts have ended, so the tests' worker counts hold still.
    if (!QTest::qWaitFor([] { return workerThreadCount() == 0; }, kEnvRunnerTimeoutMs))
        return false;
    // Counted after the waits, so that messages() can leave these lines out and return what the
    // test caused.
    m_parts->aboutLines = m_parts->window->findChild<LogContainer*>()->messages().size();
    return true;
}

Controller* RowsPanel::controller() const
{
    return m_parts->controller;
}

MainWindow* RowsPanel::window() const
{
    return m_parts->window;
}

ServiceContainer* RowsPanel::list() const
{
    // Null before start(), which row() passes on as "no such row".
    return m_parts->window ? m_parts->window->findChild<ServiceContainer*>(QStringLiteral("serviceContainer")) : nullptr;
}

ApacheSetting* RowsPanel::apachePanel() const
{
    return m_parts->window ? m_parts->window->findChild<ApacheSetting*>() : nullptr;
}

ServiceControl* RowsPanel::row(const QString& id) const
{
    if (!list())
        return nullptr;
    const QList<ServiceControl*> rows = list()->rows();
    for (ServiceControl* each : rows) {
        if (each->serviceId() == id)
            return each;
    }
    return nullptr;
}

void RowsPanel::setLanguage(const QString& code)
{
    // Needs a window, so start() must have succeeded.
    m_parts->window->setLanguage(code);
}

// Names the visible buttons by text key instead of by their translated text, so a test reads the
// same in each language.
QStringList RowsPanel::oneClickOffers() const
{
    static const QStringList keys = {QStringLiteral("window.notInstalled"), QStringLiteral("window.installing"),
                                     QStringLiteral("window.installed.stop"), QStringLiteral("window.installed.visit")};
    auto* panel = m_parts->window ? m_parts->window->findChild<GlobalControl*>() : nullptr;
    if (!panel)
        return {};
    QList<QPushButton*> shown;
    const QList<QPushButton*> buttons = panel->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        // Asks whether the button would show if the panel did, so a hidden panel still tells its
        // offers.
        if (button->isVisibleTo(panel))
            shown.append(button);
    }
    // findChildren() follows the object tree, not the screen, so the buttons are put in order from
    // left to right.
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QStringList offers;
    for (QPushButton* button : qAsConst(shown)) {
        // A text that fits none of the keys is returned behind a question mark, which makes a
        // failed comparison show what the button said.
        QString key = QStringLiteral("?") + button->text();
        for (const QString& each : keys) {
            // Compared in the language in force now; if two keys had the same text, the later one
            // would win.
            if (button->text() == GLang::text(each))
                key = each;
        }
        offers << key;
    }
    return offers;
}

QList<MsgResult> RowsPanel::messages() const
{
    if (!m_parts->window)
        return {};
    return m_parts->window->findChild<LogContainer*>()->messages().mid(m_parts->aboutLines);
}

RowsPanel::ToolResult RowsPanel::runTool(const QString& tool, const QStringList& arguments) const
{
    ToolResult result;
    QProcess process;
    process.start(path(QStringLiteral("rigdock/platform/bin/")) + tool, arguments);
    // False when the tool did not start, crashed or overran the time, so callers check it before
    // the exit code.
    result.finished = process.waitForFinished(kToolTimeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!result.finished)
        process.kill();
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    return result;
}

bool RowsPanel::registerService(const QString& windowsName, const QString& id, quint16 port,
                                const QString& arguments) const
{
    const QString portText = QString::number(port);
    const QString binary = path(QStringLiteral("bin/%1/bin/%1.exe").arg(id));
    // For id "web", port 8081 and arguments "--slow" this is the path of web.exe followed by "
    // --port 8081 --slow". It reaches sc as one argument, because QProcess uses no shell, and so
    // needs no quotes of its own.
    const QString command = binary + QStringLiteral(" --port ") + portText
        + (arguments.isEmpty() ? QString() : QLatin1Char(' ') + arguments);
    // As with the real sc, "binPath=" and its value are separate arguments. The last pair names
    // the port that belongs to the service.
    const ToolResult created = runTool(QStringLiteral("sc"), {QStringLiteral("create"), windowsName, QStringLiteral("binPath="),
                                                              command,
                                                              QStringLiteral("ready="), QStringLiteral("tcp:") + portText});
    return created.finished && created.exitCode == 0;
}

bool RowsPanel::startService(const QString& windowsName) const
{
    const ToolResult started = runTool(QStringLiteral("net"), {QStringLiteral("start"), windowsName});
    return started.finished && started.exitCode == 0;
}

bool RowsPanel::forceState(const QString& windowsName, const QString& state) const
{
    // Success means that scsim accepted the request; scState() tells what a query then reports.
    const ToolResult forced = runTool(QStringLiteral("scsim"), {QStringLiteral("force"), windowsName, state});
    return forced.finished && forced.exitCode == 0;
}

QStringList RowsPanel::calls() const
{
    QFile log(m_parts->tree.scmRoot() + QStringLiteral("/logs/calls.log"));
    // A log that cannot be opened, as before the first call is logged, counts as no calls.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Empty when the output has no STATE line, as well as when the tool gave no output.
QString RowsPanel::scState(const QString& windowsName) const
{
    const ToolResult query = runTool(QStringLiteral("sc"), {QStringLiteral("query"), windowsName});
    const QStringList lines = QString::fromLocal8Bit(query.out).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1String("STATE")))
            continue;
        const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // "STATE : 4 RUNNING" splits into four words, and the fourth, at index 3, is the name of
        // the state.
        return words.size() >= 4 ? words.at(3) : QString();
    }
    return QString();
}

qint64 RowsPanel::servicePid(const QString& windowsName) const
{
    const ToolResult listed = runTool(QStringLiteral("scsim"), {QStringLiteral("list")});
    const QStringList lines = QString::fromUtf8(listed.out).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The name must equal the first field in full, and the third is taken as the process id.
        // Text that is no number converts to 0, the same answer as for an unknown service.
        if (fields.size() >= 3 && fields.at(0) == windowsName)
            return fields.at(2).toLongLong();
    }
    return 0;
}

QByteArray RowsPanel::fakeServiceItem(const QString& id, const QString& windowsName, quint16 port,
                                      const QByteArray& extra, const QByteArray& arguments)
{
    // Two blanks shallower than InstalledTree's item, since start() adds them. With id "web" and
    // arguments "--slow" the quoted part of the command reads "%WEB_EXE% --port %WEB_PORT%
    // --slow".
    const QByteArray upper = id.toUpper().toUtf8();
    QByteArray item = "- " + id.toUtf8() + ": ~\n"
        + "  serviceName: " + windowsName.toUtf8() + "\n"
        + "  port: '" + QByteArray::number(port) + "'\n"
        + "  exePath: bin/" + id.toUtf8() + ".exe\n"
        + "  serviceCommand: ['sc create %" + upper + "_SER_NAME% binPath= \"%" + upper + "_EXE% --port %"
        + upper + "_PORT%" + (arguments.isEmpty() ? QByteArray() : " " + arguments) + "\" ready= tcp:%" + upper
        + "_PORT%']\n";
    // Two blanks align the extra keys with serviceName; their own deeper indentation is kept.
    for (const QByteArray& line : extra.split('\n')) {
        if (!line.isEmpty())
            item += "  " + line + "\n";
    }
    return item;
}

quint16 RowsPanel::freePort()
{
    return WindowTree::freePort();
}

void openMenu(ServiceControl* row)
{
    // Unlike exec(), popup() returns without waiting for a choice, so the menu can be shown and
    // hidden again in one call. It opens at the row's lower left corner.
    row->menu()->popup(row->mapToGlobal(QPoint(0, row->height())));
    row->menu()->hide();
}

QAction* rowAction(ServiceControl* row, const QString& name)
{
    // Searches the menu as it is now and does not open it; null when no action has the name.
    return row->menu()->findChild<QAction*>(name);
}

bool triggerAction(ServiceControl* row, const QString& name)
{
    QAction* action = rowAction(row, name);
    if (!action)
        return false;
    // Opened before the check, as a user would, so that a state set while the menu opens is the
    // one tested.
    openMenu(row);
    // QAction::trigger() does nothing on a disabled action; the check turns that into a false
    // result.
    if (!action->isEnabled())
        return false;
    action->trigger();
    return true;
}

int workerThreadCount()
{
    // The panel's workers (the PATH additions' EnvRunner has no meta-object of its own), and
    // those the user-interface thread has just made, not yet named.
    const QStringList names = threadNames();
    // The main thread's name stands for workers not yet named. "ServiceInstaller" has 16
    // characters and is cut to "ServiceInstalle", as the system reports it; the other names fit.
    const QStringList workers = {names.value(0), QStringLiteral("ServiceInstaller").left(15),
                                 QStringLiteral("ModifyRunner"), QStringLiteral("AppInstaller"), QStringLiteral("Runner")};
    int count = 0;
    // Skips the main thread itself, whose name is in the list too. The names "tests", "tests",
    // "Runner" and "Other" give 2: the unnamed worker and the Runner.
    for (const QString& name : names.mid(1))
        count += workers.contains(name) ? 1 : 0;
    return count;
}
