#pragma once
// The rules of the dynamic-DNS exchange, without threads or network: the request URLs over the
// base URL setting, the two request bodies, the reading of the domain reply and the split of a
// domain into the record's sub and zone. All texts are UTF-8. Any thread.

#include <string>

// The base URL: "https://host" or "https://host:port". The build's value (the CMake cache
// variable RIGDOCK_DNS_BASE_URL) until a test replaces it (dnstesthooks.h).
std::string dnsBaseUrl();
// The base URL followed by "/api/wdnsv2/oss/custom": asks for a domain.
std::string domainRequestUrl();
// The base URL followed by "/api/wdnsv2/oss/record": registers an address under a domain.
std::string recordRequestUrl();

// {"domain":"","secretKey":key,"sub":""}, compact, members in key order.
std::string domainRequestBody(const std::string& key);
// {"domain":zone,"ip":ip,"secretKey":key,"sub":sub}, compact, members in key order.
std::string recordRequestBody(const std::string& zone, const std::string& ip, const std::string& key,
                              const std::string& sub);

// Reads the reply to the domain request, up to its first NUL byte. True when it is a JSON
// object with "code" 200 and a "data" object whose "domain" is a host name (dnsnames.h); that
// domain is then in *domain. Otherwise false:
// - no JSON document: nothing changes;
// - "code" not the integer 200: *message = the reply's "message" text ("" when it has none);
// - code 200 without "data", or with "data" null: nothing changes;
// - code 200 with any other "data": *domain = "" (the received domain when it was a text that
//   is no host name, with one warning on the debug output).
bool parseDomainReply(const std::string& text, std::string* domain, std::string* message);

struct DomainParts {
    std::string sub;   // the text before the first "."
    std::string zone;  // the text after it; empty without a dot
};
DomainParts splitDomain(const std::string& domain);
