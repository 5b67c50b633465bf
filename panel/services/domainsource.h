#pragma once
// Where the virtual-machine service gets the machine's domain when its environment file holds
// none: the dynamic-DNS exchange (which also registers the address), set once at start-up;
// tests set stubs. Without a source the start fails with "no domain service configured".
//
// obtain runs on the start's worker thread and may block it (its HTTP requests are made on the
// user-interface thread through the service's HttpPostData). It answers true with the domain
// in *domain (UTF-8), or false with the service's reason in *message (possibly empty).

#include <memory>
#include <string>

class PonderaService;

class DomainSource {
public:
    virtual ~DomainSource() = default;
    virtual bool obtain(PonderaService& service, std::shared_ptr<std::string> domain, std::string* message) = 0;
};

// Replaces the process-wide source (null: none). Any thread; a start that already holds the
// previous source finishes with it.
void setDomainSource(std::shared_ptr<DomainSource> source);
std::shared_ptr<DomainSource> domainSource();
