// What the programs do to things around the printer: files of other users, what is at a path the
// user named, the terminal, and a printer left in its setting mode by an interrupt. Outcome as root (as
// CI does), the tests that need another user's files make them with chown; everything lives in the
// test's own folder.

#include "ChildProcess.h"
#include "OtherUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::Process;
using testsupport::ReadFile;
using testsupport::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uid_t kOtherUser = 65534; // nobody
constexpr char kEnterUserMode[] = "1d 28 45 03 00 01 49 4e";
constexpr char kEndUserMode[] = "1d 28 45 04 00 02 4f 55 54";

struct Outcome {
    int code;
    std::string out, err;
};

// A program that should end by itself; one that hangs is ended after a while and fails its test.
Outcome RunIn(const fs::path& dir, const std::vector<std::string>& args,
              std::chrono::milliseconds limit = 60s) {
    Process p(args, dir);
    const int code = p.Wait(limit);
    return {code, p.Out(), p.Err()};
}

// Everything the printer received, as one line of hexadecimal bytes.
std::string Received(const fs::path& log) {
    std::string all;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("<< ")) all += line.substr(3) + " ";
    return all;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The simulated printer on a free port, its log in `dir`.
class Printer {
  public:
    Printer(const fs::path& dir, const std::string& name, std::vector<std::string> extra = {})
        : log(dir / (name + ".log")) {
        std::vector<std::string> args{QTX_PRINTER_SIM, "--tcp", "0", "--log", log.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        process = std::make_unique<Process>(args, dir);
        WaitFor([&] { return process->Out().find('\n') != std::string::npos; }, 10s);
        const std::string out = process->Out();
        device = "socket://127.0.0.1:" + out.substr(out.rfind(':') + 1, out.find('\n') - out.rfind(':') - 1);
    }
    std::string Received() const { return ::Received(log); }

    fs::path log;
    std::string device;
    std::unique_ptr<Process> process;
};

bool IsRoot() {
    return ::geteuid() == 0;
}

// ---- The simulator's --pty-link

TEST(PtyLink, WhatIsAtThePathAndIsNoLinkToAPseudoTerminalIsLeftAsItIs) {
    TempDir dir("tarnwell-outside");
    std::ofstream(dir.path / "file") << "the user's file\n";
    ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir.path / "folder");
    fs::create_symlink(dir.path / "file", dir.path / "link");
    fs::create_symlink(dir.path / "nowhere", dir.path / "dangling");
    struct Case {
        const char* name;
        const char* says;
    };
    const Case cases[] = {
        {"file", "there is a regular file"},
        {"pipe", "there is a pipe"},
        {"folder", "there is a folder"},
        {"link", "there is a symbolic link to "},
        {"dangling", "there is a symbolic link to "},
    };
    for (const Case& c : cases) {
        const fs::path path = dir.path / c.name;
        const auto before = fs::symlink_status(path).type();
        const Outcome r = RunIn(dir.path, {QTX_PRINTER_SIM, "--no-tcp", "--pty-link", path.string()}, 5s);
        EXPECT_EQ(r.code, 2) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("not a link to a pseudo-terminal; it was left as it is"), std::string::npos)
            << r.err;
        EXPECT_EQ(fs::symlink_status(path).type(), before) << c.name;
    }
    EXPECT_EQ(ReadFile(dir.path / "file"), "the user's file\n");
    EXPECT_EQ(fs::read_symlink(dir.path / "link"), dir.path / "file");
}

TEST(PtyLink, AStaleLinkIsReplacedAndOnlyItsOwnLinkIsRemovedAtTheEnd) {
    TempDir dir("tarnwell-outside");
    const fs::path link = dir.path / "tty";
    fs::create_symlink("/dev/pts/99999", link); // left by an earlier run
    {
        Process sim({QTX_PRINTER_SIM, "--no-tcp", "--pty-link", link.string()}, dir.path);
        ASSERT_TRUE(
            WaitFor([&] { return sim.Out().find("pseudo-terminal /dev/pts/") != std::string::npos; }, 10s))
            << sim.Err();
        const std::string out = sim.Out();
        const std::string pty = out.substr(out.find("/dev/pts/"), out.find('\n') - out.find("/dev/pts/"));
        EXPECT_EQ(fs::read_symlink(link).string(), pty);
        sim.Signal(SIGTERM);
        EXPECT_EQ(sim.Wait(10s), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "its own link stays behind";
    }
    {
        // Replaced by the user while it ran: the user's file stays.
        Process sim({QTX_PRINTER_SIM, "--no-tcp", "--pty-link", link.string()}, dir.path);
        ASSERT_TRUE(WaitFor([&] { return fs::is_symlink(link); }, 10s)) << sim.Err();
        fs::remove(link);
        std::ofstream(link) << "mine now\n";
        sim.Signal(SIGTERM);
        EXPECT_EQ(sim.Wait(10s), 0);
        EXPECT_EQ(ReadFile(link), "mine now\n");
    }
}

// ---- Files written through links in a shared folder

class SharedFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!IsRoot()) GTEST_SKIP() << "another user's link takes root to make";
        shared = dir.path / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0); // as /tmp is
        std::ofstream(victim) << "not yours\n";
    }
    // A symbolic link to `to` in the shared folder, owned by `owner`.
    fs::path LinkBy(uid_t owner, const std::string& name, const fs::path& to) {
        const fs::path link = shared / name;
        fs::create_symlink(to, link);
        EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0);
        return link;
    }

    TempDir dir{"tarnwell-outside"};
    fs::path shared;
    fs::path victim = dir.path / "victim.sts";
};

TEST_F(SharedFolder, AnotherUsersLinkIsNotFollowedByAnyWriter) {
    Printer printer(dir.path, "printer");
    const fs::path sts = LinkBy(kOtherUser, "saved.sts", victim);
    const fs::path profile = LinkBy(kOtherUser, "store.json", victim);
    const fs::path state = LinkBy(kOtherUser, "sim.state", victim);
    const std::vector<std::vector<std::string>> writers{
        {TARNWELL_CLI, "--device", printer.device, "get", "--sts", sts.string()},
        {TARNWELL_CLI, "--device", printer.device, "get", "--profile", profile.string()},
    };
    for (const auto& args : writers) {
        const Outcome r = RunIn(dir.path, args);
        EXPECT_EQ(r.code, 2) << args[4] << ": " << r.err;
        EXPECT_NE(r.err.find("is a symbolic link that another user (uid 65534) put in the shared folder"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(printer.Received(), "") << "the printer was reached before the file was refused";
    // Not even another user's link to a pseudo-terminal is taken over for the simulator's line.
    const fs::path tty = LinkBy(kOtherUser, "tty", "/dev/pts/99999");
    const Outcome pty = RunIn(dir.path, {QTX_PRINTER_SIM, "--no-tcp", "--pty-link", tty.string()}, 5s);
    EXPECT_EQ(pty.code, 2) << pty.err;
    EXPECT_NE(pty.err.find("there is another user's link (uid 65534) in a shared folder"), std::string::npos)
        << pty.err;
    EXPECT_EQ(fs::read_symlink(tty), "/dev/pts/99999");
    const Outcome sim = RunIn(dir.path, {QTX_PRINTER_SIM, "--tcp", "0", "--state", state.string()});
    EXPECT_EQ(sim.code, 1) << sim.err;
    EXPECT_NE(sim.err.find("a symbolic link that another user put in a shared folder"), std::string::npos)
        << sim.err;
    EXPECT_EQ(ReadFile(victim), "not yours\n");
}

// A folder that everybody may write to is shared with or without the sticky bit: without it,
// anybody may even replace what is there.
TEST_F(SharedFolder, AFolderEverybodyMayWriteToIsSharedWithoutItsStickyBitToo) {
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    Printer printer(dir.path, "printer");
    const fs::path file = LinkBy(kOtherUser, "saved.sts", victim);
    const fs::path folder = LinkBy(kOtherUser, "dirlink", dir.path);
    for (const fs::path& target : {file, folder / "victim.sts"}) {
        const Outcome r =
            RunIn(dir.path, {TARNWELL_CLI, "--device", printer.device, "get", "--sts", target.string()});
        EXPECT_EQ(r.code, 2) << target << ": " << r.err;
        EXPECT_NE(r.err.find("is a symbolic link that another user (uid 65534) put in the shared folder"),
                  std::string::npos)
            << r.err;
    }
    const Outcome sim = RunIn(dir.path, {QTX_PRINTER_SIM, "--tcp", "0", "--state", file.string()});
    EXPECT_EQ(sim.code, 1) << sim.err;
    EXPECT_EQ(ReadFile(victim), "not yours\n");
}

// The rule holds for every link on the way to a file: a link to a folder, planted by another
// account, and one further up the path, whether the file is written or read.
TEST_F(SharedFolder, AnotherUsersFolderLinkIsNotFollowedOnTheWayToAnyFile) {
    if (const std::string why = tarnwell::testing::WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
    Printer printer(dir.path, "printer");
    const tarnwell::testing::PlantedFolderLink planted(dir.path);
    ASSERT_TRUE(planted.planted);
    const fs::path& roots = planted.roots;
    ASSERT_EQ(RunIn(dir.path, {TARNWELL_CLI, "--device", printer.device, "get", "--sts",
                               (roots / "real.sts").string(), "--profile", (roots / "p.json").string()})
                  .code,
              0);
    std::ofstream(roots / "saved.sts") << "root's own";
    const std::string received = printer.Received();
    const fs::path& via = planted.link;
    const std::vector<std::vector<std::string>> commands{
        {"--device", printer.device, "get", "--sts", (via / "new.sts").string()},
        {"--device", printer.device, "get", "--sts", (via / "saved.sts").string()},
        {"--device", printer.device, "get", "--sts", (dir.path / "mine" / "new.sts").string()},
        {"--device", printer.device, "get", "--profile", (via / "sub" / "p.json").string()},
        {"--device", printer.device, "set", "--sts", (via / "real.sts").string()},
        {"--device", printer.device, "send", "--file", (dir.path / "mine" / "saved.sts").string()},
        {"set", "--profile", (via / "p.json").string(), "--device", printer.device},
        {"show", (via / "real.sts").string()},
    };
    for (const auto& command : commands) {
        std::vector<std::string> args{TARNWELL_CLI};
        args.insert(args.end(), command.begin(), command.end());
        const Outcome r = RunIn(dir.path, args);
        EXPECT_EQ(r.code, 2) << command.back() << ": " << r.err;
        EXPECT_NE(r.err.find(planted.Refusal()), std::string::npos) << r.err;
    }
    EXPECT_EQ(printer.Received(), received) << "the printer was reached before the file was refused";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(roots))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"p.json", "real.sts", "saved.sts", "sub"}));
    EXPECT_TRUE(fs::is_empty(roots / "sub"));
    EXPECT_EQ(ReadFile(roots / "saved.sts"), "root's own");
}

TEST_F(SharedFolder, LinksOfTheUserOrOfTheFoldersOwnerAreFollowedAndTheFileKeepsItsOwner) {
    Printer printer(dir.path, "printer");
    ASSERT_EQ(::chown(victim.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(victim.c_str(), 0640), 0);
    const fs::path own = LinkBy(::geteuid(), "own.sts", victim);
    const Outcome r =
        RunIn(dir.path, {TARNWELL_CLI, "--device", printer.device, "get", "--sts", own.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(own));
    struct stat st {};
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 292) << "the status file went somewhere else";
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, kOtherUser);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // The folder's owner may place links in it for others.
    ASSERT_EQ(::chown(shared.c_str(), kOtherUser, kOtherUser), 0);
    const fs::path owners = LinkBy(kOtherUser, "owners.sts", victim);
    const Outcome again =
        RunIn(dir.path, {TARNWELL_CLI, "--device", printer.device, "get", "--sts", owners.string()});
    EXPECT_EQ(again.code, 0) << again.err;

    // A run killed between writing and renaming left its temporary file; the next save removes it.
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const fs::path leftover = dir.path / (".tarnwell-" + std::to_string(dead) + "-AbC123");
    const fs::path running = dir.path / (".tarnwell-" + std::to_string(printer.process->pid()) + "-AbC123");
    std::ofstream(leftover) << "half";
    std::ofstream(running) << "being written";
    EXPECT_EQ(RunIn(dir.path, {TARNWELL_CLI, "--device", printer.device, "get", "--sts", own.string()}).code,
              0);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(running)) << "the file of a process that still runs was removed";
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tarnwell-") && entry.path() != running)
            << entry.path();
}

// ---- Text from the printer, files and arguments on the terminal

TEST(Terminal, ControlCharactersFromOutsideAreShownEscaped) {
    TempDir dir("tarnwell-outside");
    const std::string forged = "1.0\x1b]0;owned\x07\nsocket://10.9.9.9:9100 QTX-K512";
    Printer printer(dir.path, "printer", {"--firmware", forged});
    const Outcome get = RunIn(dir.path, {TARNWELL_CLI, "--device", printer.device, "get"});
    ASSERT_EQ(get.code, 0) << get.err;
    EXPECT_EQ(get.out.find('\x1b'), std::string::npos) << get.out;
    EXPECT_EQ(get.out.find("\nsocket://"), std::string::npos) << "a forged line: " << get.out;
    EXPECT_NE(get.out.find("Firmware Version : 1.0\\x1b]0;owned\\x07\\nsocket://10.9.9.9:9100"),
              std::string::npos)
        << get.out;
    // A network search lists one line for the printer, whatever its firmware says, and --uris the URI alone.
    const std::string port = printer.device.substr(printer.device.rfind(':') + 1);
    const Outcome found = RunIn(dir.path, {TARNWELL_CLI, "discover", "--network", "127.0.0.1/32:" + port});
    EXPECT_EQ(found.code, 0) << found.err;
    EXPECT_EQ(std::count(found.out.begin(), found.out.end(), '\n'), 1) << found.out;
    EXPECT_NE(found.out.find("\\x1b]0;owned\\x07\\nsocket://10.9.9.9:9100"), std::string::npos) << found.out;
    const Outcome uris =
        RunIn(dir.path, {TARNWELL_CLI, "discover", "--network", "127.0.0.1/32:" + port, "--uris"});
    EXPECT_EQ(uris.out, printer.device + "\n");
    // JSON has escapes of its own and stays as it was.
    const Outcome json = RunIn(dir.path, {TARNWELL_CLI, "--device", printer.device, "get", "--json"});
    EXPECT_NE(json.out.find(R"("firmware": "1.0\u001b]0;owned\u0007\u000asocket://)"), std::string::npos)
        << json.out;

    struct Case {
        std::vector<std::string> args;
        const char* shows;
    };
    const std::vector<Case> cases{
        {{TARNWELL_CLI, "show", "a\x1b[31mred\n.sts"}, "a\\x1b[31mred\\n.sts"},
        {{TARNWELL_CLI, "--device", "serial:" + (dir.path / "\x1b[2Jtty").string(), "check"},
         "\\x1b[2Jtty does not exist"},
        {{TARNWELL_CLI, "frob\x9b"
                        "31m"},
         "frob\\x9b31m"},
        {{TARNWELL_CLI, "--device", printer.device, "send", "1b\r40\x07"}, "1b\\r40\\x07"},
    };
    for (const Case& c : cases) {
        const Outcome r = RunIn(dir.path, c.args);
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(r.err.find_first_of("\x1b\x07\x9b\r"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.shows), std::string::npos) << r.err;
    }

    // A device name of 100 kB is cut, not printed whole.
    const Outcome longName =
        RunIn(dir.path, {TARNWELL_CLI, "--device", "serial:" + (dir.path / std::string(100000, 'x')).string(),
                         "check"});
    EXPECT_NE(longName.code, 0);
    EXPECT_LT(longName.err.size(), 6000u) << longName.err.substr(0, 300);
    EXPECT_NE(longName.err.find("bytes)"), std::string::npos) << longName.err.substr(0, 300);
}

// ---- An interrupt while the printer is in its setting mode

TEST(Interrupt, ThePrinterLeavesItsSettingModeBeforeTheProgramEnds) {
    struct Case {
        int signal;
        int code;
        std::vector<std::string> change;
    };
    TempDir dir("tarnwell-outside");
    {
        Printer source(dir.path, "source");
        ASSERT_EQ(RunIn(dir.path, {TARNWELL_CLI, "--device", source.device, "get", "--sts",
                                   (dir.path / "saved.sts").string()})
                      .code,
                  0);
    }
    const std::vector<Case> cases{
        {SIGINT, 130, {"--pin", "5.1=on"}},
        {SIGTERM, 143, {"--pin", "5.1=on"}},
        {SIGINT, 130, {"--sts", (dir.path / "saved.sts").string()}},
    };
    for (const Case& c : cases) {
        // The printer acknowledges the setting mode late, which holds the program in it for a while.
        Printer printer(dir.path, "printer-" + std::to_string(&c - cases.data()),
                        {"--fault", "usermode:delay=1500"});
        std::vector<std::string> args{TARNWELL_CLI, "--device", printer.device, "set"};
        args.insert(args.end(), c.change.begin(), c.change.end());
        Process cli(args, dir.path);
        ASSERT_TRUE(
            WaitFor([&] { return printer.Received().find(kEnterUserMode) != std::string::npos; }, 20s))
            << cli.Err();
        cli.Signal(c.signal);
        EXPECT_EQ(cli.Wait(30s), c.code) << cli.Err();
        const std::string received = printer.Received();
        const auto enter = received.find(kEnterUserMode);
        EXPECT_NE(received.find(kEndUserMode, enter), std::string::npos)
            << "the printer was left in its setting mode: " << received;
        // The user who pressed Ctrl+C is told that the printer was changed all the same.
        EXPECT_NE(
            cli.Err().find("tarnwell-cli: interrupted: the printer was set before the program ended (every "
                           "switch and the end of its setting mode had gone out); it was not read back."),
            std::string::npos)
            << cli.Err();
    }
}

// The link broke inside the setting mode, and the program is told to end while it waits for the
// printer's restart: it says that the printer may still be in its setting mode.
TEST(Interrupt, AnInterruptedSetWhoseLinkBrokeSaysThePrinterMayBeInItsSettingMode) {
    TempDir dir("tarnwell-outside");
    Printer printer(dir.path, "gone", {"--drop-after", "190"});
    Process cli({TARNWELL_CLI, "--device", printer.device, "set", "--pin", "5.1=off"}, dir.path);
    ASSERT_TRUE(WaitFor([&] { return printer.Received().find(kEnterUserMode) != std::string::npos; }, 20s))
        << cli.Err();
    std::this_thread::sleep_for(1s); // inside the two seconds of the printer's restart
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(30s), 130) << cli.Err();
    EXPECT_NE(
        cli.Err().find("tarnwell-cli: interrupted: the link broke while the printer was being set: it may "
                       "still be in its setting mode, where it prints nothing; switch it off and on to end "
                       "it."),
        std::string::npos)
        << cli.Err();
}

// Told to end twice while the printer holds the program in its setting mode, the program ends at
// once and says that the printer may still be in it: not that the link broke, nor (in a fleet) that
// the printer is unchanged.
TEST(Interrupt, ASecondRequestInsideTheSettingModeSaysThePrinterMayBeInIt) {
    TempDir dir("tarnwell-outside");
    std::ofstream(dir.path / "profile.json") << R"({"switches": {"5": {"1": "off"}}})";
    struct Case {
        std::vector<std::string> args; // after the device
        std::string said;
    };
    const Case cases[] = {
        {{"set", "--pin", "5.1=off"},
         "tarnwell-cli: interrupted: the program ended while the printer was in its setting mode: it may "
         "still be "
         "in it, where it prints nothing; switch it off and on to end it."},
        {{"set", "--profile", (dir.path / "profile.json").string()},
         "  being set when the program ended: it may hold part of the change, or still be in its setting "
         "mode"},
    };
    for (const Case& c : cases) {
        Printer printer(dir.path, "slow-" + std::to_string(&c - cases), {"--fault", "usermode:delay=5000"});
        std::vector<std::string> args{TARNWELL_CLI, "--device", printer.device};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Process cli(args, dir.path);
        ASSERT_TRUE(
            WaitFor([&] { return printer.Received().find(kEnterUserMode) != std::string::npos; }, 20s))
            << cli.Err();
        // Asked again until it ends: a request sent before the first was taken would merge with it.
        const auto start = Clock::now();
        cli.Signal(SIGINT);
        while (cli.Running() && Clock::now() - start < 4s) {
            std::this_thread::sleep_for(100ms);
            if (cli.Running()) cli.Signal(SIGINT);
        }
        EXPECT_EQ(cli.Wait(1s), 130) << c.args.front() << ": " << cli.Err();
        // It ended before the printer, still holding the enter command 5 s, took the end.
        EXPECT_EQ(printer.Received().find(kEndUserMode), std::string::npos);
        EXPECT_NE(cli.Err().find(c.said), std::string::npos) << cli.Err();
    }
}

TEST(Interrupt, AnInterruptedFleetSaysWhereEachPrinterStands) {
    TempDir dir("tarnwell-outside");
    std::ofstream(dir.path / "profile.json") << R"({"switches": {"5": {"1": "off"}}})"; // on as it comes
    // The writing printer holds the program in its setting mode well past the silent one's 1 s
    // limit, so that the silent one has failed by the time the program says where each stands.
    Printer writing(dir.path, "writing", {"--fault", "usermode:delay=3000"});
    Printer silent(dir.path, "silent", {"--silent"});
    Process cli({TARNWELL_CLI, "set", "--profile", (dir.path / "profile.json").string(), "--device",
                 writing.device, "--device", silent.device},
                dir.path);
    ASSERT_TRUE(WaitFor([&] { return writing.Received().find(kEnterUserMode) != std::string::npos; }, 20s))
        << cli.Err();
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(30s), 130) << cli.Err();
    EXPECT_NE(writing.Received().find(kEndUserMode), std::string::npos);
    const std::string err = cli.Err();
    EXPECT_NE(err.find("interrupted; where each printer stands:"), std::string::npos) << err;
    EXPECT_NE(err.find("  " + writing.device + "  changed\n"), std::string::npos) << err;
    EXPECT_NE(err.find("  " + silent.device + "  failed: "), std::string::npos) << err;
}

// The work ends just as the request to end is being served: the request decides how the program
// ends, and its cleanup and report run, whichever thread gets there first.
TEST(Interrupt, ARequestBeingServedDecidesHowTheProgramEndsThoughItsWorkIsDone) {
    TempDir dir("tarnwell-outside");
    for (const char* mode : {"return", "finish"}) {
        for (int run = 0; run < 20; ++run) {
            const Outcome r = RunIn(dir.path, {ENDING_HELPER, mode}, 20s);
            ASSERT_EQ(r.code, 130) << mode << " run " << run << ": " << r.out << r.err;
            EXPECT_EQ(r.out, "report\ncleanup ran\n") << mode << " run " << run;
        }
    }
}

// While the program waits for a printer to leave its setting mode, a second request to end does
// not wait: the program ends at once, with the status of a process ended by that signal.
TEST(Interrupt, ASecondRequestWhileThePrinterLeavesItsSettingModeEndsAtOnce) {
    TempDir dir("tarnwell-outside");
    for (const int signal : {SIGINT, SIGTERM}) {
        const auto start = Clock::now();
        const Outcome r = RunIn(dir.path, {ENDING_HELPER, "twice", std::to_string(signal)}, 20s);
        EXPECT_EQ(r.code, 128 + signal) << r.out << r.err;
        EXPECT_EQ(r.out, "waiting\ncleanup ran\n");
        // The first request alone would wait up to 30 s for the work.
        EXPECT_LT(Clock::now() - start, 5s);
    }
}

// ---- Smaller things a user meets

TEST(Input, EmptyNamesAndNamedPipesAreHandledAsAUserExpects) {
    TempDir dir("tarnwell-outside");
    Printer printer(dir.path, "printer");
    const Outcome empty = RunIn(dir.path, {TARNWELL_CLI, "--device", printer.device, "get", "--sts", ""});
    EXPECT_EQ(empty.code, 2);
    EXPECT_NE(empty.err.find("No file name was given."), std::string::npos) << empty.err;

    // A named pipe is refused at once wherever a file is read: nothing waits for a writer.
    const fs::path pipe = dir.path / "pipe", pipeSts = dir.path / "pipe.sts";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(pipeSts.c_str(), 0600), 0);
    const fs::path profile = dir.path / "profile.json";
    std::ofstream(profile) << R"({"switches": {"5": {"1": "on"}}})";
    struct Case {
        std::vector<std::string> args;
        fs::path named;
    };
    const std::vector<Case> cases{
        {{"--device", printer.device, "send", "--file", pipe.string()}, pipe},
        {{"--device", printer.device, "download-font", pipe.string()}, pipe},
        {{"set", "--profile", pipe.string(), "--device", printer.device}, pipe},
        {{"set", "--profile", profile.string(), "--devices", pipe.string(), "--dry-run"}, pipe},
        {{"diff", pipe.string(), profile.string()}, pipe},
        {{"diff", printer.device, pipeSts.string()}, pipeSts},
        {{"show", pipeSts.string()}, pipeSts},
        {{"--device", printer.device, "set", "--sts", pipeSts.string()}, pipeSts},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{TARNWELL_CLI};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto start = Clock::now();
        const Outcome r = RunIn(dir.path, args, 10s);
        EXPECT_EQ(r.code, 2) << c.args[2] << ": " << r.err;
        EXPECT_NE(r.err.find(c.named.string() + " is a pipe, not a file; nothing was read."),
                  std::string::npos)
            << r.err;
        EXPECT_LT(Clock::now() - start, 5s);
    }
    // Nor is standard input taken by a name of the system's that leads to a pipe.
    Process byName(
        {TARNWELL_CLI, "set", "--profile", profile.string(), "--devices", "/dev/stdin", "--dry-run"},
        dir.path, true);
    EXPECT_EQ(byName.Wait(10s), 2);
    EXPECT_NE(byName.Err().find("/dev/stdin is a pipe, not a file; nothing was read."), std::string::npos)
        << byName.Err();
    EXPECT_EQ(printer.Received(), "") << "the printer was reached";

    // Standard input is read where an option says so ("-"): a command file, a printer list, a profile.
    Process send({TARNWELL_CLI, "--device", printer.device, "send", "--file", "-"}, dir.path, true);
    send.Give("\x1b\x40");
    send.CloseInput();
    EXPECT_EQ(send.Wait(20s), 0) << send.Err();
    EXPECT_TRUE(WaitFor([&] { return printer.Received().find("1b 40") != std::string::npos; }, 2s));
    Process fleet({TARNWELL_CLI, "set", "--profile", profile.string(), "--devices", "-", "--dry-run"},
                  dir.path, true);
    fleet.Say("# the store's printers");
    fleet.Say(printer.device);
    fleet.CloseInput();
    EXPECT_EQ(fleet.Wait(20s), 0) << fleet.Err();
    EXPECT_NE(fleet.Out().find(printer.device), std::string::npos) << fleet.Out();
    Process bad({TARNWELL_CLI, "set", "--profile", "-", "--device", printer.device, "--dry-run"}, dir.path,
                true);
    bad.Give(R"({"switches": {"5": {"1": "maybe"}}})");
    bad.CloseInput();
    EXPECT_EQ(bad.Wait(20s), 2);
    EXPECT_NE(bad.Err().find("tarnwell-cli: standard input is not a profile: "), std::string::npos)
        << bad.Err();
    const Outcome both = RunIn(
        dir.path, {TARNWELL_CLI, "set", "--profile", "-", "--devices", "-", "--device", printer.device});
    EXPECT_EQ(both.code, 2);
    EXPECT_NE(both.err.find("only one of --profile and --devices can be read from standard input"),
              std::string::npos)
        << both.err;
}

} // namespace
