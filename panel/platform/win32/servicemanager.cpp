#include "servicemanager.h"

#include <windows.h>
#include <winsvc.h>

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
    m_connection->manager = OpenSCManagerW(nullptr, nullptr, GENERIC_ALL);
}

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

} // namespace platform
