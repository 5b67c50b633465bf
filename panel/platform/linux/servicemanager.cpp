/*
 * Answers questions about services from records in a state folder, which is opened once in the
 * constructor. Each query loads the record afresh, so it reflects the folder at that moment.
 * Loading and evaluation run under one mutex shared by all ServiceManager objects.
 */
#include "servicemanager.h"

#include "servicename.h"
#include "servicestate.h"
#include "servicestore.h"
#include "statefolder.h"

#include <mutex>
#include <optional>

namespace platform {

namespace {

// The records are read with yaml-cpp, which two threads must not use at once (its conversions
// share state), and the queries come from the user-interface thread and workers together.
std::mutex& recordMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

// An empty folder means that opening failed; isOpen reports this, and the queries test it before
// they use the folder.
struct ServiceManager::Connection {
    std::optional<scm::StateFolder> folder;
};

ServiceManager::ServiceManager() : m_connection(std::make_unique<Connection>())
{
    std::string ignored;
    m_connection->folder = scm::StateFolder::openDefault(&ignored);
}

// Defined here because the header only declares Connection, and unique_ptr needs the complete type
// to delete it.
ServiceManager::~ServiceManager() = default;

bool ServiceManager::isOpen() const
{
    return m_connection->folder.has_value();
}

ServiceQuery ServiceManager::query(const std::string& serviceName) const
{
    ServiceQuery result;
    // The result starts as NoService, so a closed manager, an invalid name and a missing record
    // all give that answer.
    if (!isOpen() || !scm::isValidServiceName(serviceName))
        return result;
    const std::lock_guard<std::mutex> lock(recordMutex());
    const scm::RecordLoad loaded = scm::ServiceStore(*m_connection->folder).load(serviceName);
    if (loaded.kind == scm::RecordLoad::Kind::Missing)
        return result;
    if (loaded.kind == scm::RecordLoad::Kind::Bad) {
        result.outcome = ServiceQueryOutcome::Unreadable;
        return result;
    }
    const scm::ServiceStatus status = scm::evaluateService(loaded.record);
    // A record can load and still fail evaluation; it then counts as Unreadable with state 0, like
    // a bad record.
    result.outcome = status.unreadable ? ServiceQueryOutcome::Unreadable : ServiceQueryOutcome::Ok;
    result.state = status.unreadable ? 0 : status.state;
    return result;
}

// A missing and a bad record both give an empty string; query tells them apart.
std::string ServiceManager::binaryPath(const std::string& serviceName) const
{
    if (!isOpen() || !scm::isValidServiceName(serviceName))
        return {};
    const std::lock_guard<std::mutex> lock(recordMutex());
    const scm::RecordLoad loaded = scm::ServiceStore(*m_connection->folder).load(serviceName);
    return loaded.kind == scm::RecordLoad::Kind::Found ? loaded.record.binPath : std::string();
}

} // namespace platform
