#pragma once
// The worker that runs the product's backup script ("backup.script" of its definition) and
// reports its start and its outcome: "message.backupStarting", then "message.backupSuccess"
// with the backup folder, or the error "message.errorBackupScriptNot" when no script is set,
// or the error "message.errorCommand" with the masked command and its output when the script
// cannot start, ends with a non-zero code or would pull an unsafe account or password value
// into its command line. A run that got as far as the script ends with sendResult.
//
// Created on the user-interface thread and started directly. The product is not owned and
// must outlive the runner. The caller connects finished to deleteLater.

#include "runner.h"

class ProductService;

class BackupRuner final : public Runner {
    Q_OBJECT

public:
    explicit BackupRuner(ProductService* product);
    ~BackupRuner() override;

protected:
    void run() override;

private:
    ProductService* const m_product;
};
