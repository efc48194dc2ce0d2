// The system printer queues against a private scheduler of the tests' own.

#include "CupsFixture.h"

#include "link/DeviceUri.h"
#include "link/HostAddress.h"
#include "session/ConnectionForm.h"
#include "system/CupsPrinters.h"
#include "system/LaunchLink.h"
#include "system/PortTakeover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cups/cups.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tarnwell::testing {
namespace {

namespace fs = std::filesystem;

// A link as a device URI describes it.
LinkSettings Uri(const std::string& text) {
    const auto uri = ParseDeviceUri(text);
    EXPECT_TRUE(uri) << text;
    return uri ? uri->link : LinkSettings{};
}

// Where a link goes, as its transport takes it: a device, a USB printer as the Port list shows it
// (a printer named by model and serial number alone as "K512:?serial=0001"), a host.
std::string Where(const LinkSettings& link) {
    if (const UsbLink* usb = link.as<UsbLink>()) return UsbPortText(*usb);
    if (const NetworkLink* net = link.as<NetworkLink>()) return HostText(net->host);
    return LinkTargetText(link);
}
PrivateScheduler* scheduler = nullptr;

class SchedulerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        const std::string root = fs::absolute(TEST_WORK_DIR).string() + "/cups";
        scheduler = new PrivateScheduler(root, STUB_BACKEND);
        std::string error;
        ASSERT_TRUE(scheduler->Start(error)) << error;
        ::setenv("CUPS_SERVER", scheduler->socketPath().c_str(), 1);
        ::setenv("XDG_STATE_HOME", (fs::absolute(TEST_WORK_DIR).string() + "/state").c_str(), 1);
        const std::vector<std::pair<const char*, std::string>> queues{
            {"serial-com2", "serial:/dev/ttyS1?baud=19200+bits=7+parity=even+stop=2"},
            {"serial-xon", "serial:/dev/ttyS0?baud=9600+bits=8+parity=none+stop=1+flow=soft"},
            {"serial-com11", "serial:/dev/ttyS10?baud=9600"},
            {"parallel-lpt1", "parallel:/dev/lp0"},
            {"parallel-lpt2", "parallel:/dev/lp1"},
            {"usb-k512", "usb://KESTRAN/QTX-K512?serial=0001"},
            {"usb-k512-other", "usb://KESTRAN/QTX-K512?serial=0002"},
            {"usb-k510", "usb://KESTRAN/QTX-K510"},
            {"network", "socket://192.168.1.50:9100"},
            {"to-file", "file:" + root + "/sink/to-file"}, // a file of the test's own
        };
        for (const auto& [name, uri] : queues)
            ASSERT_TRUE(scheduler->AddQueue(name, uri)) << name;
        ASSERT_TRUE(scheduler->AddQueue("serial-stopped", "serial:/dev/ttyS1?baud=9600", true));
    }
    void TearDown() override { delete scheduler; }
};

TEST(SystemPrinters, DeviceUriOfAQueueAndOfNone) {
    CupsPrinters printers;
    EXPECT_EQ(printers.DeviceUriOf("parallel-lpt1"), std::optional<std::string>("parallel:/dev/lp0"));
    EXPECT_EQ(printers.DeviceUriOf("network"), std::optional<std::string>("socket://192.168.1.50:9100"));
    EXPECT_EQ(printers.DeviceUriOf("no-such-queue"), std::nullopt);
    // A scheduler that does not answer: nothing, at once.
    cupsSetServer((fs::absolute(TEST_WORK_DIR).string() + "/nothing-here.sock").c_str());
    // The path names no socket, so the connection should fail without waiting; five seconds is a
    // loose limit that tells this from running into a network timeout.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(printers.DeviceUriOf("parallel-lpt1"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Later tests in this process use the same CUPS client library and would otherwise go on
    // asking the socket that does not exist.
    cupsSetServer(scheduler->socketPath().c_str());
}

TEST(SystemPrinters, LaunchForAQueuePreselectsItsLink) {
    struct Case {
        const char* queue;
        InterfaceType kind;
        std::string port;
        uint32_t baud;
        int dataBits, parity, stopBits, flow;
        uint32_t tcpPort;
    };
    // Settings start as the window has them at start-up (9600, 8 bits, no parity, one stop bit, hardware).
    const std::vector<Case> cases{
        {"serial-com2", InterfaceType::Serial, "/dev/ttyS1", 19200, 7, 2, 2, 0, 0},
        {"serial-xon", InterfaceType::Serial, "/dev/ttyS0", 9600, 8, 0, 0, 1, 0},
        {"parallel-lpt1", InterfaceType::Parallel, "/dev/lp0", 9600, 8, 0, 0, 0, 0},
        {"usb-k512", InterfaceType::Usb, "K512:?serial=0001", 9600, 8, 0, 0, 0, 0},
        {"usb-k510", InterfaceType::Usb, "K510:", 9600, 8, 0, 0, 0, 0},
        {"network", InterfaceType::Ethernet, "192.168.1.50", 9600, 8, 0, 0, 0, 9100},
        {"to-file", InterfaceType::Ethernet, "", 9600, 8, 0, 0, 0, 0}, // no address and no TCP port
    };
    CupsPrinters printers;
    for (const auto& c : cases) {
        std::string problem;
        const LinkSettings s = LinkForLaunch(
            c.queue, [&](const std::string& q) { return printers.DeviceUriOf(q); }, &problem);
        EXPECT_EQ(problem, "") << c.queue;
        EXPECT_EQ(s.kind(), c.kind) << c.queue;
        EXPECT_EQ(Where(s), c.port) << c.queue;
        const LineSettings line = s.as<SerialLink>() ? s.as<SerialLink>()->line : LineSettings{};
        EXPECT_EQ(line.baudRate, c.baud) << c.queue;
        EXPECT_EQ(line.dataBits, c.dataBits) << c.queue;
        EXPECT_EQ(static_cast<int>(line.parity), c.parity) << c.queue;
        EXPECT_EQ(static_cast<int>(line.stopBits), c.stopBits) << c.queue;
        EXPECT_EQ(static_cast<int>(line.flowControl), c.flow) << c.queue;
        EXPECT_EQ(s.as<NetworkLink>() ? s.as<NetworkLink>()->tcpPort : 0u, c.tcpPort) << c.queue;
    }
}

// Launched for a queue of the print system's own USB form, the window selects the attached printer
// with the queue's serial number, or the only one of the queue's model when it gives none.
TEST(SystemPrinters, LaunchForAUsbQueueSelectsItsPrinter) {
    struct Case {
        const char* queue;
        std::vector<std::string> entries; // the Port list as the search found the printers
        int selected;
    };
    const std::vector<Case> cases{
        {"usb-k512", {"K512:/dev/usb/lp0", "K512:1-5?serial=0002", "K512:1-6?serial=0001"}, 2},
        {"usb-k512-other", {"K512:/dev/usb/lp0", "K512:1-5?serial=0002", "K512:1-6?serial=0001"}, 1},
        {"usb-k512", {"K512:1-5?serial=0002"}, 0}, // not attached: the first entry, as for any USB launch
        {"usb-k510", {"K512:1-5?serial=0002", "K510:1-7"}, 1},
        {"usb-k510", {"K510:/dev/usb/lp0", "K512:1-5?serial=0002", "K510:1-7"}, 0}, // two: none is chosen
    };
    CupsPrinters printers;
    for (const auto& c : cases) {
        const ConnectionFields f = FieldsForLink(
            LinkForLaunch(c.queue, [&](const std::string& q) { return printers.DeviceUriOf(q); }));
        std::vector<UsbLink> found;
        for (const std::string& entry : c.entries)
            found.push_back(*Uri("usb:" + entry).as<UsbLink>());
        const Preselection p = PreselectionFor(f, UsbPortEntries(found));
        EXPECT_EQ(p.port, std::optional<int>(c.selected)) << c.queue << " among " << c.entries.size();
    }
}

// Holding a USB printer named with its serial number holds exactly the queue of that printer.
TEST(PortTakeover, HoldsTheQueueOfTheUsbPrinterWithThatSerialNumber) {
    CupsPrinters printers;
    const std::string dir = fs::absolute(TEST_WORK_DIR).string() + "/records-usb";
    {
        PortTakeover takeover(printers, dir);
        EXPECT_EQ(takeover.TakeOver(Uri("usb:K512:1-6?serial=0001")), std::vector<std::string>{"usb-k512"});
        EXPECT_EQ(scheduler->StateOf("usb-k512"), IPP_PSTATE_STOPPED);
        EXPECT_EQ(scheduler->StateOf("usb-k512-other"), IPP_PSTATE_IDLE);
        EXPECT_EQ(scheduler->StateOf("usb-k510"), IPP_PSTATE_IDLE);
        EXPECT_TRUE(takeover.TakeOver(Uri("usb:K510:1-6?serial=0001")).empty()); // another model
    }
    EXPECT_EQ(scheduler->StateOf("usb-k512"), IPP_PSTATE_IDLE);
}

TEST(PortTakeover, HoldsEveryQueueOnThePortAndGivesEachBackExactly) {
    CupsPrinters printers;
    const std::string dir = fs::absolute(TEST_WORK_DIR).string() + "/records-direct";
    {
        PortTakeover takeover(printers, dir);
        const LinkSettings com2 = Uri("serial:COM2");
        EXPECT_TRUE(QueueUsesDevice("serial:COM2?baud=9600", com2));
        EXPECT_TRUE(QueueUsesDevice("serial:/dev/ttyS1?baud=9600", com2));
        EXPECT_FALSE(QueueUsesDevice("serial:/dev/ttyS10", com2));
        EXPECT_FALSE(QueueUsesDevice("socket:///dev/ttyS1", com2));
        EXPECT_EQ(takeover.TakeOver(com2), (std::vector<std::string>{"serial-com2", "serial-stopped"}));
        EXPECT_EQ(takeover.saved(), (std::map<std::string, std::string>{{"serial-com2", "running"},
                                                                        {"serial-stopped", "stopped"}}));
        EXPECT_EQ(scheduler->StateOf("serial-com2"), IPP_PSTATE_STOPPED);
        EXPECT_EQ(scheduler->StateOf("serial-com11"), IPP_PSTATE_IDLE); // /dev/ttyS10 is another port
        EXPECT_EQ(scheduler->StateOf("serial-xon"), IPP_PSTATE_IDLE);
        EXPECT_TRUE(fs::exists(takeover.recordPath()));
        EXPECT_TRUE(takeover.TakeOver(com2).empty()); // held already: kept as first saved
        EXPECT_EQ(takeover.saved().at("serial-com2"), "running");
        takeover.TakeOver(Uri("parallel:LPT1"));
        EXPECT_EQ(scheduler->StateOf("parallel-lpt1"), IPP_PSTATE_STOPPED);
        EXPECT_EQ(scheduler->StateOf("parallel-lpt2"), IPP_PSTATE_IDLE);
        takeover.RestoreAll();
        EXPECT_FALSE(fs::exists(takeover.recordPath()));
    }
    EXPECT_EQ(scheduler->StateOf("serial-com2"), IPP_PSTATE_IDLE);
    EXPECT_EQ(scheduler->StateOf("serial-com11"), IPP_PSTATE_IDLE);
    EXPECT_EQ(scheduler->StateOf("parallel-lpt1"), IPP_PSTATE_IDLE);
    EXPECT_EQ(scheduler->StateOf("serial-stopped"), IPP_PSTATE_STOPPED);
}

// Starts the helper holding a port's queues, in the tests' folder; returns once it holds them.
std::unique_ptr<testsupport::Process> StartHolder(const char* uri = "serial:/dev/ttyS0",
                                                  const char* held = "held 1") {
    auto holder = std::make_unique<testsupport::Process>(std::vector<std::string>{TAKEOVER_HELPER, uri},
                                                         fs::absolute(TEST_WORK_DIR));
    EXPECT_EQ(holder->FirstLine(std::chrono::seconds(20)), held) << holder->Err();
    return holder;
}

TEST(PortTakeover, AProgramEndedBySigtermGivesTheQueuesBack) {
    const auto holder = StartHolder();
    EXPECT_EQ(scheduler->StateOf("serial-xon"), IPP_PSTATE_STOPPED);
    holder->Signal(SIGTERM);
    // It ends itself, after giving the queues back, with the status of a program ended by SIGTERM.
    EXPECT_EQ(holder->Wait(), 128 + SIGTERM);
    EXPECT_FALSE(holder->signalled());
    EXPECT_EQ(scheduler->StateOf("serial-xon"), IPP_PSTATE_IDLE);
}

TEST(PortTakeover, AProgramKilledOutrightHasItsQueuesGivenBackAtTheNextStart) {
    const auto holder = StartHolder();
    holder->Signal(SIGKILL);
    holder->Wait();
    EXPECT_EQ(scheduler->StateOf("serial-xon"), IPP_PSTATE_STOPPED);
    // The next start of the command-line tool gives it back and says so in one line. Nothing
    // listens on port 1, so the check itself fails.
    const testsupport::Ran r = testsupport::Run({TARNWELL_CLI, "--device", "socket://127.0.0.1:1", "check"},
                                                fs::absolute(TEST_WORK_DIR));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "Information: printer queues held by an earlier run were given back: serial-xon.");
    EXPECT_EQ(scheduler->StateOf("serial-xon"), IPP_PSTATE_IDLE);
    CupsPrinters printers;
    EXPECT_TRUE(PortTakeover::RecoverLeftovers(printers, PortTakeover::DefaultRecordDir()).empty());
}

// A queue that was stopped before the killed program held it stays stopped, and the next start
// names only the queues it started again.
TEST(PortTakeover, TheNextStartNamesOnlyTheQueuesItStartedAgain) {
    const auto holder = StartHolder("serial:/dev/ttyS1", "held 2");
    holder->Signal(SIGKILL);
    holder->Wait();
    EXPECT_EQ(scheduler->StateOf("serial-com2"), IPP_PSTATE_STOPPED);
    CupsPrinters printers;
    EXPECT_EQ(PortTakeover::RecoverLeftovers(printers, PortTakeover::DefaultRecordDir()),
              std::vector<std::string>{"serial-com2"});
    EXPECT_EQ(scheduler->StateOf("serial-com2"), IPP_PSTATE_IDLE);
    EXPECT_EQ(scheduler->StateOf("serial-stopped"), IPP_PSTATE_STOPPED);
}

// A profile applied to several printers on serial lines holds the queues of every line, from the
// one thread that starts the printers' conversations, and gives each back when the program ends.
TEST(PortTakeover, AFleetApplyHoldsTheQueuesOfEveryPortAndGivesThemBack) {
    const std::string dir = fs::absolute(TEST_WORK_DIR).string();
    // Lines that do not exist: their conversations fail at once, and no real device is opened.
    const std::string lineA = dir + "/ttyFleetA", lineB = dir + "/ttyFleetB";
    ASSERT_TRUE(scheduler->AddQueue("fleet-a", "serial:" + lineA + "?baud=9600"));
    ASSERT_TRUE(scheduler->AddQueue("fleet-b", "serial:" + lineB + "?baud=19200"));
    { std::ofstream(dir + "/fleet.json") << R"({"settings": {"printSpeed": "220 mm/s"}})"; }
    const testsupport::Ran r =
        testsupport::Run({TARNWELL_CLI, "set", "--profile", dir + "/fleet.json", "--device",
                          "serial:" + lineA, "--device", "serial:" + lineB + "?baud=19200"},
                         dir);
    EXPECT_EQ(r.rc, 1);
    const std::string& said = r.err;
    EXPECT_NE(
        said.find("Information: print queues held off " + lineA + " while this program uses it: fleet-a."),
        std::string::npos)
        << said;
    EXPECT_NE(
        said.find("Information: print queues held off " + lineB + " while this program uses it: fleet-b."),
        std::string::npos)
        << said;
    EXPECT_EQ(scheduler->StateOf("fleet-a"), IPP_PSTATE_IDLE);
    EXPECT_EQ(scheduler->StateOf("fleet-b"), IPP_PSTATE_IDLE);
    CupsPrinters printers;
    EXPECT_TRUE(PortTakeover::RecoverLeftovers(printers, PortTakeover::DefaultRecordDir()).empty());
    EXPECT_NE(r.out.find("0 of 2 printers succeeded; 2 failed."), std::string::npos) << r.out;
}

// A fleet apply told to end while a printer still works gives the queues of every line back.
TEST(PortTakeover, AFleetApplyEndedBySigtermGivesTheQueuesBack) {
    const std::string dir = fs::absolute(TEST_WORK_DIR).string();
    const std::string line = dir + "/ttyFleetC";
    ASSERT_TRUE(scheduler->AddQueue("fleet-c", "serial:" + line));
    // A network printer that never answers a connection keeps the run going for seconds: its
    // listen queue is full and nobody takes from it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    { std::ofstream(dir + "/fleet.json") << R"({"settings": {"printSpeed": "220 mm/s"}})"; }
    std::vector<std::string> args{TARNWELL_CLI, "set",
                                  "--profile",  dir + "/fleet.json",
                                  "--device",   "serial:" + line,
                                  "--device",   "socket://127.0.0.1:" + std::to_string(ntohs(a.sin_port))};
    testsupport::Process cli(args, dir);
    // Held while the printers work.
    for (int i = 0; i < 200 && scheduler->StateOf("fleet-c") != IPP_PSTATE_STOPPED; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(scheduler->StateOf("fleet-c"), IPP_PSTATE_STOPPED);
    cli.Signal(SIGTERM);
    EXPECT_EQ(cli.Wait(), 128 + SIGTERM) << cli.Out() << cli.Err();
    EXPECT_FALSE(cli.signalled());
    EXPECT_EQ(scheduler->StateOf("fleet-c"), IPP_PSTATE_IDLE);
    CupsPrinters printers;
    EXPECT_TRUE(PortTakeover::RecoverLeftovers(printers, PortTakeover::DefaultRecordDir()).empty());
    ::close(filler);
    ::close(listener);
}

} // namespace
} // namespace tarnwell::testing

// The environment has to be registered before RUN_ALL_TESTS, which calls its SetUp ahead of the
// first test. It is created with new because gtest takes ownership and deletes it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tarnwell::testing::SchedulerEnvironment);
    return RUN_ALL_TESTS();
}
