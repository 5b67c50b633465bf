#pragma once
// What the window tests share: the application set up as main sets it up, the one Controller
// of a test executable (made with the panel's own ControllerUi, so it makes and shows the real
// MainWindow), recorded URLs, and ways to find the window's parts.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QUrl>

class Controller;
class MainWindow;
class QWidget;

// The panel's fonts (微软雅黑 at 14 px, the tree's icon font) and the workers' questions wired
// to the dialogs. After the tree is installed, before the Controller.
void setUpPanelApplication();

// The Controller over the installed tree, made on the first call. It is never destroyed: the
// workers that it and the window start may still run when the test ends.
Controller* startPanel();
// Its main window; null when none was made.
MainWindow* panelWindow();

// Records the addresses the panel asks the desktop to open, instead of opening them.
class UrlRecorder final : public QObject {
    Q_OBJECT

public:
    UrlRecorder();
    ~UrlRecorder() override;
    QList<QUrl> urls;

public slots:
    void record(const QUrl& url);
};

// A widget's place below its window, for failure messages: object names, else class names with
// their index among equal siblings ("MainWindow/GlobalControl/QPushButton[2]").
QString objectPath(const QObject* object);

// The direct or indirect child with the object name, or the first whose property has the value.
QWidget* childNamed(QWidget* root, const QString& name);
QWidget* childWithProperty(QWidget* root, const char* property, const QString& value);

// A press and a release of the left button at the widget's centre, with the pointer moved
// there first (QTest does not move it, and the popup menus read it).
void clickAt(QWidget* widget, QPoint local = QPoint(-1, -1));
// A press alone, for buttons that act on the press.
void pressAt(QWidget* widget, QPoint local = QPoint(-1, -1));

// The scale the test runs at: 1.0 at 96 dpi, 1.5 at 144 dpi.
float testScale();
