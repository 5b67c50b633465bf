/*
 * Collects the bytes of each connection until they form a complete request, records it, and then
 * answers or holds the socket. Partial data lives in the socket's "received" property, so
 * connections don't mix. The status and body are read when the answer is written, so a reply set
 * while a request is held applies to it. Everything is driven by socket signals in the owner's
 * thread, hence no locking.
 */
#include "oneshothttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

const QByteArray kHeaderEnd = QByteArrayLiteral("\r\n\r\n");

QByteArray statusText(int status)
{
    switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 404: return QByteArrayLiteral("Not Found");
    case 500: return QByteArrayLiteral("Internal Server Error");
    // Any other code gets a placeholder phrase, as in "HTTP/1.1 503 Status"; clients go by the
    // number.
    default: return QByteArrayLiteral("Status");
    }
}

// The value of a header in the head of a request (names compared without regard to case).
QByteArray headerValue(const QByteArray& head, const QByteArray& name)
{
    const QList<QByteArray> lines = head.split('\n');
    for (const QByteArray& line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// The length of a complete request at the start of data, or -1 while it is incomplete.
int completeLength(const QByteArray& data)
{
    const int headEnd = data.indexOf(kHeaderEnd);
    if (headEnd < 0)
        return -1;
    const int bodyStart = headEnd + kHeaderEnd.size();
    // Without the header toInt() gives 0, so a GET is complete at its blank line. With the blank
    // line's "\r\n\r\n" at 34 and a length of 5, the body starts at 38 and the request is complete
    // at 43 bytes.
    const int length = headerValue(data.left(headEnd), "Content-Length").toInt();
    return data.size() >= bodyStart + length ? bodyStart + length : -1;
}

} // namespace

OneShotHttpServer::OneShotHttpServer(QObject* parent)
    : QObject(parent)
    , m_server(this)
{
    connect(&m_server, &QTcpServer::newConnection, this, &OneShotHttpServer::onNewConnection);
    // Port 0 lets the system choose a free port; port() and baseUrl() are meaningful only if
    // isListening() is true.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QByteArray OneShotHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + QByteArray::number(port());
}

void OneShotHttpServer::setReply(int status, const QByteArray& body)
{
    m_status = status;
    m_body = body;
}

void OneShotHttpServer::answerPending()
{
    // The pointer is null when nothing was held or the client has disconnected and its socket was
    // deleted; then nothing happens.
    if (m_pending)
        answer(m_pending);
}

QByteArray OneShotHttpServer::requestLine(int i) const
{
    // value() gives an empty request for an index out of range, so this and the two accessors
    // below return empty instead of asserting.
    const QByteArray request = m_requests.value(i);
    return request.left(request.indexOf("\r\n"));
}

QByteArray OneShotHttpServer::header(int i, const QByteArray& name) const
{
    const QByteArray request = m_requests.value(i);
    return headerValue(request.left(request.indexOf(kHeaderEnd)), name);
}

QByteArray OneShotHttpServer::body(int i) const
{
    const QByteArray request = m_requests.value(i);
    return request.mid(request.indexOf(kHeaderEnd) + kHeaderEnd.size());
}

void OneShotHttpServer::onNewConnection()
{
    // One newConnection signal can stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void OneShotHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray data = socket->property("received").toByteArray() + socket->readAll();
    const int length = completeLength(data);
    if (length < 0) {
        socket->setProperty("received", data);
        return;
    }
    socket->setProperty("received", data.mid(length));
    m_requests.append(data.left(length));
    if (m_silent)
        m_pending = socket;
    else
        answer(socket);
}

void OneShotHttpServer::answer(QTcpSocket* socket)
{
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_status) + ' ' + statusText(m_status) + "\r\n";
    reply += "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(m_body.size());
    reply += "\r\nConnection: close\r\n\r\n" + m_body;
    socket->write(reply);
    // Closes only after the buffered reply has been written, so the body isn't cut off.
    socket->disconnectFromHost();
}
