/*
 * Creates the test certificates by running the openssl program in a temporary folder and loading
 * the results into memory. The constructor drives it all through make(): the configuration file is
 * written first, then the two CAs, then the server certificates they sign, and last the PEM files
 * are read back. Each step needs the files of the one before, so the first failed step ends the
 * chain. Failures are reported through m_error, which is also what decides whether the object is
 * valid.
 */
#include "testcertificates.h"

#include <QFile>
#include <QProcess>

namespace {

// Bounds each wait on its own: one for the start, one for the end and one after a kill.
constexpr int kOpensslMs = 60000;

// Our own configuration, so that the host's openssl.cnf changes nothing.
const QByteArray kCaConfig = "[req]\n"
                             "distinguished_name = dn\n"
                             "prompt = no\n"
                             "[dn]\n"
                             "CN = test\n"
                             "[ca]\n"
                             "basicConstraints = critical,CA:TRUE\n"
                             "keyUsage = critical,keyCertSign,cRLSign\n"
                             "subjectKeyIdentifier = hash\n";

// The enum values run 0, 1, 2 in declaration order and must match the names array in make():
// UntrustedCa gives 2, the slot filled from "untrusted".
int index(TestCertificates::Server server)
{
    return static_cast<int>(server);
}

// A short write counts as failure. The file is closed on return, so a separate openssl process can
// read it.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TestCertificates::TestCertificates()
{
    if (!m_dir.isValid()) {
        m_error = "no temporary folder: " + m_dir.errorString();
        return;
    }
    // isValid() looks at nothing but m_error, so a false make() must not leave it empty.
    if (!make() && m_error.isEmpty())
        m_error = QStringLiteral("openssl made no usable certificate");
}

QSslCertificate TestCertificates::certificate(Server server) const
{
    // Null when make() stopped before this slot was loaded.
    return m_certificates[index(server)];
}

QSslKey TestCertificates::key(Server server) const
{
    return m_keys[index(server)];
}

bool TestCertificates::make()
{
    if (!writeFile(m_dir.filePath("ca.cnf"), kCaConfig)) {
        m_error = "cannot write " + m_dir.filePath("ca.cnf");
        return false;
    }
    // Signing reads the CA's .pem and .key files, so both CAs must exist before makeServer() runs.
    if (!makeCa("ca") || !makeCa("otherca"))
        return false;
    // Shared by "srv" and "untrusted": with equal names and equal extensions, a client can tell
    // them apart by the issuer.
    const QString localhost = QStringLiteral("DNS:localhost,IP:127.0.0.1");
    if (!makeServer("srv", "ca", "localhost", localhost)
        || !makeServer("wrong", "ca", "wrong.example.invalid", "DNS:wrong.example.invalid")
        || !makeServer("untrusted", "otherca", "localhost", localhost))
        return false;
    m_trustedCa = loadCertificate("ca");
    // The order must follow TestCertificates::Server, because index() picks the slot.
    const char* const names[] = {"srv", "wrong", "untrusted"};
    for (int i = 0; i < 3; ++i) {
        m_certificates[i] = loadCertificate(names[i]);
        m_keys[i] = loadKey(names[i]);
        if (m_certificates[i].isNull() || m_keys[i].isNull())
            return false;
    }
    return !m_trustedCa.isNull();
}

bool TestCertificates::makeCa(const QString& name)
{
    // The relative file names resolve in the folder that openssl() sets as working directory.
    // "-nodes" leaves the key unencrypted, so no passphrase is asked for, and "-extensions ca"
    // picks the [ca] section of ca.cnf. "-subj" takes the place of the configuration's "CN =
    // test".
    return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-config", "ca.cnf", "-extensions",
                    "ca", "-subj", "/CN=" + name, "-keyout", name + ".key", "-out", name + ".pem"});
}

bool TestCertificates::makeServer(const QString& name, const QString& ca, const QString& commonName,
                                  const QString& altNames)
{
    const QByteArray extensions = "subjectAltName=" + altNames.toUtf8()
        + "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
          "extendedKeyUsage=serverAuth\n";
    if (!writeFile(m_dir.filePath(name + ".ext"), extensions)) {
        m_error = "cannot write " + m_dir.filePath(name + ".ext");
        return false;
    }
    // The first command makes the key and a signing request, the second has the CA sign it.
    // "-CAcreateserial" makes the serial file when it is missing; "srv" and "wrong" share ca.srl,
    // so the second gets the next number.
    return openssl({"req", "-newkey", "rsa:2048", "-nodes", "-config", "ca.cnf", "-subj", "/CN=" + commonName,
                    "-keyout", name + ".key", "-out", name + ".csr"})
        && openssl({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key", "-CAcreateserial",
                    "-CAserial", ca + ".srl", "-days", "2", "-extfile", name + ".ext", "-out", name + ".pem"});
}

bool TestCertificates::openssl(const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    // With the channels merged, readAll() below also returns what openssl wrote to its error
    // output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(kOpensslMs)) {
        m_error = "openssl did not start: " + process.errorString();
        return false;
    }
    if (!process.waitForFinished(kOpensslMs)) {
        process.kill();
        // kill() returns at once; this wait lets the process end before the QProcess is destroyed.
        process.waitForFinished(kOpensslMs);
        m_error = "openssl " + arguments.join(' ') + " did not end within " + QString::number(kOpensslMs) + " ms";
        return false;
    }
    // The exit code means something after a normal exit only, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = "openssl " + arguments.join(' ') + " failed: " + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

QSslCertificate TestCertificates::loadCertificate(const QString& name)
{
    QFile file(m_dir.filePath(name + ".pem"));
    // A file that does not open gives empty bytes and so a null certificate, which leaves one
    // check for both a missing and a malformed file.
    const QSslCertificate certificate(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), QSsl::Pem);
    if (certificate.isNull())
        m_error = "unreadable certificate " + file.fileName();
    return certificate;
}

QSslKey TestCertificates::loadKey(const QString& name)
{
    QFile file(m_dir.filePath(name + ".key"));
    // The algorithm must match the "rsa:2048" keys that makeCa() and makeServer() ask for.
    const QSslKey key(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), QSsl::Rsa);
    if (key.isNull())
        m_error = "unreadable key " + file.fileName();
    return key;
}
