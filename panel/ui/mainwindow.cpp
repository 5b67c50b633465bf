/*
 * Builds the panel's main window, sizes and paints it from the theme's background picture and lets
 * the user drag it by its surface. Construction runs in a fixed order: theme and language are
 * read, the child widgets made, the log folded and everything laid out before the configuration is
 * rewritten and the about lines are logged. Later changes of language or scale end in refreshAll,
 * a theme change in applyTheme. m_logVisible selects the wide or the narrow picture,
 * showBackground derives the window's size from it, and retranslate places the parts by the
 * window's height.
 */
#include "mainwindow.h"

#include "apachesetting.h"
#include "controller.h"
#include "envrunner.h"
#include "gcontext.h"
#include "globalcontrol.h"
#include "logcontainer.h"
#include "paths.h"
#include "releasedthread.h"
#include "rvpopupmenu.h"
#include "rvwidget.h"
#include "servicecontainer.h"
#include "themestyle.h"
#include "traymanager.h"
#include "windowgeometry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kHttpTimeoutMs = 15000;
// A drag that ends within this many pixels of its start, along both axes, is no move.
constexpr int kDragSlack = 3;

const QChar kLogShownGlyph(0xE61E);
const QChar kLogHiddenGlyph(0xE646);

} // namespace

MainWindow::MainWindow(Controller* controller, QWidget* parent)
    : QMainWindow(parent)
    , m_controller(controller)
    , m_httpRequest(this, kHttpTimeoutMs)
{
    // Without a system frame there is no title bar to drag, so the mouse handlers below move the
    // window.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowIcon(QIcon(m_controller->logoPath()));
    // Dialogs opened while the panel has no active window are placed over this one.
    RvWidget::setAnchorWindow(this);

    m_trayManager = std::make_unique<TrayManager>(this, m_controller);
    m_trayManager->setup();

    m_theme = m_controller->theme();
    m_language = m_controller->language();
    loadLanguage();
    applyTheme();

    initLogo();
    initFooter();
    initServiceArea();
    initTitleButtons();
    initLogToggle();
    // m_logVisible starts as true, so this first toggle makes it false and the window begins with
    // the log folded. It uses the log container and the toggle button, which must exist by now.
    toggleLog();
    refreshAll();
    startEnvRunner();
    initData();
    connectScreens();
}

MainWindow::~MainWindow()
{
    // Dialogs are placed by this pointer, so it must not outlive the window.
    RvWidget::setAnchorWindow(nullptr);
}

QString MainWindow::themeFile(const QString& theme, const QString& file)
{
    // The theme name and file are joined as they are, so file must start with a slash: "blue" and
    // "/images/theme.png" give "rigdock/res/theme/blue/images/theme.png".
    return appPath(QStringLiteral("rigdock/res/theme/") + theme + file);
}

void MainWindow::appendLog(const MsgResult& message)
{
    // Null until initServiceArea has run; a message that comes earlier is dropped.
    if (m_logContainer)
        m_logContainer->appendMsg(message);
}

void MainWindow::refreshGlobalControl()
{
    if (m_globalControl)
        m_globalControl->updateState();
}

void MainWindow::updateServiceStates(const QString& text)
{
    m_serviceContainer->updateStates(text);
}

void MainWindow::setLanguage(const QString& code)
{
    m_language = code;
    loadLanguage();
    m_controller->setLanguage(m_language);
    refreshAll();
    // The tray is not part of refreshAll and has to be told separately.
    m_trayManager->retranslate();
}

void MainWindow::setTheme(const QString& name)
{
    m_theme = name;
    applyTheme();
    // Stored first: logoPath reads the stored theme.
    m_controller->setTheme(name);
    m_logoLabel->setPixmap(QPixmap(m_controller->logoPath()));
    setWindowIcon(QIcon(m_controller->logoPath()));
    m_trayManager->refreshIcon();
}

void MainWindow::toggleLog()
{
    m_logVisible = !m_logVisible;
    if (m_logVisible)
        showLog();
    else
        hideLog();
}

void MainWindow::resized()
{
    // Comes first: showBackground and retranslate both compute with the new scale.
    m_controller->computeScale();
    if (m_logVisible)
        showLog();
    else
        hideLog();
    // The style sheet keeps the scale of the last applyTheme.
    refreshAll();
}

int MainWindow::currentScreen() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // indexOf gives -1 when the window's screen is not in the list; screenIndex receives that
    // together with the number of screens.
    return screenIndex(screens.indexOf(screen()), screens.size());
}

void MainWindow::loadLanguage()
{
    Controller::loadLanguage(m_language);
}

void MainWindow::applyTheme()
{
    const std::optional<QString> sheet = themeStyleSheet(m_theme, GContext::instance()->scale());
    // Without a sheet for the theme, the style and the picture in use are left as they are.
    if (!sheet)
        return;
    // Set on the application, so dialogs take the theme as well as this window.
    qApp->setStyleSheet(*sheet);
    if (m_logVisible)
        showExtendBackground();
    else
        showShrinkBackground();
}

void MainWindow::initLogo()
{
    m_logoLabel = new QLabel(this);
    m_logoLabel->setObjectName(QStringLiteral("logo"));
    m_logoLabel->resize(int(scaled(60)), int(scaled(60)));
    m_logoLabel->setPixmap(QPixmap(m_controller->logoPath()));
    // The label stretches its picture to its own size, so setTheme can swap the logo without
    // resizing.
    m_logoLabel->setScaledContents(true);
}

void MainWindow::initFooter()
{
    m_footerLabel = new QLabel(this);
    m_footerLabel->setObjectName(QStringLiteral("footor"));
}

void MainWindow::initServiceArea()
{
    m_globalControl = new GlobalControl(m_controller, this);
    m_serviceContainer = new ServiceContainer(m_controller, this);
    m_logContainer = new LogContainer(m_controller, this);
    m_apacheSetting = new ApacheSetting(m_controller, this);
    // The web-server panel finds the list by this name.
    m_serviceContainer->setObjectName(QStringLiteral("serviceContainer"));
    m_globalControl->show();
    m_serviceContainer->show();
    // Without a web server in the configuration the panel has nothing to show.
    if (m_apacheSetting->service())
        m_apacheSetting->show();
    // These connections match by text at run time: a slot renamed in the header alone, or its
    // capital letter changed, still compiles but no longer connects.
    connect(m_globalControl, SIGNAL(oneClickSetup()), this, SLOT(OneClickSetup()));
    connect(m_globalControl, SIGNAL(oneClickStop()), this, SLOT(oneClickStop()));
    connect(m_globalControl, SIGNAL(clickVisit()), this, SLOT(clickVisit()));
}

void MainWindow::initLogToggle()
{
    m_logToggleButton = new QPushButton(this);
    m_logToggleButton->setObjectName(QStringLiteral("logToggle"));
    m_logToggleButton->setCursor(Qt::PointingHandCursor);
    m_logToggleButton->setProperty("forUse", QStringLiteral("iconBtn"));
    m_logToggleButton->setProperty("forSize", QStringLiteral("big"));
    connect(m_logToggleButton, SIGNAL(clicked()), this, SLOT(toggleLog()));
}

// The order matters: the background resizes the window, and the log's refresh then takes its size
// and place from that new width.
void MainWindow::showLog()
{
    m_logToggleButton->setText(kLogShownGlyph);
    m_logContainer->show();
    showExtendBackground();
    m_logContainer->refresh();
    update();
}

void MainWindow::hideLog()
{
    m_logToggleButton->setText(kLogHiddenGlyph);
    m_logContainer->hide();
    showShrinkBackground();
    update();
}

void MainWindow::showExtendBackground()
{
    showBackground(QStringLiteral("/images/extend_bg.png"));
}

void MainWindow::showShrinkBackground()
{
    showBackground(QStringLiteral("/images/shrink_bg.png"));
}

void MainWindow::showBackground(const QString& picture)
{
    // Read again on each call, since theme and picture may both have changed. The height is the
    // scaled m_baseHeight and the width follows from the picture's own size, which is how the wide
    // picture makes room for the log.
    m_background = QPixmap(themeFile(m_theme, picture));
    const int height = int(scaled(m_baseHeight));
    const int width = int(scaled(backgroundWidth(m_background.size(), m_baseHeight)));
    resize(width, height);
}

void MainWindow::refreshAll()
{
    m_globalControl->retranslate();
    m_serviceContainer->refresh();
    m_logContainer->refresh();
    m_apacheSetting->refresh();
    retranslate();
}

void MainWindow::retranslate()
{
    const int height = this->height();
    m_logToggleButton->adjustSize();
    // Positions count from the window's height, not its width, because the left part is a square
    // of that side and stays put when the log opens. With a height of 570 and a button 30 wide, x
    // is 510, which leaves one button width free before the square's right edge.
    m_logToggleButton->move(height - 2 * m_logToggleButton->width(),
                            height / 2 - m_logToggleButton->height() / 2);
    m_titleWrapper->move(m_titleWrapper->width(), height / 2 - m_titleWrapper->height() / 2);
    m_logoLabel->move(height / 2 - m_logoLabel->width() / 2,
                      int(height / 3.0 - m_logoLabel->height() - scaled(12)));

    m_footerLabel->setText(text(m_controller->title()) + QLatin1Char(' ') + m_controller->version());
    m_footerLabel->adjustSize();
    // The text is set and the label resized before this, as both of its measures are used. At a
    // height of 570 and a label 20 high, the top is at 570 - 78 = 492.
    m_footerLabel->move(height / 2 - m_footerLabel->width() / 2,
                        int(height - m_footerLabel->height() * 3.9));
    setWindowTitle(m_footerLabel->text());

    retranslateMenu();
    m_titleLayout->setContentsMargins(int(scaled(4)), int(scaled(5)), int(scaled(4)), int(scaled(5)));
    m_titleLayout->setSpacing(int(scaled(1)));
}

void MainWindow::startEnvRunner()
{
    // Released once its thread has ended; the window keeps no pointer to it.
    startReleased(new EnvRunner(m_controller->config()));
}

void MainWindow::initData()
{
    m_controller->rewriteAllConfigs();
    const QList<MsgResult> about = m_controller->aboutInfo();
    for (const MsgResult& item : about)
        m_logContainer->appendMsg(item);
}

// Both bind the member function: a screen that changes its geometry, and the logical dpi of
// the window's screen, may change the scale.
void MainWindow::connectScreens()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* each : screens)
        connect(each, &QScreen::geometryChanged, this, &MainWindow::resized);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* added) {
        connect(added, &QScreen::geometryChanged, this, &MainWindow::resized);
    });
    // value() gives null for an index outside the list, so with no screen nothing is connected.
    if (QScreen* current = screens.value(currentScreen()))
        connect(current, &QScreen::logicalDotsPerInchChanged, this, &MainWindow::resized);
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The cursor's distance from the window's corner, kept through the drag. Pressed at (500,
        // 300) with the window at (400, 200), it is (100, 100); a cursor at (520, 310) then puts
        // the window at (420, 210).
        m_dragOffset = event->globalPos() - pos();
        event->accept();
    }
    // Taken for every button, because mouseReleaseEvent compares with it whichever button is
    // released.
    m_pressPosition = pos();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    // A move reported with no button held does not drag, even if m_dragging is still set.
    if (m_dragging && event->buttons() != Qt::NoButton) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
    }
}

// A shift of (3, 3) counts as a click and changes nothing, while (4, 0) recomputes the scale and
// lays the window out again.
void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    const QPoint moved = pos() - m_pressPosition;
    // The window may now be on a screen of another scale.
    if (qAbs(moved.x()) > kDragSlack || qAbs(moved.y()) > kDragSlack)
        resized();
    m_dragging = false;
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    if (m_background.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Expanding keeps the picture's proportions and covers the whole window; what sticks out at
    // the right or bottom is cut off.
    painter.drawPixmap(0, 0, m_background.scaled(size(), Qt::KeepAspectRatioByExpanding,
                                                 Qt::SmoothTransformation));
}

// The system's close never ends the program nor asks: only the tray's quit ends it.
void MainWindow::closeEvent(QCloseEvent* event)
{
    hide();
    // An ignored close event stops Qt from closing the window itself, so just the hide takes
    // effect.
    event->ignore();
}
