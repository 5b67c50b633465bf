#pragma once
// Certificates made for one test run with openssl, in a temporary folder that goes with the
// object: a CA for the test to trust; from it a server certificate for "localhost" and
// 127.0.0.1 and one for "wrong.example.invalid"; and a "localhost" certificate from a second CA
// that is never trusted. No key outlives the run.

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

class TestCertificates {
public:
    enum class Server {
        Localhost,   // DNS:localhost, IP:127.0.0.1, from the trusted CA
        WrongName,   // DNS:wrong.example.invalid, from the trusted CA
        UntrustedCa, // DNS:localhost, IP:127.0.0.1, from the other CA
    };

    // Runs openssl; isValid() tells whether every step succeeded.
    TestCertificates();

    bool isValid() const { return m_error.isEmpty(); }
    // The failed step with openssl's own words.
    QString error() const { return m_error; }

    QSslCertificate trustedCa() const { return m_trustedCa; }
    QSslCertificate certificate(Server server) const;
    QSslKey key(Server server) const;

private:
    bool make();
    bool makeCa(const QString& name);
    bool makeServer(const QString& name, const QString& ca, const QString& commonName, const QString& altNames);
    bool openssl(const QStringList& arguments);
    QSslCertificate loadCertificate(const QString& name);
    QSslKey loadKey(const QString& name);

    QTemporaryDir m_dir;
    QString m_error;
    QSslCertificate m_trustedCa;
    QSslCertificate m_certificates[3];
    QSslKey m_keys[3];
};
