#include "dynamicdnssource.h"

#include "ponderaservice.h"

bool DynamicDnsSource::obtain(PonderaService& service, std::shared_ptr<std::string> domain, std::string* message)
{
    if (!service.requestDomain(domain, message))
        return false;
    // A failed registration goes unnoticed: the domain is used as received.
    service.registerRecord(domain);
    return true;
}
