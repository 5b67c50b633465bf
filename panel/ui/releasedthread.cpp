/*
 * Connects the worker's release before starting it, so even an immediate finish is caught.
 */
#include "releasedthread.h"

#include <QThread>

void startReleased(QThread* worker)
{
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}
