#pragma once
// Starting a worker that nobody keeps: it runs with the creating thread's priority and is
// released by deleteLater once its thread has finished, never earlier (a worker may still be
// emitting from run() until then). After the call the caller must not touch it again.

class QThread;

void startReleased(QThread* worker);
