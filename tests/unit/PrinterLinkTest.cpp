#include "link/DeviceUri.h"
#include "link/PortNames.h"
#include "link/PrinterLink.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

TEST(ClassifyPortName, FollowsTheOrderOfTheRules) {
    struct Case {
        const char* name;
        uint32_t tcpPort;
        std::optional<InterfaceType> expected;
    };
    const std::vector<Case> cases{
        {"COM3", 0, InterfaceType::Serial},
        {"\\\\.\\COM12", 0, InterfaceType::Serial},
        {"com3", 0, std::nullopt},
        {"com3", 9100, InterfaceType::Ethernet},
        {"LPT2", 0, InterfaceType::Parallel},
        {"K510:/dev/usb/lp0", 0, InterfaceType::Usb},
        {"K512:/dev/usb/lp1", 0, InterfaceType::Usb},
        {"xxK512yy", 0, InterfaceType::Usb},
        {"COM1 K512", 0, InterfaceType::Serial},
        {"192.168.0.20", 9100, InterfaceType::Ethernet},
        {"192.168.0.20", 0, std::nullopt},
        {"USBPORT:\\\\?\\usb#vid", 0, std::nullopt},
        {"/dev/ttyUSB0", 0, InterfaceType::Serial},
        {"/dev/ttyACM1", 0, InterfaceType::Serial},
        {"/dev/ttyS4", 0, InterfaceType::Serial},
        {"/dev/lp0", 0, InterfaceType::Parallel},
        {"", 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyPortName(c.name, c.tcpPort), c.expected) << c.name;
}

// Records what the link asks of its transport.
struct Probe final : Transport {
    explicit Probe(std::vector<std::string>& log) : log(log) {}
    ~Probe() override { log.push_back("destroyed"); }
    int Configure(const LinkSettings& s) override {
        log.push_back("configure " + s.portName);
        return s.portName.empty() ? 0 : 1;
    }
    int Open() override {
        log.push_back("open");
        return 1;
    }
    void Close() override { log.push_back("close"); }
    uint32_t Write(const uint8_t*, uint32_t count) override { return count; }
    int32_t Read(uint8_t*, uint32_t) override { return 5; }
    std::vector<std::string>& log;
};

struct LinkFixture {
    std::vector<std::string> log;
    std::vector<InterfaceType> made;
    PrinterLink link{LinkContext{}, [this](InterfaceType t, const LinkContext&) {
                         made.push_back(t);
                         return std::make_unique<Probe>(log);
                     }};
};

TEST(PrinterLink, UsbStripsTheModelTagBeforeTheTransportSeesThePath) {
    LinkFixture f;
    LinkSettings s;
    s.portName = "K512:/dev/usb/lp0";
    EXPECT_EQ(f.link.Configure(s), 1);
    EXPECT_EQ(f.link.interfaceType(), InterfaceType::Usb);
    s.portName = "abK510:/dev/usb/lp3"; // the first five characters go, whatever they are
    EXPECT_EQ(f.link.Configure(s), 1);
    s.portName = "K510:";
    EXPECT_EQ(f.link.Configure(s), 0);
    EXPECT_EQ(f.log, (std::vector<std::string>{"configure /dev/usb/lp0", "destroyed", "configure 0:/dev/usb/lp3",
                                               "destroyed", "configure "}));
}

TEST(PrinterLink, ConfigureTwiceKeepsOnlyTheSecondTransportWithoutClosingTheFirst) {
    LinkFixture f;
    LinkSettings s;
    s.portName = "COM1";
    f.link.Configure(s);
    s.portName = "LPT1";
    f.link.Configure(s);
    EXPECT_EQ(f.made, (std::vector<InterfaceType>{InterfaceType::Serial, InterfaceType::Parallel}));
    EXPECT_EQ(f.log, (std::vector<std::string>{"configure COM1", "destroyed", "configure LPT1"}));
}

TEST(PrinterLink, NoMatchLeavesNoTransportAndEveryCallReturnsZero) {
    LinkFixture f;
    LinkSettings s;
    s.portName = "192.168.0.20";
    s.tcpPort = 0;
    EXPECT_EQ(f.link.Configure(s), 0);
    EXPECT_FALSE(f.link.HasTransport());
    uint8_t b[4] = {1, 2, 3, 4};
    EXPECT_EQ(f.link.Open(), 0);
    EXPECT_EQ(f.link.Write(b, 4), 0u);
    EXPECT_EQ(f.link.Read(b, 4), 0);
    f.link.Close(); // does nothing
    EXPECT_TRUE(f.made.empty());
}

TEST(PrinterLink, CloseClosesThenDestroysTheTransport) {
    LinkFixture f;
    LinkSettings s;
    s.portName = "COM2";
    f.link.Configure(s);
    EXPECT_EQ(f.link.Open(), 1);
    uint8_t b[4]{};
    EXPECT_EQ(f.link.Write(b, 4), 4u);
    EXPECT_EQ(f.link.Read(b, 4), 5);
    f.link.Close();
    EXPECT_FALSE(f.link.HasTransport());
    EXPECT_EQ(f.log, (std::vector<std::string>{"configure COM2", "open", "close", "destroyed"}));
}

TEST(IsLegacyPlatform, JudgesTheVersionWord) {
    EXPECT_FALSE(IsLegacyPlatform());
    EXPECT_FALSE(IsLegacyPlatform(0x0A280105));  // NT family with a build number
    EXPECT_TRUE(IsLegacyPlatform(0x00000004));   // top bit clear, no upper bits
    EXPECT_TRUE(IsLegacyPlatform(0xC0000A04));   // top bit set, major version 4
    EXPECT_TRUE(IsLegacyPlatform(0x80000003));   // top bit set, major 3, bits 16-30 zero
    EXPECT_FALSE(IsLegacyPlatform(0x80010003));  // top bit set, major 3, bits 16-30 not zero
}

TEST(PortNames, TheListAndTheDevicesTheyStandFor) {
    const auto& serial = SerialPortNames();
    ASSERT_EQ(serial.size(), 14u);
    EXPECT_EQ(serial.front(), "COM1");
    EXPECT_EQ(serial[8], "COM9");
    EXPECT_EQ(serial[9], "\\\\.\\COM10");
    EXPECT_EQ(serial.back(), "\\\\.\\COM14");
    EXPECT_EQ(ParallelPortNames(), (std::vector<std::string>{"LPT1", "LPT2", "LPT3"}));

    EXPECT_EQ(DevicePathForPort("COM1"), "/dev/ttyS0");
    EXPECT_EQ(DevicePathForPort("\\\\.\\COM14"), "/dev/ttyS13");
    EXPECT_EQ(DevicePathForPort("LPT3"), "/dev/lp2");
    EXPECT_EQ(DevicePathForPort("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(DevicePathForPort("COM0"), "");
    EXPECT_EQ(DevicePathForPort("COM1x"), "");
}

// The kind a device URI names is the kind of link, whatever its path or host looks like.
TEST(PrinterLink, ADeviceUriMakesTheLinkItNames) {
    struct Case {
        const char* uri;
        InterfaceType made;
        const char* path; // what the transport is given
    };
    const std::vector<Case> cases{
        {"socket://COM1:9100", InterfaceType::Ethernet, "COM1"},
        {"socket://K512-front:9100", InterfaceType::Ethernet, "K512-front"},
        {"socket://K510.invalid:9100", InterfaceType::Ethernet, "K510.invalid"},
        {"socket://[::1]:9100", InterfaceType::Ethernet, "::1"},
        {"serial:/dev/ttyAMA0", InterfaceType::Serial, "/dev/ttyAMA0"},
        {"serial:/dev/serial/by-id/usb-X-if00-port0", InterfaceType::Serial,
         "/dev/serial/by-id/usb-X-if00-port0"},
        {"serial:/dev/ttyXRUSB0", InterfaceType::Serial, "/dev/ttyXRUSB0"},
        {"serial:COM2", InterfaceType::Serial, "COM2"},
        {"usb:K512:/dev/usb/lp0", InterfaceType::Usb, "/dev/usb/lp0"},
        {"usb:/dev/usb/lp1", InterfaceType::Usb, "/dev/usb/lp1"},
        {"parallel:/dev/lp0", InterfaceType::Parallel, "/dev/lp0"},
        {"usb:K512:1-4", InterfaceType::Usb, "1-4"},
        {"usb:K512:1-4?serial=0001", InterfaceType::Usb, "1-4?serial=0001"},
    };
    for (const Case& c : cases) {
        LinkFixture f;
        const auto uri = ParseDeviceUri(c.uri);
        ASSERT_TRUE(uri) << c.uri;
        EXPECT_EQ(f.link.Configure(SettingsFromUri(*uri)), 1) << c.uri;
        ASSERT_EQ(f.made.size(), 1u) << c.uri;
        EXPECT_EQ(f.made[0], c.made) << c.uri;
        EXPECT_EQ(f.link.interfaceType(), c.made) << c.uri;
        EXPECT_EQ(f.log, std::vector<std::string>{std::string("configure ") + c.path}) << c.uri;
        // A print queue may use a serial or parallel port, or a USB printer it names by serial number.
        const bool shared = c.made == InterfaceType::Serial || c.made == InterfaceType::Parallel ||
                            std::string_view(c.uri) == "usb:K512:1-4?serial=0001";
        EXPECT_EQ(HoldsSystemQueues(SettingsFromUri(*uri)), shared) << c.uri;
    }
}

} // namespace
} // namespace tarnwell
