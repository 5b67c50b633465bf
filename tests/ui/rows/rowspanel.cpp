#include "rowspanel.h"

#include "apachesetting.h"
#include "controller.h"
#include "controllerui.h"
#include "controllerview.h"
#include "gcontext.h"
#include "gscale.h"
#include "paths.h"
#include "rowtexts.h"
#include "rvoffsetmenu.h"
#include "servicecontainer.h"
#include "servicecontrol.h"
#include "themestyle.h"
#include "uihooks.h"
#include "uitestharness.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>

#include <optional>

namespace {

const QString kBuildDir = QStringLiteral(RIGDOCK_BUILD_DIR);
const QString kCmake = QStringLiteral(RIGDOCK_CMAKE);
const QString kFakesvc = QStringLiteral(RIGDOCK_FAKESVC);
constexpr int kInstallTimeoutMs = 120000;
constexpr int kToolTimeoutMs = 60000;

QByteArray indented(const QByteArray& text, const QByteArray& prefix)
{
    QByteArray result;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty())
            result += prefix + line + "\n";
    }
    return result;
}

// What the main window does for the service list and the web-server panel, and the log it
// keeps, until the window itself is in the tree.
class RowsView final : public QWidget, public ControllerView {
public:
    explicit RowsView(Controller* controller)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        const int side = int(GScale::scaled(570));
        resize(side, side);
        list = new ServiceContainer(controller, this);
        list->setObjectName(QStringLiteral("serviceContainer"));
        apachePanel = new ApacheSetting(controller, this);
        list->show();
        if (apachePanel->service())
            apachePanel->show();
        refreshAll();
    }

    void refreshAll()
    {
        list->refresh();
        apachePanel->refresh();
    }

    void appendLog(const MsgResult& message) override { messages.append(message); }
    void refreshGlobalControl() override {}
    void updateServiceStates(const QString& progress) override { list->updateStates(progress); }
    void raiseView() override { raise(); }
    void activateView() override { activateWindow(); }
    void showView() override
    {
        move(0, 0);
        show();
    }

    ServiceContainer* list = nullptr;
    ApacheSetting* apachePanel = nullptr;
    QList<MsgResult> messages;
};

class RowsUi final : public ControllerUi {
public:
    ControllerView* makeView(Controller* controller) override
    {
        view = new RowsView(controller);
        return view;
    }
    void showPathError(const QString& title, const QString& text) override { error = title + QLatin1Char(' ') + text; }

    RowsView* view = nullptr;
    QString error;
};

} // namespace

struct RowsPanel::Parts {
    QTemporaryDir dir{QStringLiteral("/tmp/tessaly_ui_XXXXXX")};
    QString root;
    QString error;
    RowsUi ui;
    Controller* controller = nullptr;
};

RowsPanel::RowsPanel()
    : m_parts(std::make_unique<Parts>())
{
    if (!m_parts->dir.isValid()) {
        m_parts->error = QStringLiteral("cannot create a folder below /tmp: ") + m_parts->dir.errorString();
        return;
    }
    m_parts->root = m_parts->dir.path() + QLatin1Char('/');
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(kCmake, {QStringLiteral("--install"), kBuildDir, QStringLiteral("--prefix"), m_parts->dir.path()});
    if (!install.waitForFinished(kInstallTimeoutMs) || install.exitStatus() != QProcess::NormalExit
        || install.exitCode() != 0) {
        m_parts->error = QStringLiteral("cmake --install failed: ") + QString::fromLocal8Bit(install.readAll().right(2000));
        return;
    }
    QFile::setPermissions(m_parts->dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                   | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // The stand-ins and the secret store of this tree only; short settle and stop times.
    qputenv("RIGDOCK_SCM_ROOT", QFile::encodeName(path(QStringLiteral("scm"))));
    qputenv("RIGDOCK_KEY_FILE", QFile::encodeName(path(QStringLiteral("key/secret.key"))));
    qputenv("RIGDOCK_SCM_SETTLE_MS", "200");
    qputenv("RIGDOCK_SCM_STOP_MS", "2000");
    setRootPath(m_parts->root);
    if (!writeFile(QStringLiteral("etc/rigdock/lang/en.yml"), kStatusTexts))
        m_parts->error = QStringLiteral("cannot write the English texts");
}

// The Controller stays: workers still running reach its services, as in the panel, where it
// lives until the process ends.
RowsPanel::~RowsPanel()
{
    if (!m_parts->root.isEmpty() && QFile::exists(path(QStringLiteral("rigdock/platform/bin/scsim"))))
        runTool(QStringLiteral("scsim"), {QStringLiteral("reset")});
}

QString RowsPanel::error() const
{
    return m_parts->error;
}

QString RowsPanel::root() const
{
    return m_parts->root;
}

QString RowsPanel::path(const QString& relative) const
{
    return m_parts->root + relative;
}

bool RowsPanel::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString target = path(relative);
    if (!QDir().mkpath(QFileInfo(target).path()))
        return false;
    QFile file(target);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray RowsPanel::readFile(const QString& relative) const
{
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool RowsPanel::addFakeService(const QString& id) const
{
    const QString target = path(QStringLiteral("bin/%1/bin/%1.exe").arg(id));
    QFile::remove(target);
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(kFakesvc, target))
        return false;
    return QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The shipped web server and database are switched off unless the test defines them; then its
// keys win over the shipped ones, and the shipped database's scripts are dropped.
bool RowsPanel::start(const QByteArray& serviceItems)
{
    if (m_parts->controller)
        return false;
    QByteArray config = "service:\n" + indented(serviceItems, "  ");
    for (const QByteArray& id : {QByteArrayLiteral("apache"), QByteArrayLiteral("mysql")}) {
        if (!serviceItems.contains("- " + id + ": ~"))
            config += "  - " + id + ": ~\n    enabled: false\n";
    }
    if (!writeFile(QStringLiteral("etc/rigdock/config.yml"), config))
        return false;
    if (!QFile::exists(path(QStringLiteral("tmp/rigdock.yml"))) && !writeFile(QStringLiteral("tmp/rigdock.yml"), "lang: en\n"))
        return false;
    setUpUiApplication();
    installUiHooks();
    m_parts->controller = new Controller(&m_parts->ui);
    if (!m_parts->ui.view)
        return false;
    const std::optional<QString> sheet = themeStyleSheet(m_parts->controller->theme(), GContext::instance()->scale());
    if (sheet)
        qApp->setStyleSheet(*sheet);
    m_parts->ui.view->refreshAll();
    return m_parts->ui.error.isEmpty();
}

Controller* RowsPanel::controller() const
{
    return m_parts->controller;
}

QWidget* RowsPanel::window() const
{
    return m_parts->ui.view;
}

ServiceContainer* RowsPanel::list() const
{
    return m_parts->ui.view ? m_parts->ui.view->list : nullptr;
}

ApacheSetting* RowsPanel::apachePanel() const
{
    return m_parts->ui.view ? m_parts->ui.view->apachePanel : nullptr;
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
    Controller::loadLanguage(code);
    m_parts->controller->setLanguage(code);
    m_parts->ui.view->refreshAll();
}

QList<MsgResult> RowsPanel::messages() const
{
    return m_parts->ui.view ? m_parts->ui.view->messages : QList<MsgResult>();
}

RowsPanel::ToolResult RowsPanel::runTool(const QString& tool, const QStringList& arguments) const
{
    ToolResult result;
    QProcess process;
    process.start(path(QStringLiteral("rigdock/platform/bin/")) + tool, arguments);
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
    const QString command = binary + QStringLiteral(" --port ") + portText
        + (arguments.isEmpty() ? QString() : QLatin1Char(' ') + arguments);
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
    const ToolResult forced = runTool(QStringLiteral("scsim"), {QStringLiteral("force"), windowsName, state});
    return forced.finished && forced.exitCode == 0;
}

QStringList RowsPanel::calls() const
{
    QFile log(path(QStringLiteral("scm/logs/calls.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString RowsPanel::scState(const QString& windowsName) const
{
    const ToolResult query = runTool(QStringLiteral("sc"), {QStringLiteral("query"), windowsName});
    const QStringList lines = QString::fromLocal8Bit(query.out).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1String("STATE")))
            continue;
        const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
        if (fields.size() >= 3 && fields.at(0) == windowsName)
            return fields.at(2).toLongLong();
    }
    return 0;
}

QByteArray RowsPanel::fakeServiceItem(const QString& id, const QString& windowsName, quint16 port,
                                      const QByteArray& extra, const QByteArray& arguments)
{
    const QByteArray upper = id.toUpper().toUtf8();
    QByteArray item = "- " + id.toUtf8() + ": ~\n"
        + "  serviceName: " + windowsName.toUtf8() + "\n"
        + "  port: '" + QByteArray::number(port) + "'\n"
        + "  exePath: bin/" + id.toUtf8() + ".exe\n"
        + "  serviceCommand: ['sc create %" + upper + "_SER_NAME% binPath= \"%" + upper + "_EXE% --port %"
        + upper + "_PORT%" + (arguments.isEmpty() ? QByteArray() : " " + arguments) + "\" ready= tcp:%" + upper
        + "_PORT%']\n";
    for (const QByteArray& line : extra.split('\n')) {
        if (!line.isEmpty())
            item += "  " + line + "\n";
    }
    return item;
}

quint16 RowsPanel::freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

void openMenu(ServiceControl* row)
{
    row->menu()->popup(row->mapToGlobal(QPoint(0, row->height())));
    row->menu()->hide();
}

QAction* rowAction(ServiceControl* row, const QString& name)
{
    return row->menu()->findChild<QAction*>(name);
}

bool triggerAction(ServiceControl* row, const QString& name)
{
    QAction* action = rowAction(row, name);
    if (!action)
        return false;
    openMenu(row);
    if (!action->isEnabled())
        return false;
    action->trigger();
    return true;
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

float testScale()
{
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    return dpi > 0 ? dpi / 96.0f : 1.0f;
}
