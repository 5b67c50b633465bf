// tessaly: one instance per user; a later start hands the running one over to its window and
// ends. The Controller does the loading; main only wires it to the application and, at quit,
// waits a bounded time for the workers the Controller started.

#include "controller.h"
#include "domainsource.h"
#include "dynamicdnssource.h"
#include "panelui.h"
#include "paths.h"
#include "rvapplication.h"
#include "uihooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QMetaType>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

const QString kApplicationId = QStringLiteral("corvane_rigdock_app");
const QString kRaiseMessage = QStringLiteral("raise_window_active");
constexpr int kRaiseTimeoutMs = 5000;
constexpr int kWorkerGraceMs = 5000;

} // namespace

int main(int argc, char** argv)
{
    qRegisterMetaType<std::shared_ptr<std::string>>("std::shared_ptr<std::string>");
    RvApplication application(kApplicationId, argc, argv);
    if (application.isRunning()) {
        // Whether the running instance got it changes nothing: a second start always ends.
        application.sendMessage(kRaiseMessage, kRaiseTimeoutMs);
        return 0;
    }
    setRootPath(QDir::fromNativeSeparators(QCoreApplication::applicationDirPath()) + QLatin1Char('/'));
    QFont font;
    font.setPixelSize(14);
    font.setFamily(QStringLiteral("微软雅黑"));
    QApplication::setFont(font);
    // A missing icon font only leaves the glyphs without it.
    QFontDatabase::addApplicationFont(appPath(QStringLiteral("rigdock/res/iconfont.ttf")));

    // Before the services exist: a virtual machine without a domain asks the dynamic-DNS service.
    setDomainSource(std::make_shared<DynamicDnsSource>());
    installUiHooks();
    // The Controller makes the main window through it (or shows the install-path error).
    PanelUi ui;
    Controller controller(&ui);
    QObject::connect(&application, &SingleInstanceApplication::messageReceived, &controller,
                     &Controller::toActiveWindow);
    QApplication::exec();
    // A worker still running reaches the Controller's services and documents: rather than
    // destroy them under it, the process ends here.
    if (!controller.shutdown(kWorkerGraceMs))
        std::_Exit(0);
    return 0;
}
