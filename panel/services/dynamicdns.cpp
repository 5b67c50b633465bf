/*
 * Builds the URLs and JSON bodies of the two dynamic-DNS requests and reads the reply to the
 * first. The one piece of shared state is the base URL, kept behind a mutex and copied out for
 * each URL built, so a replacement affects only URLs built later. The received domain is checked
 * here before it is handed on, and splitDomain cuts it into the two fields that the record request
 * needs.
 */
#include "dynamicdns.h"

#include "dnsnames.h"
#include "dnssettings.h"
#include "dnstesthooks.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <mutex>

// The build's value becomes the initial setting without passing through setDnsBaseUrl, so the rule
// is applied to it here.
static_assert(dnsnames::isDnsBaseUrl(kBuildDnsBaseUrl), "RIGDOCK_DNS_BASE_URL must be https://host[:port]");

namespace {

struct BaseUrl {
    std::mutex mutex;
    std::string value = kBuildDnsBaseUrl;
};

BaseUrl& baseUrl()
{
    static BaseUrl url;
    return url;
}

std::string compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

std::string dnsBaseUrl()
{
    BaseUrl& url = baseUrl();
    const std::lock_guard<std::mutex> lock(url.mutex);
    return url.value;
}

bool setDnsBaseUrl(const QString& text)
{
    const std::string candidate = text.toStdString();
    if (!dnsnames::isDnsBaseUrl(candidate))
        return false;
    BaseUrl& url = baseUrl();
    const std::lock_guard<std::mutex> lock(url.mutex);
    url.value = candidate;
    return true;
}

std::string domainRequestUrl()
{
    return dnsBaseUrl() + "/api/wdnsv2/oss/custom";
}

std::string recordRequestUrl()
{
    return dnsBaseUrl() + "/api/wdnsv2/oss/record";
}

std::string domainRequestBody(const std::string& key)
{
    // QJsonObject keeps its members sorted by key: the order the service expects.
    return compact({{"domain", ""}, {"secretKey", QString::fromStdString(key)}, {"sub", ""}});
}

std::string recordRequestBody(const std::string& zone, const std::string& ip, const std::string& key,
                              const std::string& sub)
{
    return compact({{"domain", QString::fromStdString(zone)},
                    {"ip", QString::fromStdString(ip)},
                    {"secretKey", QString::fromStdString(key)},
                    {"sub", QString::fromStdString(sub)}});
}

bool parseDomainReply(const std::string& text, std::string* domain, std::string* message)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text.c_str()), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    const QJsonObject reply = document.object();
    // toInt(0) gives 0 for a missing code, a text such as "200" or a fraction, so these count as
    // refusals. A reply that is an array gives an empty object and ends here too, with an empty
    // message.
    if (reply.value("code").toInt(0) != 200) {
        *message = reply.value("message").toString().toStdString();
        return false;
    }
    const QJsonValue data = reply.value("data");
    if (data.isUndefined() || data.isNull())
        return false;
    // A "data" that is no object, or a "domain" that is no text, turns into an empty string; it
    // skips the host name check and ends as an empty *domain with the answer false.
    const std::string received = data.toObject().value("domain").toString().toStdString();
    // The domain goes into the environment file that the machine reads and may source: a line
    // break or shell text there would add lines or run in the guest.
    if (!received.empty() && !dnsnames::isHostName(received)) {
        qWarning("dynamic DNS: the domain received is not a host name (%zu bytes); ignored", received.size());
        domain->clear();
        return false;
    }
    *domain = received;
    return !domain->empty();
}

DomainParts splitDomain(const std::string& domain)
{
    const size_t dot = domain.find('.');
    if (dot == std::string::npos)
        return {domain, ""};
    // "box.example.org" gives the sub "box" and the zone "example.org".
    return {domain.substr(0, dot), domain.substr(dot + 1)};
}
