#include "rvhttprequest.h"

#include "dnstesthooks.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

namespace {

// A copy of the library's default, made before main: every request verifies the server's
// certificate and uses only the library's secure protocol versions. Nothing in the panel changes
// it, and a later QSslConfiguration::setDefaultConfiguration does not reach it; only the tests'
// addCaCertificates adds to it.
QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();

} // namespace

void addCaCertificates(const QList<QSslCertificate>& certificates)
{
    sslConfiguration.addCaCertificates(certificates);
}

RvHttpRequest::RvHttpRequest(QObject* parent, int timeoutMs)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_timer(this)
{
    m_timer.setInterval(timeoutMs);
    m_timer.setSingleShot(true);
}

RvHttpRequest::~RvHttpRequest() = default;

void RvHttpRequest::setUrl(const char* url)
{
    m_request = std::make_shared<QNetworkRequest>();
    m_request->setSslConfiguration(sslConfiguration);
    m_request->setUrl(QUrl(QString::fromUtf8(url), QUrl::TolerantMode));
    m_body = QString();
}

void RvHttpRequest::setBody(const char* body)
{
    m_body = QString::fromUtf8(body);
}

bool RvHttpRequest::send(std::string* response)
{
    if (!m_request || !response || m_waiting)
        return false;
    m_request->setRawHeader("Content-Type", "application/json");
    QNetworkReply* reply = m_body.isEmpty() ? m_manager->get(*m_request)
                                            : m_manager->post(*m_request, m_body.toUtf8());

    QEventLoop loop;
    connect(&m_timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QMetaObject::Connection finished =
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    m_waiting = true;
    m_timer.start();
    if (!reply->isFinished())
        loop.exec();
    m_waiting = false;

    if (m_timer.isActive() || reply->isFinished()) {
        m_timer.stop();
        const QByteArray bytes = reply->readAll();
        response->assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        reply->deleteLater();
        return !response->empty();
    }
    // The time-out came first: a late reply must not touch response.
    disconnect(finished);
    reply->abort();
    reply->deleteLater();
    return false;
}
