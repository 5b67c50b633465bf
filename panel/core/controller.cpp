/*
 * Builds the panel's state in a fixed order and owns it: the layered configuration, the user
 * state, the language, the product, the entries and the services, with the window last and only
 * when a ControllerUi is given. An install path with forbidden characters stops the construction
 * before any of these exist, so the members may be null afterwards. Settings are looked up in the
 * user state first, then in the configuration, then in a built-in default, though not every getter
 * uses all three. Destruction either closes the window before the services or, while a worker
 * runs, leaves everything allocated.
 */
#include "controller.h"

#include "controllerui.h"
#include "controllerview.h"
#include "gcontext.h"
#include "layeredyaml.h"
#include "paths.h"
#include "productservice.h"
#include "service.h"
#include "userstate.h"
#include "yamlfile.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kDefaultTheme = QStringLiteral("blue");
const QString kDefaultTitle = QStringLiteral("window.title");
const QString kDefaultVersion = QStringLiteral("1.0.0");
const QString kDefaultLanguage = QStringLiteral("zh-cn");

// A configuration text; a value of the wrong kind is reported and reads as the default.
QString configText(const LayeredYaml* config, const QString& key, const QString& defaultValue)
{
    // No configuration exists after a construction that stopped at the path error; the getters
    // then still answer with their defaults.
    if (!config)
        return defaultValue;
    try {
        return config->getString(key, defaultValue);
    } catch (const YAML::Exception& error) {
        qDebug().noquote() << "Configuration value" << key << "ignored:" << error.what();
        return defaultValue;
    }
}

void writeLine(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
}

} // namespace

// The order matters: initLanguage() reads both the configuration and the user state, and the
// window comes last because it holds pointers to the services. Without a ui everything but the
// window is made, which is how the start-up benchmark runs it.
Controller::Controller(ControllerUi* ui)
{
    computeScale();
    if (!isInstallPathValid()) {
        reportPathError(ui);
        return;
    }
    loadConfig();
    loadUserState();
    initLanguage();
    initProductService();
    loadAppEntries();
    loadServices();
    refreshState(true);
    registerVariables();
    if (!ui)
        return;
    m_mainWindow.reset(ui->makeView(this));
    notifyWindowCreated();
    if (m_mainWindow)
        m_mainWindow->showView();
}

Controller::~Controller()
{
    // Checked before anything is freed, because a running worker still uses the services and
    // documents.
    if (anyWorkerRunning()) {
        releaseNothing();
        return;
    }
    // The window first: it holds pointers to the services.
    m_mainWindow.reset();
}

QString Controller::pathErrorTitle()
{
    return QStringLiteral("错误提示");
}

QString Controller::pathErrorText()
{
    return QStringLiteral("无法安装启动服务，因为当前程序所在路径包含中文等特殊字符。"
                          "程序所在路径必须仅包含数字、大小写字母或下划线，请修改路径后重试.");
}

// With a ui the message is its task. Without one the texts go to standard error, and the quit is
// queued because the event loop has not started yet when the constructor runs; a direct call would
// have no effect.
void Controller::reportPathError(ControllerUi* ui)
{
    if (ui) {
        ui->showPathError(pathErrorTitle(), pathErrorText());
        return;
    }
    writeLine(pathErrorTitle());
    writeLine(pathErrorText());
    // Without a message window to close, the loop ends as soon as it runs.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

// 96 dpi at ratio 1 comes to about 1, and 144 dpi at ratio 2 to about 3.
float Controller::scaleFor(qreal dpi, qreal ratio)
{
    // Dots per millimetre times millimetres per pixel at 96 dpi, each step rounded to a float
    // as the panel always has, so that the common densities give exact factors.
    const float dotsPerMillimetre = float(dpi * 0.39370078740157477 / 10.0);
    const float millimetresPerPixel = 0.26458332f;
    return float(double(dotsPerMillimetre) * double(millimetresPerPixel) * ratio);
}

// Uses the screen under the mouse cursor, or the primary screen when none contains it. Without a
// GUI application or any screen, the scale in GContext stays as it was.
void Controller::computeScale()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QPoint cursor = QCursor::pos();
    QScreen* screen = QGuiApplication::primaryScreen();
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (candidate->geometry().contains(cursor)) {
            screen = candidate;
            break;
        }
    }
    if (screen)
        GContext::instance()->setScale(scaleFor(screen->logicalDotsPerInch(), screen->devicePixelRatio()));
}

// Allows ASCII letters, digits, underscore, both slashes and the colon: "C:/panel_1/" passes,
// while "C:/Program Files/" fails at the space. An empty path passes too.
bool Controller::isInstallPathAllowed(const QString& path)
{
    static const QRegularExpression rule(QStringLiteral("^[a-zA-Z\\d_\\\\/:]*$"));
    return rule.match(path).hasMatch();
}

bool Controller::isInstallPathValid() const
{
    return isInstallPathAllowed(rootPath());
}

void Controller::loadConfig()
{
    m_config = std::make_unique<LayeredYaml>(appPath(QStringLiteral("etc/rigdock/config.yml")),
                                             appPath(QStringLiteral("rigdock/config.yml")));
}

// Keeps an unreadable state file from being overwritten by later saves: it is renamed with a time
// stamp, and the object already made keeps the original path, now free for a new file.
void Controller::loadUserState()
{
    const QString path = appPath(QStringLiteral("tmp/rigdock.yml"));
    m_userState = std::make_unique<YamlFile>(path);
    if (!m_userState->loadFailed())
        return;
    const QString aside = path + QStringLiteral(".bad-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    if (QFile::rename(path, aside)) {
        qDebug().noquote() << "User state" << path << "cannot be read; kept as" << aside
                           << "and the panel starts with an empty state";
        return;
    }
    // Without a path nothing is ever saved over the file that could not be moved.
    qDebug().noquote() << "User state" << path << "cannot be read, nor moved to" << aside
                       << "; settings are not saved in this run";
    m_userState = std::make_unique<YamlFile>();
}

// The user's choice wins over common.lang. Needs loadConfig() and loadUserState() to have run.
void Controller::initLanguage()
{
    const QString configured = configText(m_config.get(), QStringLiteral("common.lang"), QString());
    const QString chosen = userValue(QStringLiteral("lang"));
    loadLanguage(chosen.isEmpty() ? configured : chosen);
}

void Controller::loadLanguage(const QString& code)
{
    // Every dictionary stays for the process's life, like the context that points at it: a
    // text may still be made from the one just replaced.
    static auto* const dictionaries = new std::vector<std::unique_ptr<LayeredYaml>>;
    // Only the owning pointers move when the vector grows, so the dictionary addresses handed to
    // the context earlier stay valid.
    dictionaries->push_back(
        std::make_unique<LayeredYaml>(appPath(QStringLiteral("etc/rigdock/lang/") + code + QStringLiteral(".yml")),
                                      appPath(QStringLiteral("rigdock/lang/") + code + QStringLiteral(".yml"))));
    GContext::instance()->setLanguageCode(code);
    GContext::instance()->setLanguageYaml(dictionaries->back().get());
}

// The user's choice, else common.theme, else blue.
QString Controller::theme() const
{
    const QString configured = configText(m_config.get(), QStringLiteral("common.theme"), kDefaultTheme);
    const QString chosen = userValue(QStringLiteral("theme"));
    return chosen.isEmpty() ? configured : chosen;
}

void Controller::setTheme(const QString& name)
{
    storeUserValues(m_userState.get(), {{QStringLiteral("theme"), name}});
}

QString Controller::language() const
{
    const QString chosen = userValue(QStringLiteral("lang"));
    return chosen.isEmpty() ? kDefaultLanguage : chosen;
}

// Only stores the choice. The texts change when loadLanguage() runs, which initLanguage() does at
// the next start.
void Controller::setLanguage(const QString& code)
{
    storeUserValues(m_userState.get(), {{QStringLiteral("lang"), code}});
}

QString Controller::logoPath() const
{
    return appPath(QStringLiteral("rigdock/res/theme/") + theme() + QStringLiteral("/images/logo.png"));
}

QString Controller::title() const
{
    return configText(m_config.get(), QStringLiteral("common.title"), kDefaultTitle);
}

QString Controller::version() const
{
    return configText(m_config.get(), QStringLiteral("common.version"), kDefaultVersion);
}

QString Controller::userValue(const QString& dottedKey) const
{
    return readUserValue(m_userState.get(), dottedKey);
}

bool Controller::userBool(const QString& dottedKey, bool defaultValue) const
{
    return readUserBool(m_userState.get(), dottedKey, defaultValue);
}

// The Controller keeps ownership; null when the construction stopped at the path error.
YamlFile* Controller::userState() const
{
    return m_userState.get();
}

QString Controller::productCode() const
{
    return m_product ? m_product->code() : QString();
}

// A cast across to QObject, which the view type need not derive from; null without a window or
// when the view is no QObject.
QObject* Controller::mainWindowObject() const
{
    return dynamic_cast<QObject*>(m_mainWindow.get());
}

QString Controller::productLaunch() const
{
    return m_product ? m_product->launch() : QString();
}

bool Controller::backupEnabled() const
{
    return m_product && m_product->isBackupEnabled();
}

// Gives up ownership without destroying anything, so that the member destructors, which still run
// after ~Controller(), find nothing to delete. The memory stays until the process ends, and the
// objects must not be used through the Controller afterwards.
void Controller::releaseNothing()
{
    (void)m_mainWindow.release();
    (void)m_config.release();
    (void)m_userState.release();
    // The vector's destructor would delete its elements, so each pointer has to be released on its
    // own; the same holds for the apps and services below.
    for (std::unique_ptr<LayeredYaml>& definition : m_definitions)
        (void)definition.release();
    (void)m_product.release();
    for (std::unique_ptr<Service>& app : m_ownedApps)
        (void)app.release();
    for (std::unique_ptr<Service>& service : m_ownedServices)
        (void)service.release();
}
