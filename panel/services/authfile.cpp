/*
 * Turns a password into the salted MD5 text that the web server checks, and writes the user file
 * that holds it. writeAuthFile checks the folder and the account, hashes the password under a
 * fresh random salt and replaces the file in one step. The hash goes from a first digest through
 * the stretching rounds into a text form that takes the digest bytes out of order. Nothing is kept
 * between calls.
 */
#include "authfile.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

const char kHashAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const QByteArray kMagic = QByteArrayLiteral("$apr1$");
constexpr int kSaltLength = 8;
constexpr int kDigestLength = 16;
constexpr int kRounds = 1000;

QByteArray md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

// The crypt alphabet's six bits at a time, lowest first.
void appendBase64(QByteArray* out, uint value, int count)
{
    // Four characters carry the 24 bits of three bytes, two carry a lone byte; value 1 with count
    // 2 gives "/.".
    for (int i = 0; i < count; ++i) {
        out->append(kHashAlphabet[value & 0x3f]);
        value >>= 6;
    }
}

uint byteAt(const QByteArray& digest, int index)
{
    // Where char is signed, a byte of 0x80 or more would turn negative without this, and its sign
    // bits would overwrite the bytes it is joined with.
    return uchar(digest.at(index));
}

// The first digest of the MD5-crypt scheme (Poul-Henning Kamp's, which the web server's
// "$apr1$" form uses with its own magic text).
QByteArray initialDigest(const QByteArray& password, const QByteArray& salt)
{
    const QByteArray alternate = md5(password + salt + password);
    QByteArray context = password + kMagic + salt;
    for (int left = password.size(); left > 0; left -= kDigestLength)
        context += alternate.left(qMin(left, kDigestLength));
    // One byte per binary digit of the length, lowest first: length 5 (101) adds a zero byte, the
    // first password byte and a zero byte.
    for (int bits = password.size(); bits != 0; bits >>= 1)
        context += (bits & 1) ? QByteArray(1, '\0') : password.left(1);
    return md5(context);
}

// The thousand rounds that make the hash slow to guess.
QByteArray stretchedDigest(const QByteArray& password, const QByteArray& salt)
{
    QByteArray digest = initialDigest(password, salt);
    // Round 0 hashes digest and password; round 1 hashes password, salt, password, digest. Any
    // other order gives a hash that the server does not match.
    for (int round = 0; round < kRounds; ++round) {
        QByteArray context = (round & 1) ? password : digest;
        if (round % 3)
            context += salt;
        if (round % 7)
            context += password;
        context += (round & 1) ? digest : password;
        digest = md5(context);
    }
    return digest;
}

QByteArray encodedDigest(const QByteArray& digest)
{
    // Byte 11 is in no triple and is written last, so 16 bytes become 5 * 4 + 2 = 22 characters.
    static const int kTriples[5][3] = {{0, 6, 12}, {1, 7, 13}, {2, 8, 14}, {3, 9, 15}, {4, 10, 5}};
    QByteArray out;
    for (const auto& triple : kTriples)
        appendBase64(&out, (byteAt(digest, triple[0]) << 16) | (byteAt(digest, triple[1]) << 8) | byteAt(digest, triple[2]), 4);
    appendBase64(&out, byteAt(digest, 11), 2);
    return out;
}

bool isAccountWritable(const QString& account)
{
    for (const QChar c : account) {
        if (c.isSpace() || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

bool fail(const QString& what, QString* failedPath)
{
    if (failedPath)
        *failedPath = what;
    return false;
}

} // namespace

QString apr1Hash(const QString& password, const QString& salt)
{
    const QByteArray saltBytes = salt.toLatin1().left(kSaltLength);
    const QByteArray passwordBytes = password.toUtf8();
    const QByteArray hash = kMagic + saltBytes + '$' + encodedDigest(stretchedDigest(passwordBytes, saltBytes));
    return QString::fromLatin1(hash);
}

QString apr1Hash(const QString& password)
{
    QString salt;
    QRandomGenerator* random = QRandomGenerator::system();
    // bounded(64) yields 0 to 63, which leaves out the array's terminating zero at index 64.
    for (int i = 0; i < kSaltLength; ++i)
        salt.append(QLatin1Char(kHashAlphabet[random->bounded(64)]));
    return apr1Hash(password, salt);
}

bool writeAuthFile(const QString& path, const QString& account, const QString& password, QString* failedPath)
{
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(folder).isDir())
        return fail(folder, failedPath);
    // A colon would end the account name early, and a line break would begin another entry.
    if (!isAccountWritable(account))
        return fail(path, failedPath);
    QByteArray content;
    if (!account.isEmpty() && !password.isEmpty())
        content = account.toUtf8() + ':' + apr1Hash(password).toLatin1() + '\n';
    QSaveFile file(path);
    const QFileDevice::Permissions readableByAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The mode is set before the commit, so the new file appears with it already in place. If any
    // step fails, the uncommitted data goes with the QSaveFile.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(readableByAll) || file.write(content) != content.size()
        || !file.commit()) {
        qDebug().noquote() << "Authentication file not written:" << path << file.errorString();
        return fail(path, failedPath);
    }
    return true;
}
