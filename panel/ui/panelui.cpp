/*
 * Creates two parentless windows: one is returned to the caller, the other deletes itself when
 * closed.
 */
#include "panelui.h"

#include "infomessage.h"
#include "mainwindow.h"

ControllerView* PanelUi::makeView(Controller* controller)
{
    return new MainWindow(controller, nullptr);
}

void PanelUi::showPathError(const QString& title, const QString& text)
{
    auto* message = new InfoMessage(title, text, nullptr);
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->show();
}
