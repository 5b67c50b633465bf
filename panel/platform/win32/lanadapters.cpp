/*
 * Describes network adapters from two independent sources. physicalAdapterDescriptions() walks the
 * subkeys of the adapter class in the registry and keeps the driver descriptions of physical
 * adapters with a user interface. networkAdapters() asks the IP helper library instead and returns
 * its adapters with their IPv4 addresses. Either gives an empty list when its source cannot be
 * read.
 */
#include "lanadapters.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstring>

namespace platform {

namespace {

// The network-adapter device class.
const char* const kAdapterClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e972-e325-11ce-bfc1-08002be10318}";
// NCF_PHYSICAL | NCF_HAS_UI: a physical adapter with a user interface, and nothing else.
constexpr DWORD kPhysicalWithUi = 0x84;
// Reading values and listing subkeys is all that is needed; asking for more could make the open
// fail for an ordinary user.
constexpr DWORD kRights = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;

// Owns one open key and closes it at the end of the scope. get() is null when the open failed,
// which callers must check; copying is barred because two owners would close the same key twice.
class RegistryKey {
public:
    RegistryKey(HKEY parent, const char* name)
    {
        if (RegOpenKeyExA(parent, name, 0, kRights, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~RegistryKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

bool isPhysicalWithUi(HKEY adapter)
{
    DWORD characteristics = 0;
    DWORD type = 0;
    DWORD size = sizeof characteristics;
    // The comparison is exact, so an adapter with one more flag set, say 0x85, is left out. A
    // value of another type, or too large for the four bytes, counts as no match.
    return RegQueryValueExA(adapter, "Characteristics", nullptr, &type, reinterpret_cast<BYTE*>(&characteristics),
                            &size) == ERROR_SUCCESS
        && type == REG_DWORD && characteristics == kPhysicalWithUi;
}

std::string driverDescription(HKEY adapter)
{
    char text[1000] = {};
    DWORD type = 0;
    // One byte is held back so that the text stays terminated even if the stored value has no zero
    // at its end.
    DWORD size = sizeof text - 1;
    if (RegQueryValueExA(adapter, "DriverDesc", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return {};
    // size now holds the stored length, which may include the terminator; the text ends at the
    // first zero or at size.
    return std::string(text, strnlen(text, size));
}

} // namespace

std::vector<std::string> physicalAdapterDescriptions()
{
    std::vector<std::string> descriptions;
    RegistryKey adapterClass(HKEY_LOCAL_MACHINE, kAdapterClassKey);
    if (!adapterClass.get())
        return descriptions;
    for (DWORD index = 0;; ++index) {
        char name[1000] = {};
        // Set anew in each round, because the call replaces it with the length of the name.
        DWORD size = sizeof name;
        const LONG result = RegEnumKeyExA(adapterClass.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
        // The end of the list arrives as an error code too, so this is the normal way out of the
        // loop.
        if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA)
            break;
        // A name cut short by ERROR_MORE_DATA names no key.
        if (result != ERROR_SUCCESS)
            continue;
        RegistryKey adapter(adapterClass.get(), name);
        if (!adapter.get() || !isPhysicalWithUi(adapter.get()))
            continue;
        const std::string description = driverDescription(adapter.get());
        if (!description.empty())
            descriptions.push_back(description);
    }
    return descriptions;
}

std::vector<NetworkAdapter> networkAdapters()
{
    std::vector<NetworkAdapter> adapters;
    // 640 bytes fit one adapter; a larger list says how much it needs.
    ULONG size = 640;
    std::vector<IP_ADAPTER_INFO> buffer(size / sizeof(IP_ADAPTER_INFO) + 1);
    DWORD result = GetAdaptersInfo(buffer.data(), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
        // size now holds the bytes needed, and the extra element makes up for the division: 1500
        // bytes with 640-byte entries give 2 + 1 = 3 elements.
        buffer.resize(size / sizeof(IP_ADAPTER_INFO) + 1);
        result = GetAdaptersInfo(buffer.data(), &size);
    }
    // A machine without adapters ends here as well, since that is reported as an error code.
    if (result != NO_ERROR)
        return adapters;
    // The entries are linked by pointers into buffer, so buffer must not be resized during the
    // walk.
    for (const IP_ADAPTER_INFO* adapter = buffer.data(); adapter; adapter = adapter->Next) {
        NetworkAdapter item;
        item.description = adapter->Description;
        for (const IP_ADDR_STRING* address = &adapter->IpAddressList; address; address = address->Next)
            item.ipv4Addresses.push_back(address->IpAddress.String);
        adapters.push_back(item);
    }
    return adapters;
}

} // namespace platform
