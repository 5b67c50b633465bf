#pragma once
// How the Controller reaches the panel's user interface: it makes the main window on a valid
// installation and shows the message window on an invalid one. main hands one to the
// Controller; the window tests use the same. User-interface thread only.

#include "controllerui.h"

class PanelUi final : public ControllerUi {
public:
    // A MainWindow without a parent; the Controller owns it and shows it.
    ControllerView* makeView(Controller* controller) override;
    // The message window, shown at once and released when closed; closing it, the only
    // window, ends the event loop.
    void showPathError(const QString& title, const QString& text) override;
};
