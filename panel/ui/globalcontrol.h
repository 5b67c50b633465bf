#pragma once
// The one-click panel: one row of large buttons centred across the main window's left square,
// a third of the way down, showing the aggregate state. "notInstalled" offers setup,
// "installing" an inert indicator, "installed" stop and visit. It only emits; the main window
// turns the signals into operations. User-interface thread only.

#include "glang.h"
#include "gscale.h"

#include <QWidget>

class Controller;
class QHBoxLayout;
class QPushButton;

class GlobalControl : public QWidget, public GScale, public GLang {
    Q_OBJECT

public:
    // The controller is not owned. The parent is the main window, whose height places the panel.
    GlobalControl(Controller* controller, QWidget* parent);

    // The buttons of Controller::state() (another text leaves them as they are), then retranslate.
    void updateState();
    // Texts, sizes and place: two buttons and their gap as wide as three service rows and theirs.
    void retranslate();

signals:
    void oneClickSetup();
    void oneClickStop();
    void clickVisit();

public slots:
    void sendOneSetup();
    void sendOneStop();
    void sendVisit();

private:
    Controller* m_controller = nullptr;
    QHBoxLayout* m_buttonLayout = nullptr;
    QPushButton* m_installButton = nullptr;
    QPushButton* m_installingButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_visitButton = nullptr;
};
