#pragma once
// The worker behind the whole-installation operations: one-click setup ("start"), one-click
// stop ("stop") and the uninstall of everything ("uninstall"). It walks the product, the
// application entries and the services in that order, reports a start and an end message of
// its own, and ends every run with exactly one sendResult carrying the overall outcome.
//
// Each step on one item holds that item's operation mutex, and only that one, so that no
// other worker acts on the item meanwhile and no two workers can deadlock.
//
// Created on the user-interface thread over the hub's product and lists, which are read in
// place and must not change or go while the runner lives; nothing is owned. The caller
// connects finished to deleteLater; the runner never deletes itself.

#include "runner.h"

#include <QList>
#include <QString>

#include <mutex>

class ProductService;
class Service;

class AppInstaller final : public Runner {
    Q_OBJECT

public:
    AppInstaller(ProductService* product, const QList<Service*>* apps, const QList<Service*>* services);
    ~AppInstaller() override;

    // Each stores its action and starts the thread with the inherited priority. While a run is
    // under way a starter does nothing but write a debug line.
    void startApp();
    void stopApp();
    void uninstallApp();

protected:
    void run() override;

private:
    using Procedure = void (AppInstaller::*)();

    void begin(const QString& action);
    QString action() const;
    void setAction(const QString& action);
    static Procedure procedureFor(const QString& action);

    void startAll();
    void stopAll();
    void uninstallAll();

    // The item's configuration files, then its commands, under its mutex; false when either
    // failed or raised.
    bool prepareItem(Service* item);
    // The product, the entries and the services in order; false at the first failure of an
    // item without a Windows service, or when a step raised.
    bool startItems();
    // A pending service removed first, then ensureRunning; false only when a step raised.
    bool startWindowsService(Service* service);
    bool stopWindowsService(Service* service);
    bool uninstallWindowsService(Service* service);
    // Queries every Windows service anew and stores the states; false when one raised.
    bool refreshWindowsStates();
    bool allInState(const QString& state) const;
    bool anyRunningOrPending() const;
    QList<Service*> windowsServices() const;
    // Sends the closing message and the result.
    void end(const QString& message, bool ok);

    ProductService* const m_product;
    const QList<Service*>* const m_apps;
    const QList<Service*>* const m_services;
    mutable std::mutex m_actionMutex;
    QString m_action;
};
