// The real serial, parallel and USB links on emulated device nodes. Runs under umockdev-wrapper.

#include "link/DeviceUri.h"
#include "link/ParallelPort_posix.h"
#include "link/PortNames.h"
#include "link/PrinterLink.h"
#include "link/SerialPort_posix.h"
#include "link/UsbDirect.h"
#include "link/UsbDiscovery.h"
#include "link/UsbPort_posix.h"
#include "protocol/Commands.h"
#include "protocol/Conversations.h"
#include "protocol/StatusConversation.h"
#include "util/Messages.h"
#include "util/Pauser.h"

#include "ChildProcess.h"
#include "PrinterModel.h"
#include "Recorders.h"
#include "Testbed.h"
#include "UsbDeviceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/lp.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tarnwell::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Serves the simulated printer on the test's end of an emulated node.
class Bridge {
  public:
    Bridge(int fd, qtxsim::PrinterModel& model) : fd_(fd), model_(model) {
        thread_ = std::thread([this] {
            uint8_t buf[4096];
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0) {
                    // What the printer sends of its own accord (automatic status back).
                    std::lock_guard lock(mutex_);
                    size_t m;
                    while ((m = model_.TakeOutput(buf, sizeof buf)) > 0)
                        [[maybe_unused]] auto w = ::write(fd_, buf, m);
                    continue;
                }
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n <= 0) continue;
                int late = 0;
                {
                    std::lock_guard lock(mutex_);
                    received_.insert(received_.end(), buf, buf + n);
                    model_.Feed(buf, static_cast<size_t>(n));
                    late = model_.TakeOutputDelayMs();
                }
                // A late reply, as a fault asks for, keeps the printer from answering meanwhile.
                if (late > 0) std::this_thread::sleep_for(std::chrono::milliseconds(late));
                std::lock_guard lock(mutex_);
                size_t m;
                while ((m = model_.TakeOutput(buf, sizeof buf)) > 0)
                    [[maybe_unused]] auto w = ::write(fd_, buf, m);
            }
        });
    }
    ~Bridge() {
        stop_ = true;
        thread_.join();
    }
    // What the printer saw so far, and how often it saw `event`; safe while the bridge runs.
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex_);
        return model_.events();
    }
    // The bytes the printer received so far.
    std::vector<uint8_t> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Changes what the printer's sensors report while the bridge runs.
    void SetConditions(const qtxsim::Conditions& c) {
        std::lock_guard lock(mutex_);
        model_.SetConditions(c);
    }
    long Count(const std::string& event) {
        std::lock_guard lock(mutex_);
        return std::count(model_.events().begin(), model_.events().end(), event);
    }

  private:
    int fd_;
    qtxsim::PrinterModel& model_;
    std::vector<uint8_t> received_;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Messages final : MessageSink {
    void ShowMessage(const Message& m) override { texts.push_back(m.text); }
    std::vector<std::string> texts;
};

// A serial port's link as it is described from its name (9600, 8 bits, no parity, one stop bit).
LinkSettings Serial(const char* port) {
    return SerialLink{SerialDeviceFor(port), {}};
}

// The Port list's texts of the USB printers found.
std::vector<std::string> Texts(const std::vector<UsbLink>& found) {
    std::vector<std::string> texts;
    for (const UsbLink& printer : found)
        texts.push_back(UsbPortText(printer));
    return texts;
}

// A USB printer's link as the URI reader makes it from "usb:K512:" and its node or USB device name.
LinkSettings Usb(const std::string& where) {
    return ParseDeviceUri("usb:K512:" + where)->link;
}

class SerialDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tb.Add(SerialPortText(9)));
        ASSERT_TRUE(tb.FakeStatusIoctls("/dev/ttyS9"));
        end = tb.TestEnd("/dev/ttyS9");
        ASSERT_GE(end, 0);
        tb.modemLines = TIOCM_DSR | TIOCM_CTS;
    }
    Testbed tb;
    int end = -1;
    RecordingPauser pauser;
    LinkContext context{&pauser};
};

TEST_F(SerialDevice, TheLineSettingsAsTheDeviceSeesThem) {
    struct Case {
        int dataBits, parity, stopBits, flow;
        uint32_t baud;
        speed_t speed;
    };
    for (const Case c : {Case{7, 2, 2, 1, 19200, B19200}, Case{8, 0, 0, 0, 9600, B9600},
                         Case{8, 1, 1, 0, 115200, B115200}}) {
        SerialPort port(context);
        LinkSettings s = Serial("\\\\.\\COM10"); // the tenth serial line
        LineSettings& line = s.as<SerialLink>()->line;
        line.baudRate = c.baud;
        line.dataBits = c.dataBits;
        line.parity = static_cast<Parity>(c.parity);
        line.stopBits = static_cast<StopBits>(c.stopBits);
        line.flowControl = static_cast<FlowControl>(c.flow);
        ASSERT_EQ(port.Configure(s), 1);
        ASSERT_EQ(port.Open(), 1) << port.failure().detail;
        EXPECT_EQ(port.devicePath(), "/dev/ttyS9");
        // A pseudo-terminal keeps eight bits and no parity whatever it is told; the rest it holds.
        const int fd = ::open("/dev/ttyS9", O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(::tcgetattr(fd, &t), 0);
        ::close(fd);
        EXPECT_EQ(::cfgetospeed(&t), c.speed);
        EXPECT_EQ(::cfgetispeed(&t), c.speed);
        EXPECT_EQ(!!(t.c_cflag & CSTOPB), c.stopBits != 0);
        EXPECT_TRUE(t.c_cflag & CRTSCTS);
        EXPECT_EQ(!!(t.c_iflag & IXON), c.flow != 0);
        EXPECT_EQ(!!(t.c_iflag & IXOFF), c.flow != 0);
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    }
    EXPECT_EQ(pauser.waits, (std::vector<int>{100, 100, 100})); // after each open attempt
}

TEST(LineSettings, CharacterFormatAndHandshake) {
    struct Case {
        int dataBits, parity, stopBits, flow;
        tcflag_t size, parityFlags;
    };
    for (const Case c :
         {Case{7, 2, 2, 1, CS7, PARENB}, Case{8, 0, 0, 0, CS8, 0}, Case{8, 1, 1, 0, CS8, PARENB | PARODD}}) {
        LineSettings s;
        s.baudRate = 4800;
        s.dataBits = c.dataBits;
        s.parity = static_cast<Parity>(c.parity);
        s.stopBits = static_cast<StopBits>(c.stopBits);
        s.flowControl = static_cast<FlowControl>(c.flow);
        termios t{};
        ASSERT_TRUE(MakeLineSettings(s, t));
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parityFlags);
        EXPECT_EQ(!!(t.c_cflag & CSTOPB), c.stopBits != 0); // 1.5 becomes 2, the nearest there is
        EXPECT_TRUE(t.c_cflag & CRTSCTS);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.flow ? tcflag_t(IXON | IXOFF) : tcflag_t(0));
        EXPECT_EQ(::cfgetospeed(&t), speed_t(B4800));
    }
    LineSettings odd;
    odd.baudRate = 12345;
    termios t{};
    EXPECT_FALSE(MakeLineSettings(odd, t));
}

TEST_F(SerialDevice, APrinterWithoutDsrIsRefusedAndTheDeviceReleased) {
    tb.modemLines = TIOCM_CTS;
    SerialPort off(context);
    off.Configure(Serial("\\\\.\\COM10"));
    EXPECT_EQ(off.Open(), 0);
    EXPECT_NE(off.failure().detail.find("DSR"), std::string::npos);
    EXPECT_EQ(pauser.waits, (std::vector<int>{100}));
    tb.modemLines = TIOCM_CTS | TIOCM_DSR; // the printer is switched on
    SerialPort on(context);
    on.Configure(Serial("\\\\.\\COM10"));
    EXPECT_EQ(on.Open(), 1) << on.failure().detail;
    EXPECT_EQ(on.Open(), 1); // already open: nothing again
    EXPECT_EQ(pauser.waits, (std::vector<int>{100, 100}));
}

TEST_F(SerialDevice, OpenIsExclusive) {
    SerialPort first(context);
    first.Configure(Serial("\\\\.\\COM10"));
    ASSERT_EQ(first.Open(), 1);
    SerialPort second(context);
    second.Configure(Serial("\\\\.\\COM10"));
    EXPECT_EQ(second.Open(), 0);
    EXPECT_NE(second.failure().detail.find("in use"), std::string::npos);
    first.Close();
    EXPECT_EQ(second.Open(), 1);
}

TEST_F(SerialDevice, APortInUseIsExplainedUnderTheMessage) {
    const int holder = ::open("/dev/ttyS9", O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    RecordingView view;
    PrinterLink link(LinkContext{&pauser});
    EXPECT_FALSE(CheckCommunication(link, Serial("\\\\.\\COM10"), pauser, view));
    ::close(holder);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text,
              "Can't open port and Printer is disconnected"); // the text stays as it is
    EXPECT_EQ(view.messages[0].detail,
              "/dev/ttyS9 is in use by another program; a print queue of the system may hold it.");
}

TEST_F(SerialDevice, ReadLimits) {
    SerialPort port(context);
    port.Configure(Serial("\\\\.\\COM10"));
    ASSERT_EQ(port.Open(), 1);
    uint8_t buf[16]{};
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, 1), 0);
    const auto nothing = Clock::now() - start;
    EXPECT_GE(nothing, 110ms); // 100 + 10 ms for one byte, never less
    EXPECT_LT(nothing, 400ms);

    Clock::time_point sentAt;
    std::thread printer([&] {
        std::this_thread::sleep_for(30ms);
        sentAt = Clock::now();
        [[maybe_unused]] auto n = ::write(end, "\x01\x02\x03\x04\x05", 5);
    });
    const int32_t n = port.Read(buf, 16);
    const auto done = Clock::now();
    printer.join();
    EXPECT_EQ(n, 5);
    EXPECT_GE(Ms(done - sentAt), 8);   // waited for a sixth byte
    EXPECT_LT(Ms(done - sentAt), 120); // but not for the whole 260 ms
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(SerialDevice, AWriteThePrinterDoesNotTakeGivesUpAtItsLimit) {
    SerialPort port(context);
    port.Configure(Serial("\\\\.\\COM10"));
    ASSERT_EQ(port.Open(), 1);
    // Fill the line so that nothing more goes out, as a printer holding CTS low would. The
    // terminal moves what was written on to its far end a little later, making room again; the
    // line is full only once it stays without room.
    const int filler = ::open("/dev/ttyS9", O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::vector<uint8_t> block(4096, 0x20);
    for (;;) {
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        pollfd room{filler, POLLOUT, 0};
        if (::poll(&room, 1, 200) == 0) break;
    }
    ::close(filler);
    const uint8_t bytes[10] = {};
    const auto start = Clock::now();
    EXPECT_EQ(port.Write(bytes, 10), 0u);
    const long took = Ms(Clock::now() - start);
    EXPECT_GE(took, 3040); // 3000 + 5 * 10 ms, less the rounding of the clock
    EXPECT_LT(took, 4500);
    EXPECT_EQ(port.Write(bytes, 0), 0u);
}

// The last command of a conversation reaches the printer: closing the port sends what is queued
// instead of throwing it away.
TEST_F(SerialDevice, TheLastCommandArrivesEveryTime) {
    qtxsim::PrinterModel model;
    Bridge bridge(end, model);
    // Waits until the printer has seen `event` `times` times, or two seconds have passed.
    auto seen = [&](const std::string& event, long times) {
        for (int wait = 0; wait < 200 && bridge.Count(event) < times; ++wait)
            std::this_thread::sleep_for(10ms);
        return bridge.Count(event);
    };
    for (long i = 1; i <= 20; ++i) {
        for (const auto& [command, event] :
             {std::pair{std::vector<uint8_t>(CmdPrintFullCodepage.begin(), CmdPrintFullCodepage.end()),
                        "print-codepage"},
              std::pair{std::vector<uint8_t>(CmdPrintStatusPage.begin(), CmdPrintStatusPage.end()),
                        "print-status"}}) {
            PrinterLink link(LinkContext{&pauser});
            ASSERT_EQ(link.Configure(Serial("\\\\.\\COM10")), 1);
            ASSERT_EQ(link.Open(), 1) << link.failure().detail;
            // The command and the close right after it, as the print buttons of the status window do.
            ASSERT_EQ(link.Write(command.data(), 3), 3u);
            link.Close();
            // A real line has sent it once the close returns; the pseudo-terminal standing in for
            // it may still be passing it on, and the next open's flush would throw it away there.
            ASSERT_EQ(seen(event, i), i) << event;
        }
    }
}

// Told to end in the middle of a conversation, the program gives the line its own settings back.
TEST_F(SerialDevice, ATerminationSignalGivesTheLineItsSettingsBack) {
    const int line = ::open("/dev/ttyS9", O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(line, &before), 0);
    ::cfsetispeed(&before, B38400);
    ::cfsetospeed(&before, B38400);
    before.c_cflag &= ~CRTSCTS;
    before.c_iflag &= ~(IXON | IXOFF);
    ASSERT_EQ(::tcsetattr(line, TCSANOW, &before), 0);

    qtxsim::PrinterModel model;
    Bridge bridge(end, model);
    const testsupport::TempDir output("tarnwell-device");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        testsupport::Process cli({TARNWELL_CLI, "--device", "serial:/dev/ttyS9?baud=19200+flow=soft", "get"},
                                 output.path);
        // Wait until the program has the line, then tell it to end.
        termios during{};
        bool taken = false;
        for (int i = 0; i < 300 && !taken; ++i) {
            std::this_thread::sleep_for(10ms);
            taken = ::tcgetattr(line, &during) == 0 && ::cfgetospeed(&during) == B19200;
        }
        ASSERT_TRUE(taken) << "the program never set the line up";
        EXPECT_TRUE(during.c_cflag & CRTSCTS);
        EXPECT_TRUE(during.c_iflag & IXON);
        cli.Signal(signal);
        // It ends itself, the line given back, with the status of a program ended by the signal.
        EXPECT_EQ(cli.Wait(), 128 + signal) << cli.Err();
        EXPECT_FALSE(cli.signalled());
        termios after{};
        ASSERT_EQ(::tcgetattr(line, &after), 0);
        EXPECT_EQ(::cfgetospeed(&after), speed_t(B38400)) << "signal " << signal;
        EXPECT_FALSE(after.c_cflag & CRTSCTS) << "signal " << signal;
        EXPECT_FALSE(after.c_iflag & (IXON | IXOFF)) << "signal " << signal;
    }
    ::close(line);
}

// A reply that is not a whole, well-framed switch reply makes `set` write nothing on a serial
// line, where replies are read byte by byte.
TEST_F(SerialDevice, SetWritesNothingAfterABadSwitchReply) {
    struct Case {
        const char* fault;
        const char* named;
    };
    for (const Case& c : std::vector<Case>{{"switch11:prefix=41", "11"},
                                           {"switch1:reply=3721313030303030303101", "1"},
                                           {"switch12:reply=3721313030303041303100", "12"},
                                           // Late by more than the read's window (210 ms), and well
                                           // inside the quiet rounds that read the rest away.
                                           {"switch11:delay=600", "11"}}) {
        qtxsim::PrinterModel model;
        std::string error;
        ASSERT_TRUE(qtxsim::ParseFault(c.fault, model.faults, error)) << error;
        model.SetSwitch(11, "10000001");
        Bridge bridge(end, model);
        const testsupport::TempDir output("tarnwell-device");
        const testsupport::Ran r = testsupport::Run(
            {TARNWELL_CLI, "--device", "serial:/dev/ttyS9", "set", "--pin", "11.1=off", "--pin", "1.2=on"},
            output.path);
        const std::string out = r.out + r.err;
        EXPECT_EQ(r.rc, 1) << c.fault << ": " << out;
        EXPECT_NE(out.find(std::string("These memory switches did not answer: ") + c.named + "."),
                  std::string::npos)
            << c.fault << ": " << out;
        for (const std::string& e : bridge.Events()) {
            EXPECT_NE(e, "enter-user-mode") << c.fault;
            EXPECT_FALSE(e.starts_with("write-switch")) << c.fault << ": " << e;
        }
        EXPECT_EQ(model.Switch(11), "10000001");
    }
}

// Any terminal named in a serial URI is a serial line, such as the serial port of a small board.
// (The emulated node keeps the serial lines' major number: the emulation passes terminal requests
// through only for those. A stable by-id name is tried on a pseudo-terminal in the unit tests.)
TEST(SerialDevices, ATerminalOfAnyNameCarriesAConversation) {
    Testbed tb;
    ASSERT_TRUE(tb.Add("P: /devices/platform/fe201000.serial/tty/ttyAMA0\n"
                       "N: ttyAMA0\n"
                       "E: DEVNAME=/dev/ttyAMA0\n"
                       "E: SUBSYSTEM=tty\n"
                       "E: MAJOR=4\n"
                       "E: MINOR=80\n"
                       "A: dev=4:80\n"));
    ASSERT_TRUE(tb.FakeStatusIoctls("/dev/ttyAMA0"));
    tb.modemLines = TIOCM_DSR | TIOCM_CTS;
    qtxsim::PrinterModel model;
    Bridge bridge(tb.TestEnd("/dev/ttyAMA0"), model);
    for (const char* uri : {"serial:/dev/ttyAMA0", "serial:/dev/ttyAMA0?baud=19200+flow=soft"}) {
        RecordingPauser pauser;
        Messages messages;
        PrinterLink link(LinkContext{&pauser});
        const LinkSettings settings = ParseDeviceUri(uri)->link;
        EXPECT_TRUE(CheckCommunication(link, settings, pauser, messages))
            << uri << ": " << link.failure().detail;
        EXPECT_EQ(messages.texts, std::vector<std::string>{"Printer is connected."}) << uri;
        link.Close();
    }
}

TEST_F(SerialDevice, AConversationWithTheSimulatedPrinter) {
    qtxsim::PrinterModel model;
    Bridge bridge(end, model);
    Messages messages;
    PrinterLink link(LinkContext{&DefaultPauser()});
    EXPECT_TRUE(CheckCommunication(link, Serial("\\\\.\\COM10"), DefaultPauser(), messages));
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Printer is connected."});
    link.Close();
}

class ParallelDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tb.Add(ParallelPortText(0)));
        ASSERT_TRUE(tb.FakeStatusIoctls("/dev/lp0"));
        end = tb.TestEnd("/dev/lp0");
    }
    LinkSettings Settings() { return ParallelLink{ParallelDeviceFor("LPT1")}; }
    Testbed tb;
    int end = -1;
    LinkContext context{};
};

TEST_F(ParallelDevice, OnlyAReadyPrinterIsOpened) {
    constexpr int Ready = LP_PBUSY | LP_PACK | LP_PSELECD | LP_PERRORP;
    struct Case {
        const char* name;
        int lp;
        uint8_t mapped;
    };
    for (const Case c : {Case{"ready", Ready, 0x80}, Case{"busy", Ready & ~LP_PBUSY, 0xC0},
                         Case{"off line", LP_PBUSY | LP_PACK, 0x08},
                         Case{"paper out", LP_PBUSY | LP_PACK | LP_POUTPA | LP_PSELECD, 0x8C}}) {
        tb.lpStatus = c.lp;
        EXPECT_EQ(ParallelStatusFromLp(c.lp), c.mapped) << c.name;
        ParallelPort port(context);
        ASSERT_EQ(port.Configure(Settings()), 1);
        EXPECT_EQ(port.Open(), c.mapped == 0x80 ? 1 : 0) << c.name << ": " << port.failure().detail;
        if (c.mapped != 0x80) {
            // Refused, and released: the next open is free to try.
            tb.lpStatus = Ready;
            EXPECT_EQ(port.Open(), 1) << c.name;
        }
    }
}

TEST_F(ParallelDevice, TimeLimitsAndExclusiveOpen) {
    tb.lpStatus = LP_PBUSY | LP_PACK | LP_PSELECD | LP_PERRORP;
    ParallelPort port(context);
    port.Configure(Settings());
    EXPECT_EQ(ParallelPort::kReadLimits, (ReadLimits{10ms, 10ms, 10ms}));
    ASSERT_EQ(port.Open(), 1);
    uint8_t buf[4];
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, 1), 0); // 10 + 10 ms
    const long took = Ms(Clock::now() - start);
    EXPECT_GE(took, 18);
    EXPECT_LT(took, 200);
    EXPECT_EQ(port.Write(reinterpret_cast<const uint8_t*>("\x1b\x40"), 2), 2u);
    uint8_t got[2]{};
    EXPECT_EQ(::read(end, got, 2), 2);
    ParallelPort second(context);
    second.Configure(Settings());
    EXPECT_EQ(second.Open(), 0);
    ParallelPort bad(context);
    EXPECT_EQ(bad.Configure(ParallelLink{""}), 0);
    EXPECT_EQ(bad.Configure(Serial("COM1")), 0); // a link of another kind
}

class UsbDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tb.Add(UsbPrinterText(0, "2d37", "0512")));
        ASSERT_TRUE(tb.Add(UsbPrinterText(1, "1234", "0510"))); // another maker
        ASSERT_TRUE(tb.Add(UsbPrinterText(2, "2d37", "0510")));
        ASSERT_TRUE(tb.Add(UsbPrinterText(3, "2d37", "9999"))); // a product of the maker we do not know
    }
    std::string Discover(std::vector<std::string>& found) {
        std::FILE* out = std::tmpfile();
        found = Texts(DiscoverUsbPrinters(out));
        std::rewind(out);
        std::string text;
        char buf[256];
        while (std::fgets(buf, sizeof buf, out))
            text += buf;
        std::fclose(out);
        return text;
    }
    Testbed tb;
};

TEST_F(UsbDevices, DiscoveryListsEachSupportedPrinterInEnumerationOrder) {
    std::vector<std::string> found;
    const std::string lines = Discover(found);
    EXPECT_EQ(found, (std::vector<std::string>{"K512:/dev/usb/lp0", "K510:/dev/usb/lp2"}));
    EXPECT_EQ(lines, "Attempting to open /dev/usb/lp0\nAttempting to open /dev/usb/lp2\n");
}

TEST_F(UsbDevices, APrinterHeldByAnotherProgramIsLeftOut) {
    const int held = ::open("/dev/usb/lp0", O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::vector<std::string> found;
    const std::string lines = Discover(found);
    ::close(held);
    EXPECT_EQ(found, (std::vector<std::string>{"K510:/dev/usb/lp2"}));
    EXPECT_EQ(
        lines,
        "Attempting to open /dev/usb/lp0\nFAILED to open /dev/usb/lp0\nAttempting to open /dev/usb/lp2\n");
}

TEST_F(UsbDevices, TheCommandLineListsThemAsDeviceUris) {
    const testsupport::TempDir output("tarnwell-device");
    const testsupport::Ran r = testsupport::Run({TARNWELL_CLI, "discover"}, output.path);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "usb:K512:/dev/usb/lp0\nusb:K510:/dev/usb/lp2\n");
}

TEST_F(UsbDevices, UnpluggingClosesThePrinterAndPluggingItInReopensIt) {
    const int end = tb.TestEnd("/dev/usb/lp0");
    ASSERT_GE(end, 0);
    UsbPort port(LinkContext{});
    ASSERT_EQ(port.Configure(Usb("/dev/usb/lp0")), 1);
    ASSERT_EQ(port.Open(), 1);
    EXPECT_EQ(port.state(), UsbPort::Present);
    const uint8_t init[2] = {0x1B, 0x40};
    EXPECT_EQ(port.Write(init, 2), 2u);
    uint8_t got[4]{};
    EXPECT_EQ(::read(end, got, 4), 2);

    const std::string node = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/usbmisc/lp0";
    tb.Uevent(node, "remove");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(port.Write(init, 2), 0u);
    EXPECT_EQ(port.state(), UsbPort::Lost);
    uint8_t buf[4];
    EXPECT_EQ(port.Read(buf, 4), 0);

    tb.Uevent(node, "add");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(port.Write(init, 2), 2u);
    EXPECT_EQ(port.state(), UsbPort::Present);
    pollfd p{end, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 500), 0);
    EXPECT_EQ(::read(end, got, 4), 2);
    port.Close();
    EXPECT_EQ(port.Write(init, 2), 0u);
}

TEST_F(UsbDevices, AConversationWithTheSimulatedPrinter) {
    qtxsim::PrinterModel model;
    model.identity.model = "QTX-K512";
    Bridge bridge(tb.TestEnd("/dev/usb/lp0"), model);
    Messages messages;
    PrinterLink link(LinkContext{&DefaultPauser()});
    const std::vector<UsbLink> found = DiscoverUsbPrinters(nullptr);
    ASSERT_FALSE(found.empty());
    const LinkSettings s = found.front();
    EXPECT_TRUE(CheckCommunication(link, s, DefaultPauser(), messages));
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Printer is connected."});
    link.Close();
}

// A QTX-K512 whose interface is the maker's own: no printer driver takes it, so it has no printer
// node, only its USB device file, which libusb drives.
class UsbDeviceFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        UsbDeviceFileLayout layout;
        layout.serial = "0001";
        ASSERT_TRUE(tb.Add(UsbDeviceFileText(layout)));
        ASSERT_TRUE(usb.Attach("/dev/bus/usb/001/005"));
        usb.model().identity.model = "QTX-K512";
        // A printer named with its serial number has its print queues held: the programs the tests
        // start ask a scheduler of the test's own folder, which is not there, never the system's.
        if (const char* before = std::getenv("CUPS_SERVER")) cupsServer = before;
        gchar* folder = umockdev_testbed_get_root_dir(tb.get());
        root = folder;
        g_free(folder);
        ::setenv("CUPS_SERVER", (root + "/no-scheduler.sock").c_str(), 1);
    }
    void TearDown() override {
        if (cupsServer)
            ::setenv("CUPS_SERVER", cupsServer->c_str(), 1);
        else
            ::unsetenv("CUPS_SERVER");
    }
    Testbed tb;
    UsbDeviceFile usb{tb.get()};
    std::string root; // the testbed's folder
    std::optional<std::string> cupsServer;
};

TEST_F(UsbDeviceFiles, DiscoveryListsThePrinterByItsPortAndSerialNumber) {
    std::vector<std::string> found = Texts(DiscoverUsbPrinters(nullptr));
    EXPECT_EQ(found, (std::vector<std::string>{"K512:1-5?serial=0001"}));
}

TEST_F(UsbDeviceFiles, AConversationClaimsTheInterfaceAndReleasesIt) {
    Messages messages;
    PrinterLink link(LinkContext{&DefaultPauser()});
    const LinkSettings s = Usb("1-5?serial=0001");
    EXPECT_TRUE(CheckCommunication(link, s, DefaultPauser(), messages)) << link.failure().detail;
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Printer is connected."});
    EXPECT_EQ(usb.Requests(), std::vector<std::string>{"claim 0"});
    link.Close();
    EXPECT_EQ(usb.Requests(), (std::vector<std::string>{"claim 0", "release 0"}));
}

// "a b c" as {"a", "b", "c"}.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Runs the command line (under this process's umockdev, whose handlers serve its ioctls too), its
// output in files in `folder`, the testbed's own; `before` runs it (setpriv, env ...).
testsupport::Ran RunCli(std::vector<std::string> arguments, const std::string& folder,
                        std::vector<std::string> before = {}) {
    before.push_back(TARNWELL_CLI);
    before.insert(before.end(), arguments.begin(), arguments.end());
    return testsupport::Run(before, folder);
}

bool Contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The command line finds the printer and talks to it as to one on a printer node: the same
// conversations with the same bytes, the same answers.
TEST_F(UsbDeviceFiles, TheCommandLineFindsChecksReadsAndSetsItAsThroughAPrinterNode) {
    const testsupport::Ran listed = RunCli({"discover"}, root);
    EXPECT_EQ(listed.rc, 0) << listed.err;
    EXPECT_NE(listed.out.find("usb:K512:1-5?serial=0001\n"), std::string::npos) << listed.out;

    ASSERT_TRUE(tb.Add(UsbPrinterText(0, "2d37", "0512")));
    qtxsim::PrinterModel nodeModel;
    nodeModel.identity.model = "QTX-K512";
    Bridge node(tb.TestEnd("/dev/usb/lp0"), nodeModel);
    const std::vector<std::string> steps{"check", "get", "set --pin 11.1=on", "get"};
    std::vector<std::string> viaNode, viaFile;
    for (const std::string& step : steps) {
        // What they print; the warnings about print queues differ, as only the second has a serial number.
        const testsupport::Ran a = RunCli(Words("--device usb:K512:/dev/usb/lp0 " + step), root);
        const testsupport::Ran b = RunCli(Words("--device usb:K512:1-5?serial=0001 " + step), root);
        EXPECT_EQ(a.rc, 0) << step << ": " << a.err;
        EXPECT_EQ(b.rc, 0) << step << ": " << b.err;
        viaNode.push_back(a.out);
        viaFile.push_back(b.out);
    }
    EXPECT_EQ(viaFile, viaNode);
    EXPECT_NE(viaFile[1], viaFile[3]); // the pin that was set reads back changed
    const std::vector<uint8_t> bytes = usb.Received();
    EXPECT_EQ(bytes, node.Received());
    EXPECT_TRUE(Contains(bytes, {0x1d, 0x28, 0x45, 0x0a, 0x00, 0x03})) << "no memory switch was written";
    // Every claim was given back when the program ended.
    const auto requests = usb.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "claim 0"), long(steps.size()));
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "release 0"), long(steps.size()));
}

TEST_F(UsbDeviceFiles, AStalledEndpointFailsTheReadAndIsCleared) {
    UsbDirectPort port;
    const LinkSettings s = Usb("1-5");
    ASSERT_EQ(port.Configure(s), 1);
    ASSERT_EQ(port.Open(), 1) << port.failure().detail;
    usb.stallIn = true;
    uint8_t buf[8];
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    EXPECT_EQ(port.failure().kind, FailureKind::Other);
    EXPECT_NE(port.failure().detail.find("stalled"), std::string::npos) << port.failure().detail;
    const auto requests = usb.Requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "clear-halt 0x82"), requests.end());
    // The endpoint works again: a status request is answered.
    const uint8_t status[3] = {0x10, 0x04, 0x01};
    EXPECT_EQ(port.Write(status, 3), 3u);
    EXPECT_EQ(port.Read(buf, sizeof buf), 1) << port.failure().detail;
    port.Close();
    EXPECT_EQ(usb.Requests().back(), "release 0");
}

// A reply longer than a read asks for is kept for the next reads, in order.
TEST_F(UsbDeviceFiles, AReplyIsReadInPiecesOfAnySize) {
    UsbDirectPort port;
    const LinkSettings s = Usb("1-5");
    ASSERT_EQ(port.Configure(s), 1);
    ASSERT_EQ(port.Open(), 1) << port.failure().detail;
    // The printer's model name, asked for with GS I 67 and answered as "_QTX-K512\0".
    const uint8_t ask[3] = {0x1d, 0x49, 0x43};
    ASSERT_EQ(port.Write(ask, 3), 3u);
    std::string reply;
    uint8_t piece[3];
    for (int32_t n; (n = port.Read(piece, reply.empty() ? 1 : 3)) > 0;) {
        reply.append(reinterpret_cast<char*>(piece), static_cast<size_t>(n));
        if (reply.back() == '\0') break;
    }
    EXPECT_EQ(reply, std::string("_QTX-K512\0", 10));
}

TEST_F(UsbDeviceFiles, ANameOfAnotherSerialNumberOrPortOpensNothing) {
    struct Case {
        const char* name;
        const char* says;
    };
    for (const Case c : {Case{"1-5?serial=0002", "serial number '0001', not '0002'"},
                         Case{"1-6", "no USB printer is at port 1-6"}}) {
        UsbDirectPort port;
        const LinkSettings s = Usb(c.name);
        ASSERT_EQ(port.Configure(s), 1) << c.name;
        EXPECT_EQ(port.Open(), 0) << c.name;
        EXPECT_EQ(port.failure().kind, FailureKind::Missing) << c.name;
        EXPECT_NE(port.failure().detail.find(c.says), std::string::npos) << port.failure().detail;
    }
    EXPECT_TRUE(usb.Requests().empty()); // nothing was claimed
}

TEST_F(UsbDeviceFiles, AnInterfaceHeldElsewhereIsNotTaken) {
    struct Case {
        bool claimedByAnother;
        const char* driver;
        const char* says;
    };
    for (const Case c : {Case{true, nullptr, "/dev/bus/usb/001/005 is in use by another program"},
                         Case{false, "some_driver", "a kernel driver holds the printer's interface 0"}}) {
        usb.claimBusy = c.claimedByAnother;
        usb.driver = c.driver;
        UsbDirectPort port;
        const LinkSettings s = Usb("1-5");
        port.Configure(s);
        EXPECT_EQ(port.Open(), 0);
        EXPECT_EQ(port.failure().kind, FailureKind::Busy);
        EXPECT_NE(port.failure().detail.find(c.says), std::string::npos) << port.failure().detail;
    }
    // The driver's interface was never claimed, so never detached.
    EXPECT_EQ(usb.Requests(), std::vector<std::string>{"claim 0"});
}

TEST_F(UsbDeviceFiles, ThePrinterGoingAwayMidReadFailsAsGoneAndItsReturnIsSeen) {
    UsbPort port(LinkContext{});
    const LinkSettings s = Usb("1-5?serial=0001");
    ASSERT_EQ(port.Configure(s), 1);
    ASSERT_EQ(port.Open(), 1) << port.failure().detail;
    EXPECT_TRUE(UsbPortIsDirect(port));
    usb.goneOnRead = true;
    uint8_t buf[8];
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    EXPECT_EQ(port.failure().kind, FailureKind::Missing);
    EXPECT_NE(port.failure().detail.find("/dev/bus/usb/001/005 is gone"), std::string::npos)
        << port.failure().detail;
    const uint8_t init[2] = {0x1B, 0x40};
    EXPECT_EQ(port.Write(init, 2), 0u);

    // Unplugged, and plugged into the same socket again: the system gives it another address.
    const std::string device = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-5";
    tb.Uevent(device, "remove");
    tb.Remove(device + "/1-5:1.0");
    tb.Remove(device);
    usb.goneOnRead = false;
    UsbDeviceFileLayout again;
    again.address = 6;
    again.serial = "0001";
    ASSERT_TRUE(tb.Add(UsbDeviceFileText(again)));
    ASSERT_TRUE(usb.Attach("/dev/bus/usb/001/006"));
    tb.Uevent(device, "add");
    // The watcher's events arrive on a socket: wait for them by asking, never by sleeping.
    bool back = false;
    for (auto until = Clock::now() + 2s; !back && Clock::now() < until;)
        back = port.Write(init, 2) == 2;
    EXPECT_TRUE(back) << port.failure().detail;
    EXPECT_EQ(port.state(), UsbPort::Present);
    const auto requests = usb.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "claim 0"), 2);
    port.Close();
}

// A printer that has a printer node is reached through it, also when it is named by its port, and
// is listed once.
TEST(UsbDeviceFileWithNode, ThePrinterNodeIsUsed) {
    Testbed tb;
    UsbDeviceFileLayout layout;
    layout.port = "1-7";
    layout.address = 7;
    layout.interfaceClass = 7;
    ASSERT_TRUE(tb.Add(UsbDeviceFileText(layout)));
    ASSERT_TRUE(tb.Add("P: /devices/pci0000:00/0000:00:14.0/usb1/1-7/1-7:1.0/usbmisc/lp3\n"
                       "N: usb/lp3\nE: DEVNAME=/dev/usb/lp3\nE: MAJOR=180\nE: MINOR=3\n"
                       "E: SUBSYSTEM=usbmisc\nA: dev=180:3\n"));
    UsbDeviceFile usb(tb.get());
    ASSERT_TRUE(usb.Attach("/dev/bus/usb/001/007"));
    EXPECT_EQ(Texts(DiscoverUsbPrinters(nullptr)), std::vector<std::string>{"K512:/dev/usb/lp3"});

    const int end = tb.TestEnd("/dev/usb/lp3");
    ASSERT_GE(end, 0);
    UsbPort port(LinkContext{});
    const LinkSettings s = Usb("1-7");
    ASSERT_EQ(port.Configure(s), 1);
    ASSERT_EQ(port.Open(), 1) << port.failure().detail;
    EXPECT_FALSE(UsbPortIsDirect(port));
    const uint8_t init[2] = {0x1B, 0x40};
    EXPECT_EQ(port.Write(init, 2), 2u);
    uint8_t got[4]{};
    EXPECT_EQ(::read(end, got, 4), 2);
    port.Close();
    EXPECT_TRUE(usb.Requests().empty()); // the device file was never claimed
    UsbDirectPort direct;
    direct.Configure(s);
    EXPECT_EQ(direct.Open(), 0);
    EXPECT_NE(direct.failure().detail.find("use its printer node /dev/usb/lp3"), std::string::npos)
        << direct.failure().detail;
}

// A user who may not open the device file is told which file and what to do.
TEST_F(UsbDeviceFiles, APermissionFailureNamesTheDeviceFileAndTheRule) {
    // The testbed's own folder is opened to every user (the emulated device manager's sockets are
    // made there, and the device file's ioctl socket is reached before the file is opened); the
    // device file itself is left to root alone.
    const std::string file = root + "/dev/bus/usb/001/005";
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
    ASSERT_TRUE(S_ISREG(st.st_mode)) << file; // the testbed's stand-in, nothing of the system's
    ASSERT_EQ(::chmod(root.c_str(), 01777), 0);
    ASSERT_EQ(::chmod((root + "/ioctl/dev/bus/usb/001/005").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const testsupport::Ran r = RunCli({"--device", "usb:K512:1-5", "check"}, root,
                                      {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(r.err.find("/dev/bus/usb/001/005: permission denied. Install the printer's udev rule"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(usb.Requests().empty()); // nothing was claimed
}

// Told to end while it holds the printer, the program gives the interface back first.
TEST_F(UsbDeviceFiles, ATerminationSignalReleasesTheInterface) {
    for (int signal : {SIGINT, SIGTERM}) {
        const size_t before = usb.Requests().size();
        testsupport::Process cli({TARNWELL_CLI, "--device", "usb:K512:1-5", "get"}, root);
        // Wait until the program has claimed the interface, then tell it to end.
        bool claimed = false;
        for (int i = 0; i < 300 && !claimed; ++i) {
            std::this_thread::sleep_for(10ms);
            claimed = usb.Requests().size() > before;
        }
        ASSERT_TRUE(claimed) << "the program never claimed the interface";
        cli.Signal(signal);
        EXPECT_EQ(cli.Wait(), 128 + signal) << cli.Err();
        EXPECT_FALSE(cli.signalled());
        const auto requests = usb.Requests();
        EXPECT_EQ(std::vector<std::string>(requests.begin() + long(before), requests.end()),
                  (std::vector<std::string>{"claim 0", "release 0"}))
            << "signal " << signal;
    }
}

// ---- Live status on each kind of device: the real links, the printer's answers through them.

const std::vector<uint8_t> kStatusQueries{0x10, 0x04, 0x01, 0x10, 0x04, 0x02,
                                          0x10, 0x04, 0x03, 0x10, 0x04, 0x04};
const std::vector<uint8_t> kModelQuery{0x1D, 0x49, 0x43};

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

qtxsim::Conditions Condition(const char* name) {
    qtxsim::Conditions c;
    if (name) qtxsim::SetCondition(c, name, true);
    return c;
}

// The conditions a status tells apart, with the words each reads as.
struct StatusCase {
    const char* condition;
    const char* verdict;
};
const StatusCase kStatusCases[] = {
    {nullptr, "ready"},
    {"paper-near-end", "ready, paper near its end"},
    {"cover-open", "not ready: off line, cover open"},
    {"cutter-error", "not ready: off line, cutter error"},
};

TEST_F(SerialDevice, TheStatusOfEachConditionOverTheSerialLine) {
    for (const StatusCase& c : kStatusCases) {
        qtxsim::PrinterModel model;
        model.SetConditions(Condition(c.condition));
        Bridge bridge(end, model);
        PrinterLink link(LinkContext{&DefaultPauser()});
        const PrinterStatus status = ReadPrinterStatus(link, Serial("/dev/ttyS9"), DefaultPauser());
        link.Close();
        EXPECT_EQ(AssessStatus(status).Text(), c.verdict) << link.failure().detail;
        const bool online = std::string(c.verdict).starts_with("ready");
        EXPECT_EQ(bridge.Received(), online ? Joined(kStatusQueries, kModelQuery) : kStatusQueries)
            << c.verdict;
    }
    // A printer that does not assert DSR is not reached, and nothing is sent.
    tb.modemLines = TIOCM_CTS;
    qtxsim::PrinterModel model;
    Bridge bridge(end, model);
    PrinterLink link(LinkContext{&DefaultPauser()});
    const PrinterStatus status = ReadPrinterStatus(link, Serial("/dev/ttyS9"), DefaultPauser());
    EXPECT_EQ(AssessStatus(status).readiness, Readiness::Unknown);
    EXPECT_EQ(status.failure, CheckFailure::NotOpened);
    EXPECT_TRUE(bridge.Received().empty());
}

// The port's lines are read as it opens: a printer whose lines say it is not ready is not opened
// (the port's rule), its lines are its status and nothing is written; a ready one is asked.
TEST_F(ParallelDevice, TheStatusReadsThePortsLinesAndAsksOnlyAReadyPrinter) {
    constexpr int Ready = LP_PBUSY | LP_PACK | LP_PSELECD | LP_PERRORP;
    struct Case {
        int lp;
        const char* condition;
        const char* verdict;
        const char* lines;
    };
    const Case cases[] = {
        {Ready, nullptr, "ready", "selected, paper present, no error"},
        {Ready, "paper-near-end", "ready, paper near its end", "selected, paper present, no error"},
        {LP_PBUSY | LP_PACK | LP_POUTPA | LP_PSELECD, nullptr,
         "not ready: port lines: off line, out of paper", "selected, paper out, error"},
        {LP_PBUSY | LP_PACK, nullptr, "not ready: port lines: off line, not selected",
         "not selected, paper present, error"},
    };
    for (const Case& c : cases) {
        tb.lpStatus = c.lp;
        qtxsim::PrinterModel model;
        model.SetConditions(Condition(c.condition));
        Bridge bridge(end, model);
        PrinterLink link(LinkContext{&DefaultPauser()});
        const PrinterStatus status = ReadPrinterStatus(link, Settings(), DefaultPauser());
        link.Close();
        EXPECT_EQ(AssessStatus(status).Text(), c.verdict);
        const auto items = StatusItems(status);
        const auto lines =
            std::find_if(items.begin(), items.end(), [](const auto& i) { return i.first == "Port lines"; });
        ASSERT_NE(lines, items.end()) << c.verdict;
        EXPECT_EQ(lines->second, c.lines);
        const bool asked = c.lp == Ready;
        EXPECT_EQ(bridge.Received(), asked ? Joined(kStatusQueries, kModelQuery) : std::vector<uint8_t>{})
            << c.verdict;
    }
}

TEST_F(UsbDevices, TheStatusThroughThePrinterNode) {
    for (const StatusCase& c : kStatusCases) {
        qtxsim::PrinterModel model;
        model.SetConditions(Condition(c.condition));
        Bridge bridge(tb.TestEnd("/dev/usb/lp0"), model);
        const LinkSettings s = Usb("/dev/usb/lp0");
        PrinterLink link(LinkContext{&DefaultPauser()});
        const PrinterStatus status = ReadPrinterStatus(link, s, DefaultPauser());
        link.Close();
        EXPECT_EQ(AssessStatus(status).Text(), c.verdict) << link.failure().detail;
        EXPECT_EQ(status.model, std::string(c.verdict).starts_with("ready") ? "QTX-K512" : "");
    }
}

// A watch on each kind of device: by automatic status back on the serial line and the USB printer
// node, by the lines and the queries every second on the parallel port.
constexpr int kParallelReady = LP_PBUSY | LP_PACK | LP_PSELECD | LP_PERRORP;

// A serial port whose printer asserts DSR, a parallel port whose printer's lines say ready, and a
// USB printer node.
class StatusDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tb.Add(SerialPortText(9)));
        ASSERT_TRUE(tb.FakeStatusIoctls("/dev/ttyS9"));
        tb.modemLines = TIOCM_DSR | TIOCM_CTS;
        ASSERT_TRUE(tb.Add(ParallelPortText(0)));
        ASSERT_TRUE(tb.FakeStatusIoctls("/dev/lp0"));
        tb.lpStatus = kParallelReady;
        ASSERT_TRUE(tb.Add(UsbPrinterText(0, "2d37", "0512")));
    }
    Testbed tb;
};

TEST_F(StatusDevices, AWatchSeesAChangeOnEveryKindOfDevice) {
    struct Case {
        InterfaceType type;
        const char* port;
        const char* device;
        bool automatic;
    };
    for (const Case& c : {Case{InterfaceType::Serial, "/dev/ttyS9", "/dev/ttyS9", true},
                          Case{InterfaceType::Usb, "K512:/dev/usb/lp0", "/dev/usb/lp0", true},
                          Case{InterfaceType::Parallel, "/dev/lp0", "/dev/lp0", false}}) {
        qtxsim::PrinterModel model;
        Bridge bridge(tb.TestEnd(c.device), model);
        const std::string scheme = c.type == InterfaceType::Serial ? "serial:"
                                   : c.type == InterfaceType::Usb  ? "usb:"
                                                                   : "parallel:";
        const LinkSettings s = ParseDeviceUri(scheme + c.port)->link;
        PrinterLink link(LinkContext{&DefaultPauser()});
        StatusWatch watch(link, DefaultPauser(), ReadPrinterStatus(link, s, DefaultPauser()));
        EXPECT_EQ(AssessStatus(watch.status()).Text(), "ready") << c.port;
        EXPECT_EQ(watch.Start(), c.automatic) << c.port;
        if (c.type == InterfaceType::Parallel)
            tb.lpStatus = LP_PBUSY | LP_PACK | LP_POUTPA | LP_PSELECD;
        else
            bridge.SetConditions(Condition("cover-open"));
        const auto end = Clock::now() + 10s;
        EXPECT_EQ(watch.Next([&] { return Clock::now() > end; }), StatusWatch::Event::Changed) << c.port;
        EXPECT_EQ(AssessStatus(watch.status()).Text(), c.automatic
                                                           ? "not ready: off line, cover open"
                                                           : "not ready: port lines: off line, out of paper")
            << c.port;
        watch.Finish();
        link.Close();
        // Automatic status back was turned off again where it was turned on, once the bridge has it.
        const std::vector<uint8_t> off{0x1D, 0x61, 0x00};
        auto turnedOff = [&] {
            const auto got = bridge.Received();
            return got.size() >= 3 && std::equal(off.begin(), off.end(), got.end() - 3);
        };
        for (const auto until = Clock::now() + 2s; c.automatic && !turnedOff() && Clock::now() < until;)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(turnedOff(), c.automatic) << c.port;
        tb.lpStatus = kParallelReady;
    }
}

// The command line on each kind of device: the serial line (DSR from the testbed), the parallel
// port (its lines from the testbed), the USB printer node and the USB device file through libusb.
TEST_F(StatusDevices, TheCommandLineReadsEveryKindOfDevice) {
    UsbDeviceFileLayout layout;
    layout.serial = "0001";
    ASSERT_TRUE(tb.Add(UsbDeviceFileText(layout)));
    UsbDeviceFile usb(tb.get());
    ASSERT_TRUE(usb.Attach("/dev/bus/usb/001/005"));
    {
        std::lock_guard guard(usb.modelLock());
        usb.model().SetConditions(Condition("paper-end"));
    }
    qtxsim::PrinterModel serialModel, parallelModel, nodeModel;
    serialModel.SetConditions(Condition("cover-open"));
    nodeModel.SetConditions(Condition("paper-near-end"));
    Bridge serial(tb.TestEnd("/dev/ttyS9"), serialModel);
    Bridge parallel(tb.TestEnd("/dev/lp0"), parallelModel);
    Bridge node(tb.TestEnd("/dev/usb/lp0"), nodeModel);
    gchar* folder = umockdev_testbed_get_root_dir(tb.get());
    const std::string root = folder;
    g_free(folder);
    // One printer a run: the emulated device nodes answer stat() wrongly now and then when
    // several threads ask at once (umockdev 0.17's preload library), as a run of many would.
    // A printer named with its serial number has its print queues held: a scheduler of the
    // testbed's folder is asked, which is not there, never the system's.
    const std::vector<std::string> noScheduler{"env", "CUPS_SERVER=" + root + "/no-scheduler.sock"};
    const testsupport::Ran onSerial = RunCli({"--device", "serial:/dev/ttyS9", "status", "--check"}, root);
    EXPECT_EQ(onSerial.rc, 2) << onSerial.err;
    EXPECT_TRUE(onSerial.out.starts_with("PRINTER CRITICAL - off line, cover open (serial:/dev/ttyS9) | "))
        << onSerial.out;
    const testsupport::Ran onParallel = RunCli({"--device", "parallel:/dev/lp0", "status"}, root);
    EXPECT_EQ(onParallel.rc, 0) << onParallel.err;
    EXPECT_EQ(onParallel.out, "Printer: parallel:/dev/lp0\n"
                              "Model: QTX-K512\n"
                              "Ready: yes\n"
                              "On line: yes\n"
                              "Cover: closed\n"
                              "Paper: adequate\n"
                              "Cash drawer: sensor low (connector pin 3)\n"
                              "Errors: none\n"
                              "Port lines: selected, paper present, no error\n"
                              "Status bytes: 12 12 12 12\n");
    const testsupport::Ran onNode = RunCli({"--device", "usb:K512:/dev/usb/lp0", "status", "--check"}, root);
    EXPECT_EQ(onNode.rc, 1) << onNode.err;
    EXPECT_TRUE(
        onNode.out.starts_with("PRINTER WARNING - paper near its end (usb:K512:/dev/usb/lp0, QTX-K512) | "))
        << onNode.out;
    const testsupport::Ran onFile =
        RunCli({"--device", "usb:K512:1-5?serial=0001", "status", "--json"}, root, noScheduler);
    EXPECT_EQ(onFile.rc, 1) << onFile.err;
    EXPECT_NE(onFile.out.find("\"state\": \"not ready\", \"text\": \"not ready: off line, paper out\""),
              std::string::npos)
        << onFile.out;
    for (Bridge* b : {&serial, &parallel, &node}) {
        const auto got = b->Received();
        EXPECT_TRUE(got == kStatusQueries || got == Joined(kStatusQueries, kModelQuery));
    }
    EXPECT_EQ(usb.Received(), kStatusQueries);
    EXPECT_EQ(usb.Requests(), (std::vector<std::string>{"claim 0", "release 0"}));
}

} // namespace
} // namespace tarnwell::testing
