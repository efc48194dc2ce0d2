// The registry reader of the launch for a system printer: against stand-ins that fail at each
// step (every failure is silent and closes what was opened), and against Wine's real registry.

#include "WinTestSupport.h"

#include "link/LinkSettings.h"
#include "system/RegistryReader_win32.h"
#include "system/RegistrySettings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarnwell {
namespace {

using testing::SwapCalls;

struct Value {
    DWORD type;
    std::vector<uint8_t> bytes;
};

// Keys by path, each with its values by name. `failAt` picks the one step that goes wrong, and an
// empty text lets all of them work. `opened` counts successful opens, so it must equal `closed`
// whenever a read is over.
struct FakeRegistry {
    std::map<std::string, std::map<std::string, Value>> keys;
    std::string failAt; // "open", "size", "data", "grows"
    int opened = 0, closed = 0;
    std::vector<REGSAM> access;
    int dataQueries = 0;
};
FakeRegistry* reg = nullptr;

using Key = std::map<std::string, Value>;

// Hands out the address of the stored key as its handle. Entries of a std::map do not move when
// others are added, so the handle holds until that key is erased.
LSTATUS WINAPI Open(HKEY root, LPCSTR path, DWORD, REGSAM access, PHKEY key) {
    EXPECT_EQ(root, HKEY_LOCAL_MACHINE);
    reg->access.push_back(access);
    const auto it = reg->keys.find(path);
    if (reg->failAt == "open" || it == reg->keys.end()) return ERROR_FILE_NOT_FOUND;
    ++reg->opened;
    *key = reinterpret_cast<HKEY>(&it->second);
    return ERROR_SUCCESS;
}
// Follows the system's two-step use: without a buffer it tells type and size, with one it copies
// the bytes, or returns ERROR_MORE_DATA and the size needed.
LSTATUS WINAPI Query(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
    EXPECT_EQ(reserved, nullptr);
    const Key& values = *reinterpret_cast<Key*>(key);
    const auto it = values.find(name);
    if (it == values.end()) return ERROR_FILE_NOT_FOUND;
    if (!data) {
        if (reg->failAt == "size") return ERROR_ACCESS_DENIED;
        *type = it->second.type;
        *size = static_cast<DWORD>(it->second.bytes.size());
        return ERROR_SUCCESS;
    }
    ++reg->dataQueries;
    if (reg->failAt == "data") return ERROR_ACCESS_DENIED;
    // Acts as if the value grew between the two steps: "COM2:" is 6 bytes with its null, so a
    // buffer of that size meets a value of 10 and is refused.
    const DWORD have = static_cast<DWORD>(it->second.bytes.size()) + (reg->failAt == "grows" ? 4 : 0);
    if (*size < have) {
        *size = have;
        return ERROR_MORE_DATA;
    }
    std::copy(it->second.bytes.begin(), it->second.bytes.end(), data);
    *type = it->second.type;
    *size = have;
    return ERROR_SUCCESS;
}
LSTATUS WINAPI CloseKey(HKEY) {
    ++reg->closed;
    return ERROR_SUCCESS;
}

Value Text(const std::string& s, DWORD type = REG_SZ) {
    Value v{type, std::vector<uint8_t>(s.begin(), s.end())};
    v.bytes.push_back(0);
    return v;
}
// The bytes run lowest first whatever type is given, so a value marked big-endian still holds 9100
// as 8C 23 00 00.
Value Number(uint32_t n, DWORD type = REG_DWORD) {
    return {type, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}};
}

class RegistryTest : public ::testing::Test {
  protected:
    // The list gives the replaced calls in the order of RegistryCalls: open, query, close.
    RegistryTest() : swap_(win32::Registry(), {Open, Query, CloseKey}) { reg = &fake; }
    ~RegistryTest() override { reg = nullptr; }

    // The printer's Port value, colon included, is the name under which the ports key holds that
    // port's settings.
    void InstallSerialPrinter() {
        fake.keys[std::string(kPrintersKey) + "Receipt"]["Port"] = Text("COM2:");
        fake.keys[kPortsKey]["COM2:"] = Text("19200,e,7,2");
    }

    FakeRegistry fake;
    SwapCalls<win32::RegistryCalls> swap_;
};

TEST_F(RegistryTest, ReadsAValueInTwoSteps) {
    InstallSerialPrinter();
    win32::SystemRegistryReader registry;
    const auto v = registry.QueryValue(std::string(kPrintersKey) + "Receipt", "Port");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, static_cast<uint32_t>(REG_SZ));
    EXPECT_EQ(RegistryString(*v), "COM2:");
    // One open with read access is all it takes, so the reader must not ask for rights that an
    // ordinary user lacks.
    EXPECT_EQ(fake.access, std::vector<REGSAM>{KEY_READ});
    EXPECT_EQ(fake.opened, 1);
    EXPECT_EQ(fake.closed, 1);
}

TEST_F(RegistryTest, EveryFailureIsSilentAndClosesTheKey) {
    for (const char* step : {"open", "size", "data", "grows"}) {
        SCOPED_TRACE(step);
        fake = FakeRegistry{};
        InstallSerialPrinter();
        fake.failAt = step;
        win32::SystemRegistryReader registry;
        EXPECT_FALSE(registry.QueryValue(std::string(kPrintersKey) + "Receipt", "Port"));
        EXPECT_EQ(fake.closed, fake.opened);
        // The preselection goes on with what it has: nothing was read, nothing changed.
        const LinkSettings s = SystemPrinterFromRegistry(registry, "Receipt");
        EXPECT_EQ(s, LinkSettings{NetworkLink{}}); // no host, no TCP port
        EXPECT_EQ(fake.closed, fake.opened);
    }
}

TEST_F(RegistryTest, APrinterOnAComPortPreselectsItsPortAndSettings) {
    InstallSerialPrinter();
    win32::SystemRegistryReader registry;
    LinkSettings s = SystemPrinterFromRegistry(registry, "Receipt");
    SerialLink expected; // the port, and its settings over the start-up line
    expected.device = "COM2";
    expected.line.baudRate = 19200;
    expected.line.dataBits = 7;
    expected.line.parity = Parity::Even;
    expected.line.stopBits = StopBits::Two;
    EXPECT_TRUE(s == LinkSettings{expected});
    // The settings text missing: the port is still taken, the settings stay as they started.
    fake.keys[kPortsKey].clear();
    s = SystemPrinterFromRegistry(registry, "Receipt");
    ASSERT_TRUE(s.as<SerialLink>());
    EXPECT_EQ(s.as<SerialLink>()->device, "COM2");
    EXPECT_EQ(s.as<SerialLink>()->line.parity, Parity::None);
    EXPECT_EQ(fake.closed, fake.opened);
}

TEST_F(RegistryTest, ValuesOfTheWrongTypeAreNotRead) {
    fake.keys[std::string(kPrintersKey) + "Net"]["Port"] = Text("IP_10.0.0.7");
    fake.keys[std::string(kTcpPortsKey) + "IP_10.0.0.7"]["PortNumber"] = Text("9100"); // text, not a number
    win32::SystemRegistryReader registry;
    LinkSettings s = SystemPrinterFromRegistry(registry, "Net");
    EXPECT_EQ(s, (LinkSettings{NetworkLink{Ipv4Address{0x0A000007}, 0}})); // the TCP port not read
    fake.keys[std::string(kTcpPortsKey) + "IP_10.0.0.7"]["PortNumber"] = Number(9100, REG_DWORD_BIG_ENDIAN);
    s = SystemPrinterFromRegistry(registry, "Net");
    EXPECT_EQ(s.as<NetworkLink>()->tcpPort, 9100u); // both number types are read little-endian
}

// Wine's registry, written and read through the system's calls.
class RealRegistryTest : public ::testing::Test {
  protected:
    static constexpr char kKey[] = "SOFTWARE\\Tarnwell test";
    void SetUp() override {
        HKEY key;
        // An ASSERT here ends the setup and keeps the test body from running, for instance when
        // the account may not write to this part of the registry.
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        const char expand[] = "%SystemRoot%\\x";
        // sizeof counts the closing null, which belongs to the stored string.
        RegSetValueExA(key, "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand);
        // Read lowest byte first this is 0x238C = 9100; read in the order its type claims it would
        // be 0x8C230000.
        const BYTE big[] = {0x8c, 0x23, 0, 0};
        RegSetValueExA(key, "Big", 0, REG_DWORD_BIG_ENDIAN, big, sizeof big);
        const BYTE binary[] = {'C', 'O', 'M', '1'};
        RegSetValueExA(key, "Binary", 0, REG_BINARY, binary, sizeof binary);
        RegCloseKey(key);
    }
    // Deletes the key with its values, so the next test starts from nothing. RegDeleteKeyA refuses
    // a key that has subkeys, so the tests must not create any below it.
    void TearDown() override { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey); }
};

TEST_F(RealRegistryTest, TypesAreTakenAsStoredWithoutExpansion) {
    win32::SystemRegistryReader registry;
    const auto expand = registry.QueryValue(kKey, "Expand");
    ASSERT_TRUE(expand);
    // The variable stays as text: the reader passes on what is stored, and a caller that wants the
    // folder has to expand it.
    EXPECT_EQ(RegistryString(*expand), "%SystemRoot%\\x");
    const auto big = registry.QueryValue(kKey, "Big");
    ASSERT_TRUE(big);
    EXPECT_EQ(RegistryDword(*big), 9100);
    const auto binary = registry.QueryValue(kKey, "Binary");
    ASSERT_TRUE(binary);
    // The reader does return the value; RegistryString turns it down for its binary type, although
    // its bytes spell a port name.
    EXPECT_FALSE(RegistryString(*binary));
    EXPECT_FALSE(registry.QueryValue(kKey, "Missing"));
    // A missing key and a missing value look the same to the caller: no value, and no error to
    // handle.
    EXPECT_FALSE(registry.QueryValue("SOFTWARE\\No such key here", "Port"));
}

} // namespace
} // namespace tarnwell
