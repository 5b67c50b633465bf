#pragma once
// What only tests change in the dynamic-DNS exchange: the CA certificates its requests trust,
// the base URL, the platform readers behind the machine key and the local address. The panel
// never calls these; it runs with the library's default TLS configuration, the build's base URL
// and the platform layer's readers.

#include "lanadapters.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QSslCertificate;

// Adds the certificates to the CA certificates of the TLS configuration that every request of
// RvHttpRequest gets: the library's default, copied before main, which neither SSL_CERT_FILE,
// SSL_CERT_DIR nor a later QSslConfiguration::setDefaultConfiguration reaches. Before the
// first request, on the thread that makes the requests.
void addCaCertificates(const QList<QSslCertificate>& certificates);

// Replaces the base URL when text passes the build's rule (dnsnames.h); false, keeping the old
// value, otherwise. Any thread.
bool setDnsBaseUrl(const QString& text);

// Reads the 32-bit system volume serial; false when it cannot be read.
using VolumeSerialReader = bool (*)(uint32_t* serial);

struct LanAdapterLists {
    std::vector<std::string> descriptions;           // of the physical adapters
    std::vector<platform::NetworkAdapter> adapters;  // every adapter, in the system's order
};
// Reads both lists; the adapters may stay empty when there are no descriptions.
using LanAdapterReader = LanAdapterLists (*)();

// Each replaces the reader that machineKey() or lanAddress() uses and answers the previous one;
// null restores the platform layer's. Any thread; a call under way keeps the reader it took.
VolumeSerialReader setVolumeSerialReader(VolumeSerialReader reader);
LanAdapterReader setLanAdapterReader(LanAdapterReader reader);
