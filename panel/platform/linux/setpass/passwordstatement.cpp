/*
 * Builds the SQL statement that sets an account's password. Both the account and the password pass
 * through sqlQuoted, so neither can end its string early.
 */
#include "passwordstatement.h"

QString sqlQuoted(const QString& text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    // Each source character is handled once, so an added backslash is not escaped again: it's
    // becomes 'it\'s', outer quotes included.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0: quoted += QLatin1String("\\0"); break;
        case '\n': quoted += QLatin1String("\\n"); break;
        case '\r': quoted += QLatin1String("\\r"); break;
        case 0x1a: quoted += QLatin1String("\\Z"); break;
        case '\\': quoted += QLatin1String("\\\\"); break;
        case '\'': quoted += QLatin1String("\\'"); break;
        case '"': quoted += QLatin1String("\\\""); break;
        default: quoted += c;
        }
    }
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString alterUserStatement(const QString& account, const QString& password)
{
    // The semicolon and line feed complete the statement for a client reading standard input.
    return QStringLiteral("ALTER USER ") + sqlQuoted(account) + QStringLiteral("@'localhost' IDENTIFIED VIA "
                                                                               "mysql_native_password USING PASSWORD(")
        + sqlQuoted(password) + QStringLiteral(") OR unix_socket;\n");
}
