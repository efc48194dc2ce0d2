#include "link/PrinterLink.h"
#include "link/DeviceUri.h"
#include "link/HostAddress.h"
#include "link/PortNames.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

// Where a link goes, as its transport takes it: a device or node path, a USB device name, a host.
std::string Where(const LinkSettings& s) {
    if (const UsbLink* usb = s.as<UsbLink>()) {
        if (const auto* node = std::get_if<UsbNode>(&usb->device)) return node->path;
        return UsbDeviceNameText(std::get<UsbDeviceName>(usb->device));
    }
    if (const NetworkLink* net = s.as<NetworkLink>()) return HostText(net->host);
    return LinkTargetText(s);
}

// Records what the link asks of its transport.
struct Probe final : Transport {
    explicit Probe(std::vector<std::string>& log) : log(log) {}
    ~Probe() override { log.push_back("destroyed"); }
    int Configure(const LinkSettings& s) override {
        log.push_back("configure " + Where(s));
        return Where(s).empty() ? 0 : 1;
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

// Member order matters: link is declared last and so destroyed first, while log is still alive for
// the probe's final entry. The factory captures this, so a fixture has to stay where it was built.
struct LinkFixture {
    std::vector<std::string> log;
    std::vector<InterfaceType> made;
    PrinterLink link{LinkContext{}, [this](InterfaceType t, const LinkContext&) {
                         made.push_back(t);
                         return std::make_unique<Probe>(log);
                     }};
};

// The transport is given the printer's node as it is: the model tag is the Port list's, not a part
// of the path.
TEST(PrinterLink, UsbStripsTheModelTagBeforeTheTransportSeesThePath) {
    LinkFixture f;
    EXPECT_EQ(f.link.Configure(UsbLink{&kUsbModels[1], UsbNode{"/dev/usb/lp0"}}), 1);
    EXPECT_EQ(f.link.interfaceType(), InterfaceType::Usb);
    EXPECT_EQ(f.link.Configure(UsbLink{&kUsbModels[0], UsbNode{"/dev/usb/lp3"}}), 1);
    EXPECT_EQ(f.link.Configure(UsbLink{nullptr, UsbNode{"/dev/usb/lp2"}}), 1); // no model: the path as it is
    EXPECT_EQ(f.link.Configure(UsbLink{&kUsbModels[0], UsbNode{}}), 0);
    EXPECT_EQ(f.log,
              (std::vector<std::string>{"configure /dev/usb/lp0", "destroyed", "configure /dev/usb/lp3",
                                        "destroyed", "configure /dev/usb/lp2", "destroyed", "configure "}));
}

// The link makes the transport of the kind the settings name, whatever the port is called; settings
// without a kind name no link, however much the name looks like a port.
TEST(PrinterLink, TheKindIsTheSettingsOwnAndNeverGuessedFromTheName) {
    struct Case {
        std::optional<InterfaceType> kind;
        const char* name;
        uint32_t tcpPort;
    };
    auto linkOf = [](const Case& c) -> LinkSettings {
        if (!c.kind) return {};
        switch (*c.kind) {
        case InterfaceType::Serial:
            return SerialLink{c.name, {}};
        case InterfaceType::Parallel:
            return ParallelLink{c.name};
        case InterfaceType::Usb:
            return UsbLink{nullptr, UsbNode{c.name}};
        case InterfaceType::Ethernet:
            return NetworkLink{std::string(c.name), c.tcpPort};
        }
        return {};
    };
    for (const Case c :
         {Case{InterfaceType::Serial, "LPT1", 0}, Case{InterfaceType::Parallel, "COM1", 0},
          Case{InterfaceType::Ethernet, "K512-front", 9100}, Case{InterfaceType::Serial, "xxK512yy", 0},
          Case{std::nullopt, "COM3", 0}, Case{std::nullopt, "K512:/dev/usb/lp0", 0},
          Case{std::nullopt, "192.168.0.20", 9100}, Case{std::nullopt, "/dev/ttyS4", 0}}) {
        LinkFixture f;
        const LinkSettings s = linkOf(c);
        EXPECT_EQ(f.link.Configure(s), c.kind ? 1 : 0) << c.name;
        EXPECT_EQ(f.link.HasTransport(), c.kind.has_value()) << c.name;
        if (c.kind) {
            EXPECT_EQ(f.made, std::vector<InterfaceType>{*c.kind}) << c.name;
            EXPECT_EQ(f.log, std::vector<std::string>{std::string("configure ") + c.name});
        } else {
            EXPECT_TRUE(f.made.empty()) << c.name;
        }
    }
}

TEST(PrinterLink, ConfigureTwiceKeepsOnlyTheSecondTransportWithoutClosingTheFirst) {
    LinkFixture f;
    f.link.Configure(SerialLink{"COM1", {}});
    f.link.Configure(ParallelLink{"LPT1"});
    EXPECT_EQ(f.made, (std::vector<InterfaceType>{InterfaceType::Serial, InterfaceType::Parallel}));
    EXPECT_EQ(f.log, (std::vector<std::string>{"configure COM1", "destroyed", "configure LPT1"}));
}

TEST(PrinterLink, NoMatchLeavesNoTransportAndEveryCallReturnsZero) {
    LinkFixture f;
    const LinkSettings s; // no kind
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
    f.link.Configure(SerialLink{"COM2", {}});
    EXPECT_EQ(f.link.Open(), 1);
    uint8_t b[4]{};
    EXPECT_EQ(f.link.Write(b, 4), 4u);
    EXPECT_EQ(f.link.Read(b, 4), 5);
    f.link.Close();
    EXPECT_FALSE(f.link.HasTransport());
    EXPECT_EQ(f.log, (std::vector<std::string>{"configure COM2", "open", "close", "destroyed"}));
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
        {"serial:COM2", InterfaceType::Serial, "/dev/ttyS1"},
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
        EXPECT_EQ(f.link.Configure(uri->link), 1) << c.uri;
        ASSERT_EQ(f.made.size(), 1u) << c.uri;
        EXPECT_EQ(f.made[0], c.made) << c.uri;
        EXPECT_EQ(f.link.interfaceType(), c.made) << c.uri;
        EXPECT_EQ(f.log, std::vector<std::string>{std::string("configure ") + c.path}) << c.uri;
        // A print queue may use a serial or parallel port, or a USB printer it names by serial number.
        const bool shared = c.made == InterfaceType::Serial || c.made == InterfaceType::Parallel ||
                            std::string_view(c.uri) == "usb:K512:1-4?serial=0001";
        EXPECT_EQ(HoldsSystemQueues(uri->link), shared) << c.uri;
    }
}

} // namespace
} // namespace tarnwell
