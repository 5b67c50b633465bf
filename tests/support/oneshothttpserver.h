#pragma once
// A loopback HTTP server for one request at a time: it records the raw request (request line,
// headers, body as sent) and answers with a fixed status and body, or, when told to stay
// silent, keeps the connection open without answering. Runs in the thread that made it, so
// it only answers while that thread's event loop runs. Listens on a free port of 127.0.0.1.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

class OneShotHttpServer final : public QObject {
public:
    explicit OneShotHttpServer(QObject* parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>".
    QByteArray baseUrl() const;

    // The answer to every later request.
    void setReply(int status, const QByteArray& body);
    // Records requests but never answers them; answerPending() answers the open one late.
    void setSilent(bool silent) { m_silent = silent; }
    void answerPending();

    // Every complete request received so far, in order.
    QList<QByteArray> requests() const { return m_requests; }
    // The request line of request i ("POST /path HTTP/1.1"), its header value and its body.
    QByteArray requestLine(int i) const;
    QByteArray header(int i, const QByteArray& name) const;
    QByteArray body(int i) const;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body;
    bool m_silent = false;
    QList<QByteArray> m_requests;
    QPointer<QTcpSocket> m_pending;
};
