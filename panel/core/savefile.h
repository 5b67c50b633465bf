#pragma once
// Writing a whole file so that it is never left half-written.

#include <QByteArray>
#include <QString>

// Replaces the file at path with the bytes through a temporary file in the same folder and a
// rename: after a crash or a full disk the file holds either its old or its new content. The
// folder must exist. On failure returns false with the system's reason in *error when given.
bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
