/*
 * Runs a small HTTPS server on its own thread, so that a test can block in a client while the
 * server answers. The test's thread and the server's thread meet in HttpsServerShared, where a
 * mutex guards the identity, the prepared answers and the records. A connection collects one
 * request, looks up the answer for its path and sends it at once, after a delay, or when
 * answerHeld releases it. The listener and its connections live on the server thread, so calls to
 * them are posted there and not made directly.
 */
#include "httpstestserver.h"

#include <QHostAddress>
#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace {

// Bounds both the wait for the server to listen and the wait for its thread to end.
constexpr int kThreadMs = 10000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

// The mutex guards the other fields. Ownership is shared by the server object, its thread, the
// listener and the connections, so the data outlives whichever of them goes first.
struct HttpsServerShared {
    mutable std::mutex mutex;
    QSslCertificate certificate;
    QSslKey key;
    QMap<QByteArray, HttpsTestServer::Answer> answers;
    QList<HttpsTestServer::Request> requests;
    int answersWritten = 0;
    // Counts connections that closed before encryption was established, including clients that
    // left without trying a handshake.
    int handshakeFailures = 0;
};

namespace {

using Shared = std::shared_ptr<HttpsServerShared>;

class Listener;

// One accepted connection, answered once. It stays until the server stops, so that a late
// answer is still written (and counted) after the client has gone.
class Connection final : public QObject {
public:
    Connection(qintptr descriptor, Shared shared, Listener* listener);
    void answer(int status, const QByteArray& body);

private:
    void onReadyRead();
    bool takeRequest(HttpsTestServer::Request* request);

    Shared m_shared;
    Listener* m_listener;
    QSslSocket* m_socket;
    QByteArray m_buffer;
    bool m_encrypted = false;
    // Set by the first complete request; bytes that arrive later are buffered but start no second
    // answer.
    bool m_received = false;
};

class Listener final : public QTcpServer {
public:
    explicit Listener(Shared shared) : m_shared(std::move(shared)) {}

    // Holds a silent request's connection, unless an answer for its path is already waiting.
    void hold(const QByteArray& path, Connection* connection)
    {
        if (!m_released.contains(path)) {
            m_held.insert(path, connection);
            return;
        }
        // Taking the answer removes it, so an answer that came early serves one request only.
        const QPair<int, QByteArray> answer = m_released.take(path);
        connection->answer(answer.first, answer.second);
    }
    void answerHeld(const QByteArray& path, int status, const QByteArray& body)
    {
        const QList<QPointer<Connection>> held = m_held.values(path);
        m_held.remove(path);
        // The answer may be posted before the request has arrived. It is then kept for hold to
        // find, so the test need not wait for the request first.
        if (held.isEmpty())
            m_released.insert(path, {status, body});
        for (const QPointer<Connection>& connection : held) {
            if (connection)
                connection->answer(status, body);
        }
    }

protected:
    // The listener is the parent and deletes the connection when the server thread ends.
    void incomingConnection(qintptr descriptor) override { new Connection(descriptor, m_shared, this); }

private:
    Shared m_shared;
    QMultiMap<QByteArray, QPointer<Connection>> m_held;
    QMap<QByteArray, QPair<int, QByteArray>> m_released;
};

Connection::Connection(qintptr descriptor, Shared shared, Listener* listener)
    : QObject(listener)
    , m_shared(std::move(shared))
    , m_listener(listener)
    , m_socket(new QSslSocket(this))
{
    if (!m_socket->setSocketDescriptor(descriptor))
        return;
    {
        // The identity is read once for each connection, so a later setIdentity affects only
        // connections accepted after it.
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_socket->setLocalCertificate(m_shared->certificate);
        m_socket->setPrivateKey(m_shared->key);
    }
    connect(m_socket, &QSslSocket::encrypted, this, [this] { m_encrypted = true; });
    connect(m_socket, &QSslSocket::readyRead, this, &Connection::onReadyRead);
    connect(m_socket, &QSslSocket::disconnected, this, [this] {
        if (m_encrypted)
            return;
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        ++m_shared->handshakeFailures;
    });
    m_socket->startServerEncryption();
}

// May run several times for one request, as data comes in pieces; it goes on only when takeRequest
// finds the request complete.
void Connection::onReadyRead()
{
    m_buffer += m_socket->readAll();
    HttpsTestServer::Request request;
    if (m_received || !takeRequest(&request))
        return;
    m_received = true;
    // Used for a path without a prepared answer: status 404 and an empty body, sent at once.
    HttpsTestServer::Answer answer {404, {}, 0, false};
    {
        // The lock must be released before answering, because answer takes the same mutex, which
        // is not recursive. The request is recorded first, so a client that has its reply will
        // find it in requests.
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->requests << request;
        answer = m_shared->answers.value(request.path, answer);
    }
    // Silence takes precedence over a delay when both are set.
    if (answer.silent)
        m_listener->hold(request.path, this);
    else if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, this, [this, answer] { this->answer(answer.status, answer.body); });
    else
        this->answer(answer.status, answer.body);
}

// The request once its headers and its Content-Length of body bytes are all in.
bool Connection::takeRequest(HttpsTestServer::Request* request)
{
    const int headerEnd = m_buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    int length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // Header names are compared in lower case because HTTP does not distinguish case in them.
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toInt();
        else if (name == "content-type")
            request->contentType = value;
    }
    // With the blank line at offset 50 and a length of 5, the buffer must hold 50 + 4 + 5 = 59
    // bytes. A missing or unreadable length counts as 0, which gives an empty body.
    if (m_buffer.size() < headerEnd + 4 + length)
        return false;
    request->method = requestLine.value(0);
    request->path = requestLine.value(1);
    request->body = m_buffer.mid(headerEnd + 4, length);
    return true;
}

void Connection::answer(int status, const QByteArray& body)
{
    const QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reasonPhrase(status)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n";
    m_socket->write(head + body);
    // Closes only after the bytes still waiting have been written, so the reply is not cut short.
    // The count below means that the answer was handed to the socket, not that the client received
    // it.
    m_socket->disconnectFromHost();
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    ++m_shared->answersWritten;
}

} // namespace

// Runs the listener on its own stack; publishes it (or the reason it could not listen) once.
class HttpsServerThread final : public QThread {
public:
    explicit HttpsServerThread(Shared shared) : m_shared(std::move(shared)) {}

    // Waits until run has listened or failed; false with the reason.
    bool waitForListening(quint16* port, QString* error)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested before waiting, so a result published earlier is not missed.
        // Once the thread has published, later calls return at once.
        if (!m_published.wait_for(lock, std::chrono::milliseconds(kThreadMs), [this] { return m_done; })) {
            *error = QStringLiteral("the server thread did not listen within %1 ms").arg(kThreadMs);
            return false;
        }
        *port = m_port;
        *error = m_error;
        return m_listener != nullptr;
    }

    // Runs function on the listener's thread; nothing when it does not listen.
    template <typename Function>
    void post(Function function)
    {
        // The lock is held while the call is queued. The run function needs the same lock to
        // withdraw the pointer before the listener is destroyed, so the listener cannot vanish in
        // between.
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_listener)
            QMetaObject::invokeMethod(m_listener, [listener = m_listener, function] { function(listener); },
                                      Qt::QueuedConnection);
    }

protected:
    void run() override
    {
        // Created inside run so that it belongs to this thread and its sockets are served by this
        // thread's event loop.
        Listener listener(m_shared);
        const bool listening = listener.listen(QHostAddress::LocalHost, 0);
        publish(listening ? &listener : nullptr, listener.serverPort(), listener.errorString());
        if (!listening)
            return;
        exec();
        // Must come before the listener goes out of scope, or post could still reach a destroyed
        // object.
        publish(nullptr, 0, QStringLiteral("stopped"));
    }

private:
    void publish(Listener* listener, quint16 port, const QString& error)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_listener = listener;
        m_port = port;
        m_error = error;
        m_done = true;
        m_published.notify_all();
    }

    Shared m_shared;
    std::mutex m_mutex;
    std::condition_variable m_published;
    bool m_done = false;
    Listener* m_listener = nullptr;
    quint16 m_port = 0;
    QString m_error;
};

HttpsTestServer::HttpsTestServer(const QSslCertificate& certificate, const QSslKey& key)
    : m_shared(std::make_shared<HttpsServerShared>())
{
    setIdentity(certificate, key);
}

HttpsTestServer::~HttpsTestServer()
{
    stop();
}

// Calling it on a started server changes nothing and returns true. After a failure the thread is
// removed again, so another start can be tried.
bool HttpsTestServer::start(QString* error)
{
    if (m_thread)
        return true;
    m_thread = std::make_unique<HttpsServerThread>(m_shared);
    m_thread->start();
    quint16 listeningPort = 0;
    if (m_thread->waitForListening(&listeningPort, error))
        return true;
    stop();
    return false;
}

void HttpsTestServer::stop()
{
    if (!m_thread)
        return;
    m_thread->quit();
    if (!m_thread->wait(kThreadMs)) {
        // Destroying a running thread would end the process; the test reports the hang instead.
        qWarning("HttpsTestServer: the server thread did not end within %d ms", kThreadMs);
        // The thread object is given up on purpose and stays in memory; its own share of the data
        // keeps that valid while it runs.
        m_thread.release();
        return;
    }
    m_thread.reset();
}

// Returns 0 when the server is not started or does not listen.
quint16 HttpsTestServer::port() const
{
    quint16 listeningPort = 0;
    QString error;
    return m_thread && m_thread->waitForListening(&listeningPort, &error) ? listeningPort : 0;
}

void HttpsTestServer::setIdentity(const QSslCertificate& certificate, const QSslKey& key)
{
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->certificate = certificate;
    m_shared->key = key;
}

// Replaces an earlier answer for the same path. The lookup happens when a request is complete, so
// a connection that is already open can still get the new one.
void HttpsTestServer::setAnswer(const QByteArray& path, const Answer& answer)
{
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->answers.insert(path, answer);
}

void HttpsTestServer::answerHeld(const QByteArray& path, int status, const QByteArray& body)
{
    // The values are copied into the call, since it runs later on the server thread, after this
    // function may have returned. Without a started server the call has no effect.
    if (m_thread)
        m_thread->post([path, status, body](Listener* listener) { listener->answerHeld(path, status, body); });
}

QList<HttpsTestServer::Request> HttpsTestServer::requests() const
{
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    // Returns a copy made under the lock, so the caller can read it while the server goes on
    // recording.
    return m_shared->requests;
}

int HttpsTestServer::answersWritten() const
{
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->answersWritten;
}

int HttpsTestServer::handshakeFailures() const
{
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->handshakeFailures;
}
