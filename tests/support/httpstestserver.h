#pragma once
// An HTTPS server on 127.0.0.1 with an ephemeral port, in a thread of its own, so that it
// answers while the test's thread waits in a nested event loop or in a blocking call. It
// records every complete request (method, path, Content-Type, body bytes) and answers each path
// from a script: a status and a body (empty allowed), after a delay, or not at all until the
// test says so. Every answer carries "Connection: close". The test starts and stops it; the
// destructor stops it too.
//
// All members may be called from any thread.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <memory>

struct HttpsServerShared;
class HttpsServerThread;

class HttpsTestServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        int delayMs = 0;      // from the arrival of the request
        bool silent = false;  // kept open without an answer until answerHeld or stop
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray contentType;  // empty when the request had none
        QByteArray body;
    };

    HttpsTestServer(const QSslCertificate& certificate, const QSslKey& key);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // Listens; false, with the reason in *error, when it cannot.
    bool start(QString* error);
    // Closes every connection and ends the thread (bounded wait).
    void stop();
    quint16 port() const;

    // The certificate and key of the connections accepted from now on.
    void setIdentity(const QSslCertificate& certificate, const QSslKey& key);
    // The answer for path; a path without one gets 404 with an empty body.
    void setAnswer(const QByteArray& path, const Answer& answer);
    // Answers the silent requests for path that wait with status and body; when none waits
    // yet, the next one that arrives.
    void answerHeld(const QByteArray& path, int status, const QByteArray& body);

    // Every complete request so far, in order of arrival.
    QList<Request> requests() const;
    // Answers written so far, also those written to a client that had gone.
    int answersWritten() const;
    // Connections whose TLS handshake failed.
    int handshakeFailures() const;

private:
    std::shared_ptr<HttpsServerShared> m_shared;
    std::unique_ptr<HttpsServerThread> m_thread;
};
