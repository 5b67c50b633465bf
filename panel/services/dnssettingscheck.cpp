// Compiled by CMake at configure time: a base URL that breaks the rule stops the configuration.
#include "dnsnames.h"
#include "dnssettings.h"

static_assert(dnsnames::isDnsBaseUrl(kBuildDnsBaseUrl), "RIGDOCK_DNS_BASE_URL must be https://host[:port]");

