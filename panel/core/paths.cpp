#include "paths.h"

namespace {

// Never destroyed, like the context: workers still running at exit may resolve paths.
QString& basePath()
{
    static QString* const path = new QString;
    return *path;
}

} // namespace

QString rootPath()
{
    return basePath();
}

void setRootPath(const QString& path)
{
    basePath() = path;
}

QString toSlashes(const QString& path)
{
    QString slashed = path;
    return slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString joinPath(const QString& a, const QString& b)
{
    return toSlashes(a + b);
}

QString appPath(const QString& relative)
{
    return joinPath(rootPath(), relative);
}
