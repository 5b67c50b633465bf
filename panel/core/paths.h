#pragma once
// The base path and the functions that resolve the panel's relative paths against it. Paths are
// joined as texts, without inserting a separator, and always come out with forward slashes.
//
// The base path is set once at start-up, before any other thread exists, and only read after.

#include <QString>

// The application's folder followed by "/"; empty until set.
QString rootPath();
void setRootPath(const QString& path);

// The path with every "\" turned into "/".
QString toSlashes(const QString& path);
// toSlashes(a + b): nothing is put between the two.
QString joinPath(const QString& a, const QString& b);
// The relative path below the base path ("tmp/logs/", "rigdock/res/iconfont.ttf"): written
// without a leading slash, since the base path ends with one.
QString appPath(const QString& relative);
