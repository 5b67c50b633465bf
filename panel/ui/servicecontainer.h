#pragma once
// The service list of the main window: one ServiceControl row per Windows service of the
// configuration (ignored ones included), in the Controller's order, laid out in one or two
// centred lines under the one-click panel. It hands the progress texts that reach the
// Controller to the row of their service.
//
// The Controller is not owned and outlives the list; the rows are its children. User-interface
// thread only.

#include "glang.h"
#include "gscale.h"

#include <QList>
#include <QString>
#include <QWidget>

class Controller;
class ServiceControl;

class ServiceContainer : public QWidget, public GScale, public GLang {
    Q_OBJECT

public:
    ServiceContainer(Controller* controller, QWidget* parent);

    // One row per service of Controller::filteredServices(false, true), built and shown.
    void init();
    // Sizes and places the rows and the list from the parent's height.
    void relayout();
    // relayout, then every row's retranslate.
    void refresh();
    // "<id>|<progress>": the first row whose service id equals <id> shows the progress. A text
    // without "|", or for an id no row has, changes nothing.
    void updateStates(const QString& text);

    QList<ServiceControl*> rows() const { return m_rows; }

private:
    Controller* m_controller = nullptr;
    QList<ServiceControl*> m_rows;
};
