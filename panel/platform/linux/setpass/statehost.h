#pragma once
// The panel's hub as a service sees it, for a program that builds one service outside the
// panel: the user state of the tree (tmp/rigdock.yml), read-only, with password keys revealed
// as the panel reveals them. Never raises: a value of the wrong kind reads as absent.

#include "servicehost.h"

#include <memory>

class StateHost final : public ServiceHost {
public:
    // Reads appPath("tmp/rigdock.yml"); the root path must be set.
    StateHost();
    ~StateHost() override;

    QString userValue(const QString& dottedKey) const override;
    bool userBool(const QString& dottedKey, bool defaultValue) const override;
    YamlFile* userState() const override;
    QString productCode() const override { return QString(); }

private:
    std::unique_ptr<YamlFile> m_userState;
};
