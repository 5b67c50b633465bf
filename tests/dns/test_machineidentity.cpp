// The machine key and the LAN address the dynamic-DNS service is given, over fixture readers
// in place of the platform layer.

#include "dnstesthooks.h"
#include "machineidentity.h"

#include <QtTest>

#include <vector>

// Lets QTest columns and QFETCH carry these vectors.
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::vector<platform::NetworkAdapter>)

namespace {

// Read anew by fixedSerial at each call, so a test can change the serial without setting the
// reader again.
uint32_t g_serial = 0;

bool fixedSerial(uint32_t* serial)
{
    *serial = g_serial;
    return true;
}

// Reports failure and leaves the output unwritten.
bool unreadableSerial(uint32_t*)
{
    return false;
}

// What fixtureLists returns: the descriptions of the physical adapters, then the adapters with
// their addresses.
LanAdapterLists g_lists;

LanAdapterLists fixtureLists()
{
    return g_lists;
}

using Adapters = std::vector<platform::NetworkAdapter>;
using Texts = std::vector<std::string>;

} // namespace

// The functions taking their input as arguments are checked with tables; machineKey() and
// lanAddress() read the machine, so they get readers set through the test hooks.
class TestMachineIdentity : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void keyOfValue_data();
    void keyOfValue();
    void keyOfTheMachine();
    void unreadableSerialGivesNoKey();
    void lanAddressSelection_data();
    void lanAddressSelection();
    void lanAddressReadsTheReader();
};

// Runs after each function and row. The readers are process-wide, and one left in place would feed
// the next test.
void TestMachineIdentity::cleanup()
{
    setVolumeSerialReader(nullptr);
    setLanAdapterReader(nullptr);
}

void TestMachineIdentity::keyOfValue_data()
{
    QTest::addColumn<uint32_t>("serial");
    QTest::addColumn<uint32_t>("constant");
    QTest::addColumn<QString>("key");
    // Keys computed elsewhere: the MD5 of the decimal text of serial XOR constant.
    QTest::newRow("0") << 0u << 0u << "cfcd208495d565ef66e7dff9f98764da";
    // Equal values cancel out in the XOR, so the hashed text is "0", as in the row above.
    QTest::newRow("equal serial and constant give 0") << 0x7A3C95E1u << 0x7A3C95E1u
                                                      << "cfcd208495d565ef66e7dff9f98764da";
    QTest::newRow("305419896 from the serial") << 305419896u << 0u << "473d9a5447a1e6964d6f281dfdcc4201";
    // XOR with 0 keeps the other value, so serial and constant can change places without changing
    // the key.
    QTest::newRow("305419896 from the constant") << 0u << 305419896u << "473d9a5447a1e6964d6f281dfdcc4201";
    // A signed print would give "-1".
    QTest::newRow("4294967295, unsigned") << 0xFFFF0000u << 0x0000FFFFu << "7ba34a7c9344df2acabdb0146b9e15e3";
}

void TestMachineIdentity::keyOfValue()
{
    QFETCH(uint32_t, serial);
    QFETCH(uint32_t, constant);
    QFETCH(QString, key);
    QCOMPARE(QString::fromStdString(machineKeyFor(serial, constant)), key);
}

void TestMachineIdentity::keyOfTheMachine()
{
    // With the shipped constant 0x7A3C95E1: a changed constant gives every machine a new key.
    g_serial = 0x12345678u;
    setVolumeSerialReader(fixedSerial);
    QCOMPARE(QString::fromStdString(machineKey()), QString("789ae9a7d6140d16280a295ab98f5c6a"));
    // A repeated call gives the same key; the new serial below gives another, so the first key is
    // not kept for later calls.
    QCOMPARE(QString::fromStdString(machineKey()), QString("789ae9a7d6140d16280a295ab98f5c6a"));
    g_serial = 0xDEADBEEFu;
    QCOMPARE(QString::fromStdString(machineKey()), QString("34ae3416f2f3ed2d8a0f512f330376cc"));
}

// The failure shows as an empty text, not as the key of serial 0.
void TestMachineIdentity::unreadableSerialGivesNoKey()
{
    setVolumeSerialReader(unreadableSerial);
    QCOMPARE(QString::fromStdString(machineKey()), QString());
}

void TestMachineIdentity::lanAddressSelection_data()
{
    QTest::addColumn<Texts>("descriptions");
    QTest::addColumn<Adapters>("adapters");
    QTest::addColumn<QString>("address");
    QTest::newRow("last matching adapter wins, zero address skipped")
        << Texts {"A", "B"}
        << Adapters {{"A", {"0.0.0.0", "198.51.100.5"}}, {"C", {"192.0.2.9"}}, {"B", {"", "192.0.2.7"}}}
        << "192.0.2.7";
    // B matches but has no usable address, so it does not wipe out what A gave.
    QTest::newRow("later match without address keeps the earlier")
        << Texts {"A", "B"} << Adapters {{"A", {"192.0.2.1"}}, {"B", {"0.0.0.0"}}} << "192.0.2.1";
    QTest::newRow("only a zero address") << Texts {"A"} << Adapters {{"A", {"0.0.0.0"}}} << "";
    // Having an address is not enough: the adapter's description must be in the first list.
    QTest::newRow("no physical adapter") << Texts {} << Adapters {{"A", {"192.0.2.1"}}} << "";
    QTest::newRow("descriptions compared byte for byte") << Texts {"a"} << Adapters {{"A", {"192.0.2.1"}}} << "";
    QTest::newRow("adapter without addresses") << Texts {"A"} << Adapters {{"A", {}}} << "";
    // The last one wins among adapters, but within one adapter the first usable address does.
    QTest::newRow("first usable address of the adapter")
        << Texts {"A"} << Adapters {{"A", {"192.0.2.3", "192.0.2.4"}}} << "192.0.2.3";
}

void TestMachineIdentity::lanAddressSelection()
{
    QFETCH(Texts, descriptions);
    QFETCH(Adapters, adapters);
    QFETCH(QString, address);
    QCOMPARE(QString::fromStdString(selectLanAddress(descriptions, adapters)), address);
}

void TestMachineIdentity::lanAddressReadsTheReader()
{
    g_lists = {{"A", "B"}, {{"A", {"0.0.0.0", "198.51.100.5"}}, {"C", {"192.0.2.9"}}, {"B", {"", "192.0.2.7"}}}};
    setLanAdapterReader(fixtureLists);
    QCOMPARE(QString::fromStdString(lanAddress()), QString("192.0.2.7"));
    // The lists are read again at the second call. With no physical adapter the result is empty,
    // though A has an address.
    g_lists = {{}, {{"A", {"192.0.2.1"}}}};
    QCOMPARE(QString::fromStdString(lanAddress()), QString());
}

QTEST_GUILESS_MAIN(TestMachineIdentity)
#include "test_machineidentity.moc"
