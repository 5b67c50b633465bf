#pragma once
// The worker that changes the port or the account of one running service and then rewrites
// every configuration file of the installation, so that everything that refers to the
// service uses the new value. It reports through sendMsg and emits modifySccess after a
// successful change: the requested port for a port change, an empty text for an account
// change. A requested value that could break a command line is refused before anything
// changes; no message or debug line carries a password.
//
// From its state check to its last store it holds the target's operation mutex, and no other
// one: the rewrite writes the other services' files without their mutexes (each write is
// atomic), so no two workers can deadlock.
//
// Created on the user-interface thread; the product, the services, the target and the
// user-state document are not owned and must outlive the runner, whose lists are copies. The
// caller connects finished to deleteLater. The three-argument runner is never started: the
// start-up rewrite calls its applyConfigs on the calling thread.

#include "runner.h"

#include <QList>
#include <QString>

#include <functional>
#include <mutex>

class ProductService;
class Service;
class YamlFile;

class ModifyRunner final : public Runner {
    Q_OBJECT

public:
    ModifyRunner(ProductService* product, const QList<Service*>& apps, const QList<Service*>& services,
                 Service* target, YamlFile* userState);
    ModifyRunner(ProductService* product, const QList<Service*>& apps, const QList<Service*>& services);
    ~ModifyRunner() override;

    // Each stores its request and starts the thread with the inherited priority. While a run
    // is under way a starter does nothing but write a debug line.
    void modifyPort(const QString& port);
    void modifyUser(const QString& account, const QString& password);

    // Every service's, then the product's, then every entry's configuration files, stopping
    // at the first failure (false); the reports go out through this runner. Raises nothing.
    bool applyConfigs();

signals:
    void modifySccess(const QString& port);

protected:
    void run() override;

private:
    struct Request {
        QString mode;
        QString port;
        QString account;
        QString password;
    };

    void begin(const Request& request);
    Request takeRequest();
    void doModifyPort(const QString& port);
    void doModifyUser(const QString& account, const QString& password);
    // Runs the change under the target's operation mutex; emits modifySccess(changedPort) when
    // it answers true, and sendResult(false) when it raised.
    void runChange(const std::function<bool()>& change, const QString& changedPort);
    // The steps from the state check to the last store; true when something changed.
    bool changePortLocked(const QString& port);
    bool changeUserLocked(const QString& account, const QString& password);
    bool storeAccount(const QString& account, const QString& password);
    void sendInfo(const QString& message, const QString& port);
    void sendError(const QString& message, const QString& port, const QString& extra = QString());

    mutable std::mutex m_requestMutex;
    Request m_request;
    YamlFile* const m_userState = nullptr;
    Service* const m_target = nullptr;
    ProductService* const m_product;
    const QList<Service*> m_apps;
    const QList<Service*> m_services;
};
