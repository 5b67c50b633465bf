#pragma once
// The domain source the panel runs with: asks the dynamic-DNS service for a domain and, when
// one came, registers the machine's LAN address under it (PonderaService::requestDomain, then
// registerRecord). main sets it once at start-up (setDomainSource).

#include "domainsource.h"

class DynamicDnsSource final : public DomainSource {
public:
    // Runs on the start's worker thread and waits there for the window's HTTP requests.
    bool obtain(PonderaService& service, std::shared_ptr<std::string> domain, std::string* message) override;
};
