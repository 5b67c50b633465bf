/*
 * Prepares account changes in two ways: newModifyRunner wires up a runner that reports back to its
 * receiver, while storeAccount saves the values directly and announces them on the bus.
 * Connections are made by name at run time, so a renamed signal or slot still compiles and shows
 * up only in connectNamed's debug line.
 */
#include "serviceactions.h"

#include "controller.h"
#include "gbus.h"
#include "modifyrunner.h"
#include "msgresult.h"
#include "service.h"
#include "userstate.h"
#include "usersecret.h"

#include <QDebug>

bool connectNamed(const QObject* sender, const char* signal, const QObject* receiver, const char* slot)
{
    if (QObject::connect(sender, signal, receiver, slot))
        return true;
    // SIGNAL and SLOT put a one-character code before the name; adding 1 skips it in the message.
    qDebug().noquote() << "cannot connect" << sender->metaObject()->className() << signal + 1 << "to"
                       << receiver->metaObject()->className() << slot + 1;
    return false;
}

ModifyRunner* newModifyRunner(Controller* controller, Service* service, QObject* receiver)
{
    auto* runner = new ModifyRunner(controller->product(), controller->apps(), controller->services(), service,
                                    controller->userState());
    connectNamed(runner, SIGNAL(sendMsg(QVariant)), receiver, SLOT(onReciveMsg(QVariant)));
    connectNamed(runner, SIGNAL(modifySccess(QString)), receiver, SLOT(onModifySccess(QString)));
    // Queued behind the runner's last report, so every report is delivered first.
    connectNamed(runner, SIGNAL(finished()), runner, SLOT(deleteLater()));
    return runner;
}

bool storeAccount(Controller* controller, Service* service, const QString& account, const QString& password)
{
    bool sealed = false;
    const QString stored = protectUserSecret(password, &sealed);
    const QString id = service->name();
    // The test of sealed comes first and short-circuits, so a failed protection never reaches the
    // store. Both values go in one call; for a service named "db" the keys are "db.account" and
    // "db.password".
    if (!sealed || !storeUserValues(controller->userState(), {{id + QStringLiteral(".account"), account},
                                                              {id + QStringLiteral(".password"), stored}})) {
        controller->showMessage(MsgResult::error(service, QStringLiteral("message.modifyUserError"), service->title(),
                                                 service->port()));
        return false;
    }
    // Registered before the bus signal, so that listeners find the new values.
    service->registerVars();
    GBus::instance()->emitMidified();
    return true;
}
