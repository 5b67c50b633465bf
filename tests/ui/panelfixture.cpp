/*
 * Holds the process-wide state of the window tests and simulates the user's mouse. The application
 * is set up first, then startPanel() makes the Controller, and panelWindow() finds the window
 * through it. The search helpers locate widgets below a root, and the click helpers send them
 * events directly, so the widget's handlers have run when a call returns.
 */
#include "panelfixture.h"

#include "controller.h"
#include "gcontext.h"
#include "mainwindow.h"
#include "panelui.h"
#include "paths.h"
#include "uihooks.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFont>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QWidget>

namespace {

PanelUi& panelUi()
{
    static PanelUi ui;
    return ui;
}

// A reference to the pointer, so that startPanel() can fill the slot while panelWindow() reads it
// without making a Controller.
Controller*& controllerSlot()
{
    static Controller* controller = nullptr;
    return controller;
}

// (-1, -1) is the default argument of the click functions and stands for "no position given".
QPoint centreOr(QWidget* widget, QPoint local)
{
    return local == QPoint(-1, -1) ? widget->rect().center() : local;
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    const QPoint global = widget->mapToGlobal(local);
    // The buttons argument is the state after the event: the left button on a press, none on a
    // release.
    QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

void setUpPanelApplication()
{
    QFont font;
    font.setPixelSize(14);
    font.setFamily(QStringLiteral("微软雅黑"));
    QApplication::setFont(font);
    QFontDatabase::addApplicationFont(appPath(QStringLiteral("rigdock/res/iconfont.ttf")));
    installUiHooks();
}

Controller* startPanel()
{
    if (!controllerSlot())
        controllerSlot() = new Controller(&panelUi());
    return controllerSlot();
}

MainWindow* panelWindow()
{
    Controller* controller = controllerSlot();
    // Also null when the controller's window is of another type.
    return controller ? dynamic_cast<MainWindow*>(controller->mainWindow()) : nullptr;
}

UrlRecorder::UrlRecorder()
{
    // Qt calls the handler by name, so record() must remain a slot with this name and a QUrl
    // parameter.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "record");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "record");
}

// The handlers are global to the process and would otherwise still refer to this object after its
// end.
UrlRecorder::~UrlRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void UrlRecorder::record(const QUrl& url)
{
    urls.append(url);
}

// Walks from the object up to its topmost parent, putting each part in front. A null object gives
// an empty string.
QString objectPath(const QObject* object)
{
    QStringList parts;
    for (const QObject* each = object; each; each = each->parent()) {
        QString part = each->objectName();
        if (part.isEmpty()) {
            part = QString::fromLatin1(each->metaObject()->className());
            if (const QObject* parent = each->parent()) {
                // Counts earlier siblings of exactly the same class, named ones included. Among
                // the children QLabel, QPushButton, QPushButton, the last unnamed one becomes
                // "QPushButton[1]".
                int index = 0;
                for (const QObject* sibling : parent->children()) {
                    if (sibling == each)
                        break;
                    if (sibling->metaObject() == each->metaObject())
                        ++index;
                }
                part += QStringLiteral("[%1]").arg(index);
            }
        }
        parts.prepend(part);
    }
    return parts.join(QLatin1Char('/'));
}

QWidget* childNamed(QWidget* root, const QString& name)
{
    return root ? root->findChild<QWidget*>(name) : nullptr;
}

QWidget* childWithProperty(QWidget* root, const char* property, const QString& value)
{
    if (!root)
        return nullptr;
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // A widget without the property reads as an empty string, so an empty value matches the
        // first such widget.
        if (child->property(property).toString() == value)
            return child;
    }
    return nullptr;
}

void clickAt(QWidget* widget, QPoint local)
{
    local = centreOr(widget, local);
    QCursor::setPos(widget->mapToGlobal(local));
    sendMouse(widget, QEvent::MouseButtonPress, local, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, local, Qt::NoButton);
}

void pressAt(QWidget* widget, QPoint local)
{
    local = centreOr(widget, local);
    QCursor::setPos(widget->mapToGlobal(local));
    sendMouse(widget, QEvent::MouseButtonPress, local, Qt::LeftButton);
}

float testScale()
{
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    // A variable that is unset or not a number reads as 0 and falls back to 1.0; 144 gives 144 /
    // 96 = 1.5.
    return dpi > 0 ? dpi / 96.0f : 1.0f;
}
