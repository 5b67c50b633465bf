#include "rowspanel.h"

#include "apachesetting.h"
#include "controller.h"
#include "gcontext.h"
#include "gscale.h"
#include "layeredyaml.h"
#include "operationtree.h"
#include "rvoffsetmenu.h"
#include "paths.h"
#include "rowtexts.h"
#include "servicecontainer.h"
#include "servicecontrol.h"
#include "themestyle.h"
#include "uihooks.h"
#include "uitestharness.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QWidget>

#include <vector>

namespace {

const QString kTreeSource = QStringLiteral(RIGDOCK_TREE_SOURCE);
const QString kResDir = QStringLiteral(RIGDOCK_RES_DIR);

} // namespace

struct RowsPanel::Parts {
    OperationTree tree;
    QString error;
    // Every language loaded stays: texts made from one may be read until the panels refresh.
    std::vector<std::unique_ptr<LayeredYaml>> languages;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<QWidget> window;
    ServiceContainer* list = nullptr;
    ApacheSetting* apachePanel = nullptr;
    QList<MsgResult> messages;
};

RowsPanel::RowsPanel()
    : m_parts(std::make_unique<Parts>())
{
    OperationTree& tree = m_parts->tree;
    if (!tree.isValid()) {
        m_parts->error = QStringLiteral("no tree with the stand-ins");
        return;
    }
    QFile::setPermissions(tree.root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                           | QFileDevice::ReadOther | QFileDevice::ExeOther);
    for (const QString& code : kLanguageCodes) {
        const QString name = QStringLiteral("rigdock/lang/") + code + QStringLiteral(".yml");
        tree.makeDir(QStringLiteral("rigdock/lang"));
        if (!QFile::copy(kTreeSource + QLatin1Char('/') + name, tree.path(name)))
            m_parts->error = QStringLiteral("cannot copy ") + name;
    }
    if (!QFile::link(kResDir, tree.path(QStringLiteral("rigdock/res"))))
        m_parts->error = QStringLiteral("cannot link rigdock/res");
    if (!tree.writeFile(QStringLiteral("etc/rigdock/lang/en.yml"), kStatusTexts))
        m_parts->error = QStringLiteral("cannot write the English texts");
    tree.makeDir(QStringLiteral("tmp/logs"));
}

RowsPanel::~RowsPanel()
{
    // The workers still running hold the services: the Controller stays, as in the panel.
    if (m_parts->controller)
        m_parts->controller.release();
    m_parts->window.release();
}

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

bool RowsPanel::start(const QByteArray& serviceItems)
{
    if (m_parts->controller)
        return false;
    setUpUiApplication();
    installUiHooks();
    setLanguage(QStringLiteral("en"));
    m_parts->controller = std::make_unique<Controller>(serviceItems);
    Controller* controller = m_parts->controller.get();
    controller->messageSink = [this](const MsgResult& message) { m_parts->messages.append(message); };

    const float scale = GContext::instance()->scale();
    if (const std::optional<QString> sheet = themeStyleSheet(QStringLiteral("blue"), scale))
        qApp->setStyleSheet(*sheet);
    m_parts->window = std::make_unique<QWidget>();
    QWidget* window = m_parts->window.get();
    window->setWindowFlags(Qt::FramelessWindowHint);
    const int side = int(GScale::scaled(570));
    window->resize(side, side);
    m_parts->list = new ServiceContainer(controller, window);
    m_parts->list->setObjectName(QStringLiteral("serviceContainer"));
    m_parts->apachePanel = new ApacheSetting(controller, window);
    m_parts->list->show();
    if (m_parts->apachePanel->service())
        m_parts->apachePanel->show();
    controller->progressSink = [this](const QString& progress) { m_parts->list->updateStates(progress); };
    m_parts->list->refresh();
    m_parts->apachePanel->refresh();
    window->move(0, 0);
    window->show();
    return true;
}

Controller* RowsPanel::controller() const
{
    return m_parts->controller.get();
}

QWidget* RowsPanel::window() const
{
    return m_parts->window.get();
}

ServiceContainer* RowsPanel::list() const
{
    return m_parts->list;
}

ApacheSetting* RowsPanel::apachePanel() const
{
    return m_parts->apachePanel;
}

ServiceControl* RowsPanel::row(const QString& id) const
{
    if (!m_parts->list)
        return nullptr;
    const QList<ServiceControl*> rows = m_parts->list->rows();
    for (ServiceControl* each : rows) {
        if (each->serviceId() == id)
            return each;
    }
    return nullptr;
}

void RowsPanel::setLanguage(const QString& code)
{
    const QString shipped = appPath(QStringLiteral("rigdock/lang/") + code + QStringLiteral(".yml"));
    auto language = std::make_unique<LayeredYaml>(
        appPath(QStringLiteral("etc/rigdock/lang/") + code + QStringLiteral(".yml")), shipped);
    GContext::instance()->setLanguageYaml(language.get());
    GContext::instance()->setLanguageCode(code);
    m_parts->languages.push_back(std::move(language));
    if (m_parts->list) {
        m_parts->list->refresh();
        m_parts->apachePanel->refresh();
    }
}

QList<MsgResult> RowsPanel::messages() const
{
    return m_parts->messages;
}

RowsPanel::ToolResult RowsPanel::runTool(const QString& tool, const QStringList& arguments) const
{
    const StandinTree::Result run = m_parts->tree.standinTree().run(tool, arguments);
    return ToolResult{run.finished, run.exitCode, run.out};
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
    return m_parts->tree.standinTree().calls();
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
