#pragma once
// One HTTP or HTTPS request at a time that looks synchronous to its caller: setUrl, setBody
// when there is a body, then send, which returns once the reply has finished or the time-out
// has passed. While it waits a nested event loop runs, so the thread's other events (queued
// signals, timers, input) are still delivered.
//
// User-interface thread only (the thread the object lives in). send is not reentrant: a send
// while another one on the same object waits is refused.

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkRequest;

class RvHttpRequest final : public QObject {
public:
    // timeoutMs bounds every send.
    RvHttpRequest(QObject* parent, int timeoutMs);
    ~RvHttpRequest() override;

    // A new request for url (UTF-8, parsed tolerantly) with the process-wide TLS configuration,
    // which verifies the server's certificate. Clears the body.
    void setUrl(const char* url);
    // The body (UTF-8). An empty body makes the request a GET.
    void setBody(const char* body);

    // Performs the request with "Content-Type: application/json" (a GET too) and waits. When
    // the reply finishes in time, response becomes its whole body, whatever the HTTP status; a
    // network or TLS failure leaves it empty. After the time-out the reply is aborted and
    // response keeps its content. True when response now holds a non-empty body of this reply.
    // False without a preceding setUrl, and for a send while another one waits.
    bool send(std::string* response);

private:
    QNetworkAccessManager* m_manager = nullptr;
    std::shared_ptr<QNetworkRequest> m_request;
    QString m_body;
    QTimer m_timer;
    bool m_waiting = false;
};
