#pragma once
// The panel's hub as the services see it, over a user-state file of a test's own tree. Reads
// and writes hold the user-state lock, and password keys read back revealed, as the hub does.

#include "servicehost.h"

#include <QString>

#include <memory>

class YamlFile;

class TestHost final : public ServiceHost {
public:
    explicit TestHost(const QString& userStatePath);
    ~TestHost() override;

    QString userValue(const QString& dottedKey) const override;
    bool userBool(const QString& dottedKey, bool defaultValue) const override;
    YamlFile* userState() const override;
    QString productCode() const override { return m_productCode; }
    QObject* mainWindowObject() const override { return m_mainWindow; }

    void setProductCode(const QString& code) { m_productCode = code; }
    // What mainWindowObject answers from now on (not owned); null at first.
    void setMainWindowObject(QObject* window) { m_mainWindow = window; }
    // Stores and saves a value; a password key is stored protected, as the panel stores it.
    bool setUserValue(const QString& dottedKey, const QString& value);

private:
    std::unique_ptr<YamlFile> m_userState;
    QString m_productCode;
    QObject* m_mainWindow = nullptr;
};
