#include "templates.h"

#include "savefile.h"
#include "substitution.h"

#include <QDebug>
#include <QFile>

namespace {

// The template's lines, each with its line end read as "\n".
bool readTemplateLines(const QString& path, QStringList* lines, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith("\r\n"))
            line.replace(line.size() - 2, 2, "\n");
        lines->append(QString::fromUtf8(line));
    }
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool writeFromTemplate(const QString& templatePath, const QString& targetPath)
{
    QStringList lines;
    QString error;
    if (!readTemplateLines(templatePath, &lines, &error)) {
        qWarning().noquote() << "Template not read:" << templatePath << error;
        return false;
    }
    QString rendered;
    for (const QString& line : qAsConst(lines))
        rendered += substituteVars(line);
    // Written in binary with the line ends made here, so the file is the same on every system.
    rendered.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (!saveWholeFile(targetPath, rendered.toLocal8Bit(), &error)) {
        qWarning().noquote() << "Configuration file not written:" << targetPath << error;
        return false;
    }
    return true;
}
