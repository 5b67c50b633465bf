#pragma once
// How the Controller reaches the user interface during its construction: the window it makes
// on a valid installation, and the message it shows on an invalid one. Without one the
// Controller makes no window and writes the path error to standard error.

#include <QString>

class Controller;
class ControllerView;

class ControllerUi {
public:
    virtual ~ControllerUi() = default;

    // The main window over the loaded Controller, made once, on the user-interface thread. The
    // Controller owns the result and releases it on destruction.
    virtual ControllerView* makeView(Controller* controller) = 0;
    // The installation path holds characters outside the rule; the program ends when the
    // message is closed.
    virtual void showPathError(const QString& title, const QString& text) = 0;
};
