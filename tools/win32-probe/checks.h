#pragma once

#include <QString>
#include <QStringList>

// Each check answers one line: "ok: ..." or "FAILED: ..." with the reason.
QString checkYaml(const QString& path);
QString checkCommand();
QString checkTls();
QString checkTray();

QStringList runChecks(const QString& yamlPath);
