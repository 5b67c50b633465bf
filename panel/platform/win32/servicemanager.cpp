/*
 * Reads the state and the program path of Windows services through one connection to the service
 * control manager. The constructor opens that connection and the destructor closes it; each
 * question opens and closes its own service handle in between. A failed connection raises nothing:
 * isOpen() tells, and the queries return their default results.
 */
#include "servicemanager.h"

#include <windows.h>
#include <winsvc.h>

#include <vector>

namespace platform {

struct ServiceManager::Connection {
    SC_HANDLE manager = nullptr;
    ~Connection()
    {
        if (manager)
            CloseServiceHandle(manager);
    }
};

ServiceManager::ServiceManager() : m_connection(std::make_unique<Connection>())
{
    // Full access is asked for, so this normally fails for a caller without administrator rights.
    m_connection->manager = OpenSCManagerW(nullptr, nullptr, GENERIC_ALL);
}

// Defined here because destroying the pointer needs the complete Connection type.
ServiceManager::~ServiceManager() = default;

bool ServiceManager::isOpen() const
{
    return m_connection->manager != nullptr;
}

ServiceQuery ServiceManager::query(const std::string& serviceName) const
{
    ServiceQuery result;
    if (!isOpen())
        return result;
    // The start and stop rights are part of the request: a service that may be read but not
    // controlled fails to open, and result keeps its defaults, as it does for an unknown name.
    SC_HANDLE service = OpenServiceA(m_connection->manager, serviceName.c_str(),
                                     SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP);
    if (!service)
        return result;
    SERVICE_STATUS status {};
    const BOOL read = QueryServiceStatus(service, &status);
    CloseServiceHandle(service);
    if (!read) {
        result.outcome = ServiceQueryOutcome::Unreadable;
        return result;
    }
    result.outcome = ServiceQueryOutcome::Ok;
    result.state = int(status.dwCurrentState);
    return result;
}

std::string ServiceManager::binaryPath(const std::string& serviceName) const
{
    if (!isOpen())
        return {};
    SC_HANDLE service = OpenServiceA(m_connection->manager, serviceName.c_str(), SERVICE_QUERY_CONFIG);
    if (!service)
        return {};
    // Asked once for the size, then read into an aligned buffer of that size.
    DWORD needed = 0;
    // Expected to fail; all that matters is the size it leaves in needed.
    QueryServiceConfigA(service, nullptr, 0, &needed);
    // Eight-byte elements give the structure its alignment, and one more covers the remainder: 300
    // bytes need 300 / 8 + 1 = 38.
    std::vector<unsigned long long> buffer(needed / sizeof(unsigned long long) + 1);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    std::string path;
    // The pointer leads into buffer, so the text is copied out before buffer goes away.
    if (needed > 0 && QueryServiceConfigA(service, config, needed, &needed) && config->lpBinaryPathName)
        path = config->lpBinaryPathName;
    CloseServiceHandle(service);
    return path;
}

} // namespace platform
