// PonderaService's dynamic-DNS steps: the domain request, the address record and the HTTP
// exchange through the window that both use.

#include "ponderaservice.h"

#include "dynamicdns.h"
#include "machineidentity.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

bool PonderaService::requestDomain(std::shared_ptr<std::string> domain, std::string* message)
{
    const std::string key = machineKey();
    if (key.empty()) {
        // Without the volume serial any key would be made up, or shared with other machines.
        *message = "message.machineKeyError";
        return false;
    }
    const std::shared_ptr<std::string> response = exchange(domainRequestUrl(), domainRequestBody(key));
    return parseDomainReply(*response, domain.get(), message);
}

bool PonderaService::registerRecord(std::shared_ptr<std::string> domain)
{
    const std::string key = machineKey();
    if (key.empty())
        return true;
    const DomainParts parts = splitDomain(*domain);
    exchange(recordRequestUrl(), recordRequestBody(parts.zone, lanAddress(), key, parts.sub));
    return true;
}

std::shared_ptr<std::string> PonderaService::exchange(const std::string& url, const std::string& body)
{
    auto response = std::make_shared<std::string>();
    // The body holds the machine key: only the URL is traced.
    const QString address = QString::fromStdString(url);
    if (QThread::currentThread() == receiverThread()) {
        qWarning().noquote() << "PonderaService: the request to" << address
                             << "was asked for on the window's thread, where it would wait for itself; not sent";
        return response;
    }
    qDebug().noquote() << "PonderaService: request to" << address;
    emit HttpPostData(std::make_shared<std::string>(url), std::make_shared<std::string>(body), response);
    qDebug().noquote() << "PonderaService:" << address << (response->empty() ? "gave no reply" : "replied");
    return response;
}

QThread* PonderaService::receiverThread() const
{
    {
        const std::lock_guard<std::mutex> lock(m_receiverMutex);
        if (m_receiver)
            return m_receiver->thread();
    }
    const QCoreApplication* application = QCoreApplication::instance();
    return application ? application->thread() : nullptr;
}
