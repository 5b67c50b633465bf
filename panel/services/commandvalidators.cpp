/*
 * Decides, character by character and without regular expressions, whether a value may go into a
 * command line. Port and process number share one decimal check that differs only in its limits,
 * and the functions keep no state.
 */
#include "commandvalidators.h"

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// ^[1-9][0-9]*$ with at most maxDigits digits, and a value of at most maxValue.
bool isDecimalInRange(const QString& text, int maxDigits, quint64 maxValue)
{
    // Refusing a first "0" rules out both "080" and zero itself.
    if (text.isEmpty() || text.size() > maxDigits || text.at(0) == QLatin1Char('0'))
        return false;
    quint64 value = 0;
    for (const QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
        // At most 10 digits get here, so the sum cannot overflow; "65536" passes the digit limit
        // of a port and fails on the value.
        value = value * 10 + quint64(c.unicode() - '0');
    }
    return value <= maxValue;
}

bool isNameCharacter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || isAsciiDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('-');
}

} // namespace

bool isValidPort(const QString& port)
{
    return isDecimalInRange(port, 5, 65535);
}

bool isValidProcessId(const QString& pid)
{
    return isDecimalInRange(pid, 10, 4294967295u);
}

bool isValidServiceName(const QString& name)
{
    if (name.isEmpty() || name.size() > 256)
        return false;
    for (const QChar c : name) {
        if (!isNameCharacter(c))
            return false;
    }
    return true;
}

// An empty value passes, so a caller that needs one must check for that itself.
bool isCommandSafeValue(const QString& value)
{
    for (const QChar c : value) {
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('%'))
            return false;
    }
    return true;
}
