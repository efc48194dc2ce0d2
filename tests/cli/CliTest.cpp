// tarnwell-cli as a user runs it: bad input of every kind is refused before anything reaches a
// printer, and the programs' memory stays small whatever file it is given.

#include "ChildProcess.h"
#include "DeviceStandIn.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarnwell::testing::kNullDevice;
using tarnwell::testing::kZeroDevice;
using tarnwell::testing::MakeCharacterDevice;

using Result = testsupport::Ran;

// A simulated printer on a loopback port, with its log and state in files.
class Sim {
  public:
    explicit Sim(const fs::path& dir, std::vector<std::string> extra = {})
        : log(dir / "sim.log"), state(dir / "sim.state") {
        std::vector<std::string> args{QTX_PRINTER_SIM, "--tcp",   "0",           "--log",
                                      log.string(),    "--state", state.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        process_ = std::make_unique<testsupport::Process>(args, dir);
        EXPECT_TRUE(process_->started());
        const std::string line = process_->FirstLine(10s);
        device = "socket://127.0.0.1:" + line.substr(line.rfind(':') + 1);
    }
    std::string Log() const {
        std::ifstream in(log);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The last line of data the printer received.
    std::string LastReceived() const {
        const std::string text = Log();
        const auto at = text.rfind("<< ");
        return at == std::string::npos ? std::string{} : text.substr(at + 3, text.find('\n', at) - at - 3);
    }
    std::string State() const {
        std::ifstream in(state);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path log, state;
    // What follows --device on the command line to reach this simulator.
    std::string device;

  private:
    std::unique_ptr<testsupport::Process> process_;
};

class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarnwell-cli-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs a program to its end and collects what it printed and how much memory it took at most.
    Result RunProgram(const std::vector<std::string>& args) const { return testsupport::Run(args, dir); }
    Result Cli(std::vector<std::string> args) const {
        args.insert(args.begin(), TARNWELL_CLI);
        return RunProgram(args);
    }
    fs::path Sparse(const std::string& name, uintmax_t size) {
        const fs::path p = dir / name;
        std::ofstream(p).close();
        fs::resize_file(p, size);
        return p;
    }
    fs::path dir;
};

// Accepted spellings must arrive as the same bytes, and refused text must name the offending
// position, counted from 1: in "1b 40 # x" the '#' is the seventh character.
TEST_F(CommandLine, HexadecimalTextIsReadStrictly) {
    Sim sim(dir);
    struct Case {
        const char* text;
        const char* sent; // as the printer's log shows it; empty: refused
        const char* why;
    };
    const std::vector<Case> cases{
        {"0x1b,0x40", "1b 40", ""},
        {"\\x1b\\x40", "1b 40", ""},
        {"1b 40\t0a\n", "1b 40 0a", ""},
        {"1B400A", "1b 40 0a", ""},
        {"1b 40 # x", "", "position 7: '#' is not a hexadecimal digit"},
        {"zz", "", "position 1: 'z' is not a hexadecimal digit"},
        {"1b4", "", "position 3: '4' is left over"},
        {"0x1b4", "", "position 5: '4' makes the number longer than one byte"},
        {"", "", "there are no bytes in the text"},
    };
    for (const Case& c : cases) {
        const std::string logBefore = sim.Log();
        const Result r = Cli({"--device", sim.device, "send", c.text});
        if (*c.sent) {
            EXPECT_EQ(r.rc, 0) << c.text << ": " << r.err;
            // The program may exit before the simulator has logged the data, so the log gets up to
            // 50 waits of 10 ms, half a second in all.
            for (int i = 0; i < 50 && sim.LastReceived() != c.sent; ++i)
                std::this_thread::sleep_for(10ms);
            EXPECT_EQ(sim.LastReceived(), c.sent) << c.text;
        } else {
            EXPECT_EQ(r.rc, 2) << c.text;
            EXPECT_NE(r.err.find(c.why), std::string::npos) << c.text << ": " << r.err;
            EXPECT_EQ(sim.Log(), logBefore) << c.text << ": the printer was reached";
        }
    }
}

// Files too large to be command files, font streams or status files are refused before they are
// read, and the program's memory stays small.
TEST_F(CommandLine, AFileOverItsLimitIsRefusedUnreadWithLittleMemory) {
    Sim sim(dir);
    const std::string overCommand = Sparse("over.bin", 16 * 1024 * 1024 + 1).string();
    const std::string huge = Sparse("huge.bin", (uintmax_t{4} << 30) + 10).string();
    const std::string overFont = Sparse("font.bin", 300 * 1024 * 1024).string();
    const std::string zero = (dir / "zero").string(); // a device that never ends, of this test's own
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    std::vector<Case> cases{
        {{"--device", sim.device, "send", "--file", overCommand}, "more than the 16 MiB allowed"},
        {{"--device", sim.device, "send", "--file", huge}, "more than the 16 MiB allowed"},
        {{"--device", sim.device, "download-font", overFont}, "more than the 4 MiB allowed"},
        {{"--device", sim.device, "download-font", huge}, "more than the 4 MiB allowed"},
    };
    const bool haveZero = MakeCharacterDevice(zero, kZeroDevice);
    if (haveZero) {
        cases.push_back(
            {{"--device", sim.device, "send", "--file", zero}, "is a character device, not a file"});
        cases.push_back(
            {{"--device", sim.device, "download-font", zero}, "is a character device, not a file"});
    }
    const long idle = Cli({"--version"}).maxRssKb; // the program itself, with its libraries
    for (const Case& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.rc, 2) << c.args[3];
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        // A regular file is judged by its size alone; a device is not read at all.
        EXPECT_LT(r.maxRssKb - idle, 2 * 1024) << c.args[3] << " " << c.args.back();
    }
    // Standard input that never ends is read up to the limit, no further.
    if (haveZero) {
        const Result r = RunProgram({"/bin/sh", "-c", "exec \"$0\" --device \"$1\" send --file - < \"$2\"",
                                     TARNWELL_CLI, sim.device, zero});
        EXPECT_EQ(r.rc, 2);
        EXPECT_NE(r.err.find("standard input holds more than the 16 MiB allowed"), std::string::npos)
            << r.err;
        EXPECT_LT(r.maxRssKb - idle, 22 * 1024);
    }
    EXPECT_EQ(sim.Log(), "") << "the printer was reached";
}

TEST_F(CommandLine, StatusFilesThatThisProgramDidNotWriteAreRefused) {
    Sim sim(dir);
    // A real one, from the printer.
    const fs::path good = dir / "good.sts";
    ASSERT_EQ(Cli({"--device", sim.device, "get", "--sts", good.string()}).rc, 0);
    std::string image;
    {
        std::ifstream in(good, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(image.size(), 292u);
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    std::string badPin = image;
    badPin[1 * 36 + 3 * 4] = 7; // switch 2, pin 3
    std::string pastLastMeaning = image;
    pastLastMeaning[6 * 36 + 5 * 4] = 3; // switch 11, pin 5: 0, 1 and 2 are all a pin can hold
    std::string badFlag = image;
    badFlag[288] = 5;
    fs::create_directory(dir / "folder.sts");
    struct Case {
        std::string path;
        int rc;
        const char* says;
    };
    const std::vector<Case> cases{
        {good.string(), 0, ""},
        {write("empty.sts", ""), 2, "it is 0 bytes long; a status file is 292."},
        {write("short.sts", std::string(100, '\0')), 2, "it is 100 bytes long"},
        {write("long.sts", image + '\0'), 2, "it is 293 bytes long; a status file is 292."},
        {write("text.sts", std::string(292, 'a')), 2,
         "the unused first value of memory switch 1 is 1633771873"},
        {write("pin.sts", badPin), 2, "memory switch 2, pin 3 holds 7, a value this program never writes"},
        {write("three.sts", pastLastMeaning), 2,
         "memory switch 11, pin 5 holds 3, a value this program never writes"},
        {write("flag.sts", badFlag), 2, "its initialized flag is 5"},
        {Sparse("huge.sts", 300 * 1024 * 1024).string(), 2, "larger than a status file"},
        {(dir / "folder.sts").string(), 2, "folder.sts is a folder, not a file; nothing was read."},
        {(dir / "missing.sts").string(), 2, "No such file or directory"},
    };
    const std::string stateBefore = sim.State();
    const long idle = Cli({"--version"}).maxRssKb; // the program itself, with its libraries
    for (const Case& c : cases) {
        const Result show = Cli({"show", c.path});
        EXPECT_EQ(show.rc, c.rc) << c.path << ": " << show.err;
        EXPECT_NE(show.err.find(c.says), std::string::npos) << show.err;
        EXPECT_LT(show.maxRssKb - idle, 2 * 1024) << c.path; // nothing of a large file is read
        if (c.rc == 0) continue;
        const std::string logBefore = sim.Log();
        const Result set = Cli({"--device", sim.device, "set", "--sts", c.path});
        EXPECT_EQ(set.rc, c.rc) << c.path << ": " << set.err;
        EXPECT_NE(set.err.find(c.says), std::string::npos) << set.err;
        EXPECT_EQ(sim.Log(), logBefore) << c.path << ": the printer was reached";
    }
    EXPECT_EQ(sim.State(), stateBefore);
    // The window's lenient reading, when asked for.
    const Result partial = Cli({"show", "--accept-partial", (dir / "short.sts").string()});
    EXPECT_EQ(partial.rc, 0) << partial.err;
    EXPECT_NE(partial.out.find("Memory switch 1: 1=no change"), std::string::npos) << partial.out;
    // A file this user may not read says so.
    if (::getuid() != 0) {
        fs::permissions(good, fs::perms::none);
        const Result denied = Cli({"show", good.string()});
        EXPECT_EQ(denied.rc, 2);
        EXPECT_NE(denied.err.find("Permission denied"), std::string::npos) << denied.err;
    } else if (fs::exists("/usr/bin/setpriv")) {
        fs::permissions(good, fs::perms::none);
        const Result denied = RunProgram({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                          "--clear-groups", TARNWELL_CLI, "show", good.string()});
        EXPECT_EQ(denied.rc, 2);
        EXPECT_NE(denied.err.find("Permission denied"), std::string::npos) << denied.err;
    }
}

// Nothing is written to a file, a folder or a device named where a status file or a printer goes.
TEST_F(CommandLine, WrongTargetsAreRefusedBeforeThePrinterIsTouched) {
    Sim sim(dir);
    // Serves as a valuable file named by mistake; its time and its content are compared at the
    // end.
    const fs::path passwd = dir / "passwd";
    std::ofstream(passwd) << "root:x:0:0:root:/root:/bin/bash\n";
    const auto before = fs::last_write_time(passwd);
    // Paths that would name printers are in this test's folder: one that was wrongly opened or
    // replaced is only that.
    const std::string lp = (dir / "lp0").string(), tty = (dir / "ttyS1").string();
    std::ofstream(lp).close();
    std::ofstream(tty).close();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Names ending in .invalid are reserved and never resolve. Those starting with K510 and COM7
    // show that a socket address is taken as a host name even when it looks like a printer model
    // or a serial port.
    std::vector<Case> cases{
        {{"--device", sim.device, "get", "--sts", dir.string()}, "is a folder, not a file"},
        {{"--device", "usb:K512:" + passwd.string(), "check"}, "is a regular file, not a USB printer"},
        {{"--device", "serial:" + passwd.string(), "check"}, "is a regular file, not a serial line"},
        {{"--device", "parallel:" + passwd.string(), "check"},
         "is a regular file, not a parallel printer port"},
        {{"--device", "serial:COM0", "check"}, "\"COM0\" names no serial port"},
        {{"--device", "usb:K999:" + lp, "check"}, "usb:K510:NODE or usb:K512:NODE"},
        {{"--device", "serial:" + tty + "?flow=none", "check"}, "flow must be hard or soft, not 'none'"},
        {{"--device", "socket://K510.invalid:9100", "check"}, "cannot find host K510.invalid"},
        {{"--device", "socket://COM7.invalid", "check"}, "cannot find host COM7.invalid"},
    };
    // A null device of this test's own stands for the machine's.
    const fs::path null = dir / "null";
    const bool haveNull = MakeCharacterDevice(null, kNullDevice);
    if (haveNull) {
        // Only get adds "not a file" after these words, so the serial case looks for the shared
        // part.
        const std::string nullIs = null.string() + " is a character device";
        cases.push_back({{"--device", sim.device, "get", "--sts", null.string()}, nullIs + ", not a file"});
        cases.push_back({{"--device", "serial:" + null.string(), "check"}, nullIs});
    }
    for (const Case& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.rc, 2) << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Some cases name the working simulator, so an empty log shows that the target file was judged
    // before the printer was contacted.
    EXPECT_EQ(sim.Log(), "");
    // The time would show a rewrite that left the same content; the text below would show a change
    // that kept the time.
    EXPECT_EQ(fs::last_write_time(passwd), before);
    std::ifstream in(passwd);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "root:x:0:0:root:/root:/bin/bash\n");
    if (haveNull) {
        // Writing an output file by replacing its target would have left a regular file here.
        EXPECT_TRUE(fs::is_character_file(null));
    }
    for (const std::string& path : {lp, tty})
        EXPECT_EQ(fs::file_size(path), 0u) << path;
}

// Input that cannot be used is refused by name, saying what is wrong, before any printer is touched.
TEST_F(CommandLine, InputThatCannotBeUsedIsRefusedByName) {
    Sim sim(dir);
    const std::string port = sim.device.substr(sim.device.rfind(':') + 1);
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    const fs::path profile = dir / "p.json", list = dir / "printers.txt";
    std::ofstream(profile) << R"({"switches": {"5": {"1": "on"}}})";
    std::ofstream(list) << "# the front counter\n" << sim.device << "\n\nbogus\n";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    std::vector<Case> cases{
        {{"--device", "usb:K512:1-4?serial=", "check"}, "?serial= needs the printer's serial number"},
        {{"--device", "usb:K512:1-", "check"}, "'1-' is no USB port"},
        {{"--device", "usb:K512:../../etc/passwd", "check"}, "'../../etc/passwd' is no USB port"},
        {{"--device", "usb:K512:lp\x1b[2J", "check"},
         "a USB device name holds no control characters: 'usb:K512:lp\\x1b[2J'"},
        {{"--device", "usb:K512:1-4?serial=0001&x=1", "check"}, "unknown USB option 'x'"},
        {{"--device", "socket://127.0.0.1:" + port + "/path", "check"}, "a socket URI has no path: '/path'"},
        {{"--device", "socket://127.0.0.1:" + port + "?x=1", "check"}, "unknown socket option 'x'"},
        {{"--device", "serial:COM15", "check"}, "\"COM15\" names no serial port (COM1 to COM14"},
        {{"--device", "serial:COM99", "check"}, "\"COM99\" names no serial port (COM1 to COM14"},
        {{"--device", "serial:\\\\.\\COM15", "check"}, "names no serial port (COM1 to COM14"},
        {{"show", (dir / "folder").string()}, (dir / "folder").string() + " is a folder, not a file"},
        {{"show", pipe.string()}, pipe.string() + " is a pipe, not a file"},
        {{"--device", sim.device, "set", "--sts", (dir / "folder").string()}, " is a folder, not a file"},
        {{"--device", sim.device, "get", "--sts", (dir / "missing" / "x.sts").string()},
         "there is no folder " + (dir / "missing").string()},
        {{"--device", sim.device, "get", "--profile", (dir / "missing" / "p.json").string()},
         "there is no folder"},
        {{"set", "--profile", profile.string(), "--devices", list.string()},
         list.string() + ", line 4: 'bogus' is not a printer device URI"},
        {{"discover", "--network", "--help"}, "'--help'"},
    };
    const fs::path zero = dir / "zero";
    if (MakeCharacterDevice(zero, kZeroDevice)) {
        cases.push_back({{"show", zero.string()}, zero.string() + " is a character device, not a file"});
        cases.push_back(
            {{"--device", sim.device, "set", "--sts", zero.string()}, " is a character device, not a file"});
    }
    for (const Case& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.rc, 2) << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[1] << ": " << r.err;
        EXPECT_EQ(r.err.find("Port Configuration Set Error!"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Wrong format files loaded."), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << c.args[1];
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim.Log(), "") << "the printer was reached";
}

// The network link's own message ends its line where its text does; no raw CR reaches the terminal.
TEST_F(CommandLine, TheConnectionMessageEndsItsLinesAsAnyOther) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &size), 0);
    ::close(holder); // nothing listens there now
    const Result r = Cli({"--device", "socket://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), "check"});
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(r.err.find("Error: Error : Failed to connected\nPlease, check IP port configuration"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
}

// A switch whose reply was not framed as one makes set write nothing at all; the user is told
// which switch it was.
TEST_F(CommandLine, SetWritesNothingWhenASwitchReplyIsBad) {
    struct Case {
        const char* fault;
        const char* named;
    };
    // The three full replies differ from a common pattern in one byte each: the last is 01 instead
    // of 00, the fifth 32 instead of 30, the first 38 instead of 37. Each row pairs its fault with
    // the switch number the message must name.
    for (const Case& c : std::vector<Case>{{"switch5:prefix=41", "5"},
                                           {"switch11:reply=3721313030303030303101", "11"},
                                           {"switch1:reply=3721313032303030303100", "1"},
                                           {"switch12:reply=3821313030303030303100", "12"},
                                           // Later than both reads of the block (2.2 s), inside the
                                           // read that takes the rest away (until 3.4 s).
                                           {"switch4:delay=2700", "4"}}) {
        // A folder for each case gives its simulator a fresh log and state; an earlier case's
        // traffic would spoil the searches below.
        const fs::path sub = dir / c.named;
        fs::create_directories(sub);
        Sim sim(sub, {"--fault", c.fault});
        const std::string stateBefore = sim.State();
        // The pins asked for are on switches 11 and 1, yet a bad reply from 5, 12 or 4 must stop
        // the write as well.
        const Result r = Cli({"--device", sim.device, "set", "--pin", "11.1=on", "--pin", "1.2=off"});
        EXPECT_EQ(r.rc, 1) << c.fault;
        EXPECT_NE(r.err.find(std::string("These memory switches did not answer: ") + c.named + "."),
                  std::string::npos)
            << r.err;
        const std::string log = sim.Log();
        // The log is searched for the commands themselves, in its own form of lower-case pairs
        // with spaces, because an unchanged state alone would not show that a command had been
        // sent.
        EXPECT_EQ(log.find("1d 28 45 03 00 01 49 4e"), std::string::npos)
            << c.fault << ": user setting mode entered";
        EXPECT_EQ(log.find("1d 28 45 0a 00 03"), std::string::npos) << c.fault << ": a switch was written";
        EXPECT_EQ(sim.State(), stateBefore);
    }
}

// A memory switch that does not answer after a good handshake makes get fail and name it; a
// profile asked for is not written, since one with gaps would say less than the printer holds.
TEST_F(CommandLine, GetFailsAndWritesNoProfileWhenASwitchDoesNotAnswer) {
    struct Case {
        const char* fault; // empty: the printer answers everything
        const char* named;
    };
    for (const Case& c : std::vector<Case>{{"", ""}, {"switch3:silent", "3"}, {"switch12:prefix=41", "12"}}) {
        // The case without a fault has no switch to name, so its folder gets a fixed name.
        const fs::path sub = dir / (*c.fault ? c.named : "none");
        fs::create_directories(sub);
        Sim sim(sub, *c.fault ? std::vector<std::string>{"--fault", c.fault} : std::vector<std::string>{});
        const fs::path profile = sub / "printer.json";
        // Run before the plain get, so the profile's absence is judged on a path that no earlier
        // run has touched.
        const Result withProfile = Cli({"--device", sim.device, "get", "--profile", profile.string()});
        // The control case: with all switches answering, the same command must succeed and leave a
        // profile, which shows that the failures below come from the fault.
        if (!*c.fault) {
            EXPECT_EQ(withProfile.rc, 0) << withProfile.err;
            EXPECT_TRUE(fs::is_regular_file(profile));
            continue;
        }
        const Result get = Cli({"--device", sim.device, "get"});
        const std::string named = std::string("These memory switches did not answer: ") + c.named + ".";
        EXPECT_EQ(get.rc, 1) << c.fault << ": " << get.err;
        EXPECT_NE(get.err.find(named), std::string::npos) << c.fault << ": " << get.err;
        EXPECT_EQ(withProfile.rc, 1) << c.fault << ": " << withProfile.err;
        EXPECT_NE(withProfile.err.find("the profile was not written"), std::string::npos) << withProfile.err;
        EXPECT_FALSE(fs::exists(profile)) << c.fault;
    }
}

// When a printer fails a conversation by saying nothing or hanging up, the line under the fixed
// message says which.
// A printer whose firmware text does not fit its reply's block: the rest of it is not read as
// the language, nor as the model (which would refuse the printer).
TEST_F(CommandLine, ALongFirmwareTextIsNotTakenForTheNextReply) {
    std::string firmware = "V9.99 ";
    while (firmware.size() < 200)
        firmware += "build-" + std::to_string(firmware.size()) + " ";
    Sim sim(dir, {"--firmware", firmware});
    const Result r = Cli({"--device", sim.device, "get"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("Printer Model : QTX-K512\nFirmware Version : " + firmware.substr(0, 63) +
                         "\nLanguage : ENGLISH\n"),
              std::string::npos)
        << r.out;
}

// Another program connected to the printer at `device` (socket://127.0.0.1:PORT); -1 if it could not.
int HoldConnection(const std::string& device) {
    const auto colon = device.rfind(':');
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(device.substr(colon + 1))));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(holder, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(holder);
        return -1;
    }
    std::this_thread::sleep_for(100ms); // the printer serves it
    return holder;
}

TEST_F(CommandLine, ThePrinterThatSaysNothingOrHangsUpIsNamedAsSuch) {
    constexpr char kSilent[] =
        "Warning: The printer did not answer. Another program may be using it: a network "
        "printer serves one connection at a time.";
    {
        Sim silent(dir, {"--silent"});
        const Result r = Cli({"--device", silent.device, "check"});
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find(kSilent), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("that program is done.\n  no answer within 1 s"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("F/W"), std::string::npos) << r.err;
    }
    {
        // Two programs on one printer: the printer serves the first, the second waits unanswered.
        const fs::path busy = dir / "busy";
        fs::create_directories(busy);
        Sim sim(busy);
        const int holder = HoldConnection(sim.device);
        ASSERT_GE(holder, 0);
        const Result r = Cli({"--device", sim.device, "check"});
        ::close(holder);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find(kSilent), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("F/W"), std::string::npos) << r.err;
    }
    {
        const fs::path busy = dir / "rejecting";
        fs::create_directories(busy);
        Sim sim(busy, {"--reject-busy"});
        // Another program holds the printer's one connection.
        const int holder = HoldConnection(sim.device);
        ASSERT_GE(holder, 0);
        const Result r = Cli({"--device", sim.device, "check"});
        ::close(holder);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(
            r.err.find("Warning: The printer closed the connection without answering. Another program may "
                       "be using it"),
            std::string::npos)
            << r.err;
        EXPECT_NE(
            r.err.find(
                "the printer accepted and closed the connection at once (is another program connected?)"),
            std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("F/W"), std::string::npos) << r.err;
    }
}

// set says "Success" and exits 0 only when a read-back shows that the printer holds the pins and
// it has left its setting mode; whoever skips the read-back is told so. The byte counts cut the
// conversation of `set --pin 5.1=off` (pin 5.1 is on as the printer comes) (about 260 bytes; the setting mode
// from byte 127 to 263).
struct SetCase {
    const char* name;
    std::vector<std::string> printer; // the simulated printer's options
    std::vector<std::string> extra;   // after set --pin 5.1=off
    int rc;
    std::vector<const char*> said;
    bool holds;  // switch 5 pin 1 is off in the printer's state file
    bool inMode; // the state file says the printer is in its setting mode
};

class VerifiedSetCommandLine : public CommandLine, public ::testing::WithParamInterface<SetCase> {};

const std::vector<SetCase>& SetCases() {
    static const std::vector<SetCase> cases{
        {"CutOnceInsideTheSettingMode",
         {"--drop-once-after", "180"},
         {},
         0,
         {"Information: Success to set status of printer\n",
          "  Connected again and ran the setting mode once more.\n",
          "  Read back after the restart: the printer holds every pin that was written.\n"},
         true,
         false},
        {"GoneBeforeTheSettingMode",
         {"--drop-after", "100"},
         {},
         1,
         {"Warning: Failed to set status of printer: its switches could not all be read first, so nothing "
          "was "
          "written.\n"},
         false,
         false},
        {"GoneInsideTheSettingMode",
         {"--drop-after", "180"},
         {},
         1,
         {"Warning: Failed to set status of printer: the link broke",
          "  The printer may still be in its setting mode, where it prints nothing: switch it off and on to "
          "end "
          "it.\n"},
         false,
         true},
        {"DropsTheLinkWhenItRestarts",
         {"--drop-at-restart"},
         {},
         0,
         {"Information: Success to set status of printer\n",
          "as a printer whose interface restarts with it does."},
         true,
         false},
        {"KeepsAPinAsItWas",
         {"--fault", "switch5:reply=3721303030303030303100"},
         {},
         1,
         {"Warning: Failed to set status of printer: the printer does not hold what was written.\n",
          "  Memory switch 5, [PIN 1] Auto Cutter Function: written off (Partial Cutting), the printer holds "
          "on "
          "(Full Cutting)\n"},
         true,
         false},
        {"KeepsAPinAsItWasUnverified",
         {"--fault", "switch5:reply=3721303030303030303100"},
         {"--no-verify"},
         0,
         {"Information: Success to set status of printer\n  It was not read back.\n"},
         true,
         false},
    };
    return cases;
}

TEST_P(VerifiedSetCommandLine, SaysWhatThePrinterHolds) {
    const SetCase& c = GetParam();
    Sim sim(dir, c.printer);
    std::vector<std::string> args{"--device", sim.device, "set", "--pin", "5.1=off"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = Cli(args);
    EXPECT_EQ(r.rc, c.rc) << r.err;
    for (const char* text : c.said)
        EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    const std::string state = sim.State();
    EXPECT_EQ(state.find("5=00000000") != std::string::npos, c.holds) << state;
    EXPECT_EQ(state.find("setting-mode=on") != std::string::npos, c.inMode) << state;
}

INSTANTIATE_TEST_SUITE_P(Printers, VerifiedSetCommandLine, ::testing::ValuesIn(SetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A fleet counts a printer as changed only when its read-back matched: one cut inside its
// setting mode for good fails with the reason, the other is changed and verified.
TEST_F(CommandLine, AFleetCountsOnlyVerifiedPrintersAsChanged) {
    const fs::path good = dir / "good", cut = dir / "cut";
    fs::create_directories(good);
    fs::create_directories(cut);
    Sim ok(good), gone(cut, {"--drop-after", "180"});
    const fs::path profile = dir / "profile.json";
    std::ofstream(profile) << R"({"switches": {"5": {"1": "off"}}})";
    const Result table =
        Cli({"set", "--profile", profile.string(), "--device", ok.device, "--device", gone.device});
    EXPECT_EQ(table.rc, 1) << table.out << table.err;
    EXPECT_NE(table.out.find("1 of 2 printers succeeded; 1 failed."), std::string::npos) << table.out;
    const auto row = table.out.find(gone.device);
    ASSERT_NE(row, std::string::npos) << table.out;
    const std::string line = table.out.substr(row, table.out.find('\n', row) - row);
    EXPECT_NE(line.find("failed"), std::string::npos) << line;
    EXPECT_NE(line.find("may still be in its setting mode"), std::string::npos) << line;
    EXPECT_NE(gone.State().find("setting-mode=on"), std::string::npos);

    const auto okRow = table.out.find(ok.device);
    ASSERT_NE(okRow, std::string::npos) << table.out;
    EXPECT_NE(table.out.substr(okRow, table.out.find('\n', okRow) - okRow).find("changed"), std::string::npos)
        << table.out;
    EXPECT_NE(ok.State().find("5=00000000"), std::string::npos);

    // Set again, the printer that holds it is unchanged, and nothing needed reading back.
    const Result json = Cli({"set", "--profile", profile.string(), "--json", "--device", ok.device});
    EXPECT_EQ(json.rc, 0) << json.err;
    EXPECT_NE(json.out.find("\"result\": \"unchanged\", \"verified\": false"), std::string::npos) << json.out;
}

} // namespace
