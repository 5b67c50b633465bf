#pragma once
// What the service rows and the web-server panel share: connections by name that say when
// they fail, the account change runner, and the account change that needs no runner.
// User-interface thread only.

#include <QString>

class Controller;
class ModifyRunner;
class QObject;
class Service;

// QObject::connect by signal and slot name with the automatic type; a connection that cannot
// be made leaves a debug line naming both ends.
bool connectNamed(const QObject* sender, const char* signal, const QObject* receiver, const char* slot);

// A ModifyRunner for the service, its sendMsg connected to the receiver's onReciveMsg(QVariant),
// its modifySccess to onModifySccess(QString), and its finished to its own deleteLater. The
// caller starts it at once and keeps no pointer.
ModifyRunner* newModifyRunner(Controller* controller, Service* service, QObject* receiver);

// Stores the account and the protected password under the service's id and saves, then
// publishes them (registerVars) and emits GBus::midified. When the password cannot be
// protected nothing is stored and the log shows "message.modifyUserError". Never logs the
// password.
bool storeAccount(Controller* controller, Service* service, const QString& account, const QString& password);
