/*
 * Reads a theme's style sheet and enlarges or shrinks its pixel lengths. themeStyleSheet loads and
 * cuts the bytes, then scalePixelLengths walks the text once and asks scaledBy for each new
 * number.
 */
#include "themestyle.h"

#include "paths.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace {

// GScale::scaled with a given scale: 0 stays 0, anything else up to 1 becomes 1, more is
// rounded half up.
double scaledBy(double length, double scale)
{
    const double pixels = length * scale;
    if (pixels == 0.0)
        return 0.0;
    if (pixels <= 1.0)
        return 1.0;
    // For example, 5 at a scale of 1.5 is 7.5 and becomes 8.
    return std::trunc(pixels + 0.5);
}

// Only the digits directly before "px" are replaced, so "1.5px" scales its "5" alone.
QString scalePixelLengths(QString sheet, float scale)
{
    static const QRegularExpression length(QStringLiteral("\\d+px"),
                                           QRegularExpression::CaseInsensitiveOption);
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch match = length.match(sheet, from);
        if (!match.hasMatch())
            return sheet;
        // Leaves out the two letters of "px", which stay in the sheet as written.
        const int digitsLength = match.capturedLength() - 2;
        const double value = sheet.mid(match.capturedStart(), digitsLength).toDouble();
        const QString replacement = QString::number(scaledBy(value, scale), 'g', 6);
        sheet.replace(match.capturedStart(), digitsLength, replacement);
        // Resumes behind the new digits and the "p", so a scaled number is not scaled again:
        // "12px" becomes "18px" and the search goes on at its "x".
        from = match.capturedStart() + replacement.size() + 1;
    }
}

} // namespace

std::optional<QString> themeStyleSheet(const QString& theme, float scale)
{
    QFile file(appPath(QStringLiteral("rigdock/res/theme/") + theme + QStringLiteral("/index.css")));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const QString sheet = QString::fromLatin1(bytes);
    if (scale == 1.0f)
        return sheet;
    return scalePixelLengths(sheet, scale);
}
