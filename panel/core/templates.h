#pragma once
// Configuration files rendered from templates.

#include <QString>

// Renders the template into the target: each line (UTF-8) with its variables substituted
// (substituteVars), written in the system's local 8-bit encoding with "\r\n" wherever the
// template had a line end ("\n" or "\r\n"); a last line without one stays without. The whole
// template is read first, so template and target may be the same file, and the target is
// replaced atomically. A template that cannot be read leaves the target as it was. Returns
// false, with a line on the debug output, when the template cannot be read or the target not
// written. Any thread.
bool writeFromTemplate(const QString& templatePath, const QString& targetPath);
