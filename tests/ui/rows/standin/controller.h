#pragma once
// Until the panel's hub is in the tree: the part of the Controller that the service list, its
// rows and the web-server panel call, with the same names and behaviour, over the services of
// a test's "service" items. What the window would receive goes to the sinks.

#include "msgresult.h"
#include "servicehost.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class LayeredYaml;
class ProductService;
class Service;
class YamlFile;

class Controller final : public QObject, public ServiceHost {
    Q_OBJECT

public:
    // items: the text of a "service" list; the user state at tmp/rigdock.yml of the root path.
    explicit Controller(const QByteArray& items);
    ~Controller() override;

    QString userValue(const QString& dottedKey) const override;
    bool userBool(const QString& dottedKey, bool defaultValue) const override;
    YamlFile* userState() const override;
    QString productCode() const override;

    QString language() const;
    ProductService* product() const { return m_product.get(); }
    QList<Service*> apps() const { return {}; }
    QList<Service*> services() const { return m_services; }
    Service* apacheService() const;
    bool allowIgnoredActions() const { return true; }
    QString state() const { return m_globalState; }
    void refreshState(bool refreshEach);
    QList<Service*> filteredServices(bool withNonWindows, bool withIgnored) const;
    void registerVariables();
    void reinstallService(Service* service);
    void showMessage(const MsgResult& message);
    void refreshGlobalControl();

    std::function<void(const MsgResult&)> messageSink;
    std::function<void()> globalControlSink;
    std::function<void(const QString&)> progressSink;

public slots:
    void onReceiveMsg(const QVariant& message);
    void onOneInstallFinished(bool ok);
    void onServiceStateChanged(const QString& progress);

private:
    QString m_globalState;
    std::unique_ptr<YamlFile> m_userState;
    std::vector<std::unique_ptr<LayeredYaml>> m_definitions;
    std::unique_ptr<ProductService> m_product;
    std::vector<std::unique_ptr<Service>> m_owned;
    QList<Service*> m_services;
};
