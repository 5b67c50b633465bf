#pragma once
// The maker's web application and each further application: a service whose folder lies below
// "app/" and whose only variable is <CODE>_PATH. Its id is its code.

#include "service.h"

class ProductService final : public Service {
public:
    ProductService(ServiceHost* host, LayeredYaml* definition, const QString& code);

    // app/ + "path" (default <code>/) below the root path.
    QString path() const override;
    // Only <CODE>_PATH, none of the base variables.
    void registerVars() override;

    // The definition's "code"; empty when none.
    QString code() const;
    // "backup.enabled", default true.
    bool isBackupEnabled() const;
    // "backup.script" and "backup.path", default empty.
    QString backupScript() const;
    QString backupPath() const;
};
