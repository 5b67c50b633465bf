/*
 * Hooks into Qt's central event dispatch.
 */
#include "rvapplication.h"

#include "gbus.h"

#include <QEvent>

RvApplication::RvApplication(const QString& appId, int& argc, char** argv)
    : SingleInstanceApplication(appId, argc, argv)
{
}

bool RvApplication::notify(QObject* receiver, QEvent* event)
{
    // One click may pass here twice, for the window and then the widget.
    if (event->type() == QEvent::MouseButtonPress)
        GBus::instance()->emitPressed();
    return SingleInstanceApplication::notify(receiver, event);
}
