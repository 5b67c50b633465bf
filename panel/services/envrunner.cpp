#include "envrunner.h"

#include "gcontext.h"
#include "layeredyaml.h"
#include "locks.h"
#include "paths.h"
#include "processrunner.h"
#include "substitution.h"
#include "templates.h"
#include "yamlnodes.h"

#include <QDebug>
#include <QThread>

#include <exception>
#include <mutex>

namespace {

// The batch files change the PATH through the system; each gets time to settle.
constexpr unsigned long kItemPauseMs = 200;

// Windows' separators, whatever the host: the batch file hands the folder to Windows tools.
QString toBackslashes(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace

EnvRunner::EnvRunner(LayeredYaml* config) : m_config(config)
{
}

EnvRunner::~EnvRunner() = default;

QList<std::optional<QString>> EnvRunner::itemTexts() const
{
    QList<std::optional<QString>> texts;
    if (!m_config)
        return texts;
    const std::lock_guard lock(yamlMutex());
    for (const YAML::Node& item : yamlNodeList(m_config->lookup(QStringLiteral("common.envPath")))) {
        if (item.IsScalar())
            texts.append(fromStd(item.Scalar()));
        else
            texts.append(std::nullopt);
    }
    return texts;
}

void EnvRunner::run()
{
    try {
        addEnvPaths();
    } catch (const std::exception& error) {
        qDebug().noquote() << "The PATH additions stopped:" << error.what();
    }
}

void EnvRunner::addEnvPaths()
{
    const QList<std::optional<QString>> texts = itemTexts();
    for (int index = 0; index < texts.size(); ++index) {
        const std::optional<QString>& text = texts.at(index);
        if (text)
            addEnvPath(toBackslashes(substituteVars(*text)), index);
        else
            qDebug().noquote() << "common.envPath item" << index << "is not a text; it is skipped";
        QThread::msleep(kItemPauseMs);
    }
}

void EnvRunner::addEnvPath(const QString& directory, int index)
{
    GContext::instance()->setVar(QStringLiteral("ENV_PATH"), directory);
    const QString batchFile = appPath(QStringLiteral("tmp/env/p%1.bat").arg(index));
    // The template is read whole before anything is written; false leaves the old file, which
    // must not run for this folder.
    if (!writeFromTemplate(appPath(QStringLiteral("rigdock/add_path.bat")), batchFile)) {
        qDebug().noquote() << "PATH item" << index << "not added:" << batchFile << "could not be rendered";
        return;
    }
    runProcess(QLatin1Char('"') + batchFile + QLatin1Char('"'), QStringList());
}
