#include "qyaml.h"

#include "locks.h"

#include <QFile>

YAML::Node QYaml::load(const QString& path)
{
    m_failed = false;
    m_error.clear();
    // Read through QFile rather than YAML::LoadFile: it opens paths in any encoding on Windows
    // and gives the system's reason when the file cannot be read.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: cannot read: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("%1: cannot read: %2").arg(path, file.errorString()));

    const std::lock_guard lock(yamlMutex());
    try {
        return YAML::Load(bytes.toStdString());
    } catch (const YAML::ParserException& error) {
        return fail(QStringLiteral("%1:%2:%3: %4")
                        .arg(path)
                        .arg(error.mark.line + 1)
                        .arg(error.mark.column + 1)
                        .arg(QString::fromStdString(error.msg)));
    } catch (const YAML::Exception& error) {
        return fail(QStringLiteral("%1: %2").arg(path, QString::fromStdString(error.msg)));
    }
}

YAML::Node QYaml::fail(const QString& error)
{
    m_failed = true;
    m_error = error;
    return YAML::Node();
}
