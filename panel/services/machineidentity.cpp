/*
 * Derives the machine key from the system volume's serial and picks the machine's LAN address from
 * its adapters. Both values come through replaceable reader functions held in atomics, while the
 * calculations are separate functions that work on their arguments alone. Nothing is cached, so
 * every call reads the platform again.
 */
#include "machineidentity.h"

#include "dnssettings.h"
#include "dnstesthooks.h"
#include "volumeserial.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <atomic>

namespace {

LanAdapterLists platformAdapterLists()
{
    LanAdapterLists lists;
    lists.descriptions = platform::physicalAdapterDescriptions();
    // Without a physical adapter nothing can match: the adapter list is not read.
    if (!lists.descriptions.empty())
        lists.adapters = platform::networkAdapters();
    return lists;
}

std::atomic<VolumeSerialReader>& serialReader()
{
    static std::atomic<VolumeSerialReader> reader {&platform::systemVolumeSerial};
    return reader;
}

std::atomic<LanAdapterReader>& adapterReader()
{
    static std::atomic<LanAdapterReader> reader {&platformAdapterLists};
    return reader;
}

bool isUsableAddress(const std::string& address)
{
    return !address.empty() && address != "0.0.0.0";
}

} // namespace

std::string machineKeyFor(uint32_t serial, uint32_t constant)
{
    // The XOR result is hashed as decimal text, not as raw bytes: serial 5 with constant 3 gives
    // the MD5 of "6", as 32 lower-case hex digits.
    const QByteArray text = QByteArray::number(serial ^ constant);
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toStdString();
}

std::string machineKey()
{
    uint32_t serial = 0;
    // An unreadable serial gives an empty key, which a caller can tell from a real one by its
    // length.
    if (!serialReader().load()(&serial))
        return {};
    return machineKeyFor(serial, kMachineKeyXor);
}

std::string selectLanAddress(const std::vector<std::string>& descriptions,
                             const std::vector<platform::NetworkAdapter>& adapters)
{
    std::string address;
    // The loop does not stop at a match: within an adapter the first usable address counts, but a
    // later matching adapter replaces an earlier one's. An adapter without a usable address leaves
    // the earlier choice standing.
    for (const platform::NetworkAdapter& adapter : adapters) {
        if (std::find(descriptions.begin(), descriptions.end(), adapter.description) == descriptions.end())
            continue;
        const auto usable = std::find_if(adapter.ipv4Addresses.begin(), adapter.ipv4Addresses.end(), isUsableAddress);
        if (usable != adapter.ipv4Addresses.end())
            address = *usable;
    }
    return address;
}

std::string lanAddress()
{
    const LanAdapterLists lists = adapterReader().load()();
    return selectLanAddress(lists.descriptions, lists.adapters);
}

VolumeSerialReader setVolumeSerialReader(VolumeSerialReader reader)
{
    // Null is swapped for the platform's reader before storing, because machineKey calls the
    // stored pointer without a check.
    return serialReader().exchange(reader ? reader : &platform::systemVolumeSerial);
}

LanAdapterReader setLanAdapterReader(LanAdapterReader reader)
{
    return adapterReader().exchange(reader ? reader : &platformAdapterLists);
}
