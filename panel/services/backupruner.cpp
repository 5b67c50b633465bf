/*
 * Runs the product's backup script on the worker thread: it announces the start, stops with an
 * error when no script is set, and otherwise passes the outcome of the guarded script step to
 * finish. Without a product it ends silently.
 */
#include "backupruner.h"

#include "guardedstep.h"
#include "msgresult.h"
#include "paths.h"
#include "processrunner.h"
#include "productservice.h"
#include "substitution.h"

BackupRuner::BackupRuner(ProductService* product) : m_product(product)
{
}

BackupRuner::~BackupRuner() = default;

void BackupRuner::run()
{
    if (!m_product)
        return;
    send(MsgResult::info(m_product, QStringLiteral("message.backupStarting"), m_product->title(), m_product->port()));
    const QString script = m_product->backupScript();
    if (script.isEmpty()) {
        send(MsgResult::error(m_product, QStringLiteral("message.errorBackupScriptNot"), m_product->title(),
                              m_product->port()));
        return;
    }
    finish(guardedStep(m_product, this, [this, script] {
        // The folder is only for the success message; the script is not handed it as an argument.
        const QString folder = toSlashes(substituteVars(m_product->backupPath()));
        // A backup may take long: the script runs without a time limit.
        if (!m_product->runCommand({QString(), script}, this, kNoTimeout))
            return false;
        send(MsgResult::info(m_product, QStringLiteral("message.backupSuccess"), m_product->title(), folder));
        return true;
    }));
}
