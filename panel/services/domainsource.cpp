#include "domainsource.h"

#include <mutex>

namespace {

std::mutex& sourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Never destroyed: a start may still ask the source while the process ends.
std::shared_ptr<DomainSource>& currentSource()
{
    static auto* const source = new std::shared_ptr<DomainSource>;
    return *source;
}

} // namespace

void setDomainSource(std::shared_ptr<DomainSource> source)
{
    const std::lock_guard<std::mutex> lock(sourceMutex());
    currentSource() = std::move(source);
}

std::shared_ptr<DomainSource> domainSource()
{
    const std::lock_guard<std::mutex> lock(sourceMutex());
    return currentSource();
}
