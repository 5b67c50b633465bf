#pragma once
// What the Controller asks of the main window. The window implements it; the Controller calls
// it on the user-interface thread and only while a window exists.

#include <QString>

struct MsgResult;

class ControllerView {
public:
    virtual ~ControllerView() = default;

    // Appends one message to the log view.
    virtual void appendLog(const MsgResult& message) = 0;
    // Shows the buttons of the one-click panel that fit the aggregate state.
    virtual void refreshGlobalControl() = 0;
    // One progress text: the service id, "|" and a progress state.
    virtual void updateServiceStates(const QString& progress) = 0;
    // The three steps of bringing the window to the front, in the order the Controller calls
    // them: raise, activate, show.
    virtual void raiseView() = 0;
    virtual void activateView() = 0;
    virtual void showView() = 0;
};
