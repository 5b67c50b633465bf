/*
 * Lists network interfaces from two sources: the entries of /sys/class/net for the physical ones,
 * and if_nameindex matched by name with getifaddrs for the full list with addresses. Both results
 * are in order of interface index. The system's lists are held by smart pointers whose deleters
 * call the matching release function, so early returns free them too.
 */
#include "lanadapters.h"

#include <algorithm>
#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

namespace platform {

namespace {

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

struct AddressesFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

struct IndexFree {
    void operator()(struct if_nameindex* list) const { if_freenameindex(list); }
};

// A physical interface has a device (PCI, virtio, USB, ...) behind it; lo, bridges,
// tunnels and ifb do not.
bool hasDevice(const std::string& name)
{
    struct stat info {};
    return stat(("/sys/class/net/" + name + "/device").c_str(), &info) == 0;
}

std::vector<std::string> ipv4AddressesOf(const ifaddrs* list, const std::string& name)
{
    std::vector<std::string> addresses;
    // getifaddrs gives one entry per address, so an interface with two IPv4 addresses matches
    // twice and gives two texts. An entry may have no address at all, hence the null test before
    // sa_family is read.
    for (const ifaddrs* item = list; item; item = item->ifa_next) {
        if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET || name != item->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            addresses.push_back(text);
    }
    return addresses;
}

} // namespace

std::vector<std::string> physicalAdapterDescriptions()
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirClose> dir(opendir("/sys/class/net"));
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name[0] != '.' && hasDevice(name))
            names.push_back(name);
    }
    // readdir promises no order, so the names are sorted by interface index; one that has vanished
    // meanwhile gets index 0 and sorts first.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return if_nametoindex(a.c_str()) < if_nametoindex(b.c_str());
    });
    return names;
}

std::vector<NetworkAdapter> networkAdapters()
{
    std::vector<NetworkAdapter> adapters;
    std::unique_ptr<struct if_nameindex, IndexFree> interfaces(if_nameindex());
    ifaddrs* rawList = nullptr;
    if (!interfaces || getifaddrs(&rawList) != 0)
        return adapters;
    std::unique_ptr<ifaddrs, AddressesFree> list(rawList);
    std::vector<std::pair<unsigned, std::string>> byIndex;
    // The array ends with an entry whose index is 0.
    for (const struct if_nameindex* item = interfaces.get(); item->if_index != 0; ++item)
        byIndex.emplace_back(item->if_index, item->if_name);
    std::sort(byIndex.begin(), byIndex.end());
    for (const auto& [index, name] : byIndex)
        adapters.push_back({name, ipv4AddressesOf(list.get(), name)});
    return adapters;
}

} // namespace platform
