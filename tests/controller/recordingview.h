#pragma once
// The window seam as the tests see it: a view that keeps every call the Controller makes, and
// a ui that makes one such view and keeps the path errors it is asked to show.

#include "controllerui.h"
#include "controllerview.h"
#include "msgresult.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

// A QObject as well, as the real window is, so services can find it as one.
class RecordingView final : public QObject, public ControllerView {
public:
    void appendLog(const MsgResult& message) override;
    void refreshGlobalControl() override;
    void updateServiceStates(const QString& progress) override;
    void raiseView() override;
    void activateView() override;
    void showView() override;

    // In order: "appendLog <message key>", "refreshGlobalControl", "updateServiceStates <text>",
    // "raiseView", "activateView", "showView".
    QStringList calls;
    QList<MsgResult> messages;
};

class RecordingUi final : public ControllerUi {
public:
    ControllerView* makeView(Controller* controller) override;
    void showPathError(const QString& title, const QString& text) override;

    // The view made, owned by the Controller; null until made.
    RecordingView* view = nullptr;
    int viewsMade = 0;
    QList<QPair<QString, QString>> pathErrors;
};
