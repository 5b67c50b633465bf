#pragma once
// The panel's application object: single instance, and every mouse press in the application
// announced on the bus (GBus::pressed) before the press reaches its widget, so that open popup
// menus close first.

#include "singleinstanceapplication.h"

class RvApplication final : public SingleInstanceApplication {
    Q_OBJECT

public:
    RvApplication(const QString& appId, int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
