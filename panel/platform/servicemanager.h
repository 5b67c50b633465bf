#pragma once
// Read access to the system's service manager: is a service installed, in what state, and
// which program it runs.
// Windows: the service control manager. Linux: the stand-ins' state folder.

#include <memory>
#include <string>

namespace platform {

enum class ServiceQueryOutcome { Ok, NoService, Unreadable };

struct ServiceQuery {
    ServiceQueryOutcome outcome = ServiceQueryOutcome::NoService;
    int state = 0;  // when Ok: 1 stopped, 2 start pending, 3 stop pending, 4 running,
                    // 5 continue pending, 6 pause pending, 7 paused
};

class ServiceManager {
public:
    // Opens the manager once; check isOpen.
    ServiceManager();
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    bool isOpen() const;
    // NoService also when the manager is not open; may be called from any thread.
    ServiceQuery query(const std::string& serviceName) const;
    // The service's command line as registered (program and arguments); empty when the
    // manager is not open, the service is missing or its configuration cannot be read.
    std::string binaryPath(const std::string& serviceName) const;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace platform
