// qtx-printer-sim as a process, with clients on loopback TCP as point-of-sale software and the
// command-line tool use it: recorded jobs of other encoders, live status during a job, a second
// client waiting its turn, memory over many large jobs, and its options.

#include "ChildProcess.h"
#include "DeviceStandIn.h"
#include "SimJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using testsupport::Process;
using testsupport::ReadFile;
using testsupport::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Also bounds how long a process may take to exit and how long AwaitReceipt polls by default. The
// waits end as soon as their condition holds, so the full ten seconds is spent only when something
// failed.
constexpr auto kStartLimit = 10s;  // for the simulator to listen
constexpr auto kReplyLimit = 2s;   // for a reply that must come
// A passing check for silence waits this time out in full, as Receive has nothing to return early
// for. It also ends the draining loop of the client that never reads.
constexpr auto kQuietTime = 300ms; // for showing that nothing comes
// Measured from just before a request is sent until its reply is in hand, so it includes whatever
// part of the job before it the simulator still has to work through.
constexpr auto kLiveStatusLimit = 50ms;
// The default for Finish, where it covers the whole wait for the close. In the test of the client
// that never reads it bounds each single wait for room to send.
constexpr auto kJobLimit = 30s; // for a job of some megabytes to be taken

// The first line of every receipt of the printer as it leaves the factory: the settings in force.
const std::string kHeader =
    "[code page: PC437 (USA: Standard Europe), font: Font A (12x24), double-byte font: "
    "none, emulation: Emulation 1, cutter: Full Cutting]\n";

// Copies by iterator range, so zero bytes inside a recorded job are kept and not taken as an end.
Bytes ReadBytes(const fs::path& p) {
    const std::string s = ReadFile(p);
    return Bytes(s.begin(), s.end());
}

// The bytes of the string as they stand, with no terminating zero, which would otherwise reach the
// printer as one more byte of the job.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The two must be different vectors: inserting a vector's own range into itself is undefined once
// the storage moves.
void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A client of the simulated printer, as point-of-sale software is.
class Client {
  public:
    // A failed connect is kept in connected_ and not asserted, since one test expects the refusal.
    // TCP_NODELAY sends a three-byte status request at once instead of holding it back behind
    // unacknowledged data, which would spoil the timing checks. The kernel completes a connection
    // before the simulator accepts it, so being connected does not mean being served.
    explicit Client(int port, const char* address = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address, &a.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    // The object owns its descriptor, so a Client is used in place and not copied: a copy would
    // close the same number twice. Leaving the scope ends the connection even when Finish was not
    // called.
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }

    // Returns once the kernel has taken the bytes, not once the printer has worked through them; a
    // test that needs the latter sends a status request and waits for its answer. The return type
    // has to stay void because ASSERT_GT returns from the function. A failure there ends Send
    // alone, and the calling test goes on.
    void Send(const Bytes& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error the assertion can
            // show; without it SIGPIPE would end the whole test program.
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            ASSERT_GT(n, 0) << std::strerror(errno);
            done += static_cast<size_t>(n);
        }
    }
    // What arrives until `count` bytes are there or `limit` passed.
    Bytes Receive(size_t count, std::chrono::milliseconds limit) {
        Bytes got;
        // One deadline for the whole call, so replies that trickle in byte by byte cannot stretch
        // the limit.
        const auto end = Clock::now() + limit;
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd p{fd_, POLLIN, 0};
            // A timeout and a failed poll both end the wait with what has come so far and leave
            // closedByPeer_ alone. That lets a caller tell silence from a closed connection.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            uint8_t buf[4096];
            // Reads no more than was asked for, so later bytes stay in the socket for the next
            // call: with four bytes waiting, Receive(1, ...) takes one and leaves three. With a
            // count of SIZE_MAX the buffer size is the limit.
            const ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, count - got.size()), 0);
            // An orderly close (0) and an error such as a reset (-1) both count as closed by the
            // printer.
            if (n <= 0) {
                closedByPeer_ = true;
                break;
            }
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    // Ends the job and takes everything the printer still sends until it closes.
    Bytes Finish(std::chrono::milliseconds limit = kJobLimit) {
        ::shutdown(fd_, SHUT_WR);
        // Only the sending side was shut down, so replies still arrive. No count can be reached
        // here, which leaves the close or the limit to end the reading. Once the close is seen,
        // the printer is done with this connection and a test may look at the receipts.
        Bytes got = Receive(SIZE_MAX, limit);
        EXPECT_TRUE(closedByPeer_) << "the printer did not close the connection";
        return got;
    }
    // Says only what a Receive has already met. A test has to call Receive or Finish first, even
    // if it drops the bytes, or a close that already happened still reads as false.
    bool closedByPeer() const { return closedByPeer_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool closedByPeer_ = false;
};

// The simulated printer on a free port, with a state file, a log and receipts in a directory.
class Sim {
  public:
    // Starts the simulator and returns once it listens or kStartLimit has passed. A constructor
    // cannot use ASSERT, so a failed start shows as port 0, and each test checks the port before
    // it connects. Port 0 on the command line lets the system pick a free one, so that tests can
    // run side by side.
    explicit Sim(std::vector<std::string> extra = {}, bool console = false) {
        std::vector<std::string> args{QTX_PRINTER_SIM,
                                      "--tcp",
                                      "0",
                                      "--state",
                                      (dir.path / "state").string(),
                                      "--log",
                                      (dir.path / "log").string(),
                                      "--receipts",
                                      receipts().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        if (console) args.push_back("--console");
        // Has to come before the process starts: the simulator refuses a receipts directory that
        // does not exist.
        fs::create_directories(receipts());
        process = std::make_unique<Process>(args, dir.path, console);
        const auto end = Clock::now() + kStartLimit;
        while (Clock::now() < end) {
            const std::string out = process->Out();
            // The output is polled while it is being written, so the address may be there in part.
            // Waiting for the newline behind it keeps a half-written port such as "401" of "40123"
            // from being taken as the number.
            if (const auto at = out.find("listening on ");
                at != std::string::npos && out.find('\n', at) != std::string::npos) {
                port = std::stoi(out.substr(out.rfind(':') + 1));
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    fs::path receipts() const { return dir.path / "receipts"; }
    // Receipts are numbered from 1 through the life of the process, across connections, and padded
    // to four digits: 1 is job-0001.txt.
    std::string Receipt(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "job-%04d.txt", n);
        return ReadFile(receipts() / name);
    }
    // Counts whatever entries the directory holds, so an unexpected extra receipt shows even if
    // its number is not known.
    size_t ReceiptCount() const {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(receipts()), fs::directory_iterator{}));
    }
    std::string device() const { return "socket://127.0.0.1:" + std::to_string(port); }
    // Resident memory in kB, from /proc.
    long Resident() const {
        // The line reads like "VmRSS:    5120 kB". Dropping its first six characters leaves the
        // number, with stol skipping the blanks before it and stopping at the unit. A process
        // without such a line gives -1, which the memory test refuses as a starting value.
        std::istringstream status(ReadFile("/proc/" + std::to_string(process->pid()) + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

    // Declared before the process, so it exists when the constructor builds the paths and is
    // destroyed after the process object.
    TempDir dir;
    std::unique_ptr<Process> process;
    // Stays 0 until the listening line was read.
    int port = 0;
};

struct ToolRun {
    int code;
    std::string out, err;
};

// Waits for the exit before it reads the two outputs, so both are complete.
ToolRun RunTool(const std::vector<std::string>& args, const fs::path& dir) {
    Process p(args, dir);
    const int code = p.Wait();
    return {code, p.Out(), p.Err()};
}

ToolRun Cli(const Sim& sim, std::vector<std::string> args) {
    args.insert(args.begin(), {TARNWELL_CLI, "--device", sim.device()});
    return RunTool(args, sim.dir.path);
}

// Beside each .bin of raw bytes lies a .txt of the same name with the preview expected from it.
Bytes RecordedJob(const char* name) {
    return ReadBytes(fs::path(RECEIPTS_DIR) / (std::string(name) + ".bin"));
}

// A job's whole preview cut into its receipts: each ends after a cut line; what follows the last cut
// is a receipt of its own unless it is only paper fed.
std::vector<std::string> ReceiptsOf(const std::string& preview) {
    std::vector<std::string> out;
    std::string current;
    std::istringstream in(preview);
    for (std::string line; std::getline(in, line);) {
        current += line + "\n";
        // Matches both "-------- cut --------" and "-------- partial cut --------", the blanks
        // included, so an ordinary line of dashes ends no receipt.
        if (line.starts_with("-------- ") && line.ends_with(" --------"))
            out.push_back(std::exchange(current, {}));
    }
    // "a", a cut line and two empty lines give one receipt, while "a", a cut line and "b" give
    // two.
    if (current.find_first_not_of('\n') != std::string::npos) out.push_back(current);
    return out;
}

// Waits, bounded, until the receipt file holds `expected`; what it holds then.
std::string AwaitReceipt(const Sim& sim, int n, const std::string& expected,
                         std::chrono::milliseconds limit = kStartLimit) {
    // Compares the whole text, because the file may be seen before it is there or before it is
    // complete. The last text read is returned even when time runs out, so the caller's EXPECT_EQ
    // shows how it differs. The file is read at least once, whatever the limit.
    const auto end = Clock::now() + limit;
    std::string got;
    while ((got = sim.Receipt(n)) != expected && Clock::now() < end)
        std::this_thread::sleep_for(10ms);
    return got;
}

// The order counts: the jobs are sent in it, and their receipts are looked up by number in the
// same order.
constexpr const char* kRecorded[] = {"text-styles", "codes", "images", "node-thermal"};

// Takes the settings and the state file before any job, sends recorded, generated and plain random
// data, and then asks for both again. The recorded jobs have to go first, because their receipts
// are found by numbers counted from 1.
TEST(SimProcess, RecordedJobsAndRandomDataLeaveTheStateAndSendNothingUnasked) {
    Sim sim;
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    const ToolRun before = Cli(sim, {"get", "--json"});
    ASSERT_EQ(before.code, 0) << before.err;
    const std::string stateBefore = ReadFile(sim.dir.path / "state");

    for (const char* name : kRecorded) {
        const Bytes job = RecordedJob(name);
        // Keeps an empty or cut-off recording from passing as a job that rightly got no answer.
        ASSERT_GT(job.size(), 300u) << name;
        Client c(sim.port);
        ASSERT_TRUE(c.connected());
        c.Send(job);
        EXPECT_EQ(c.Finish(), Bytes{}) << name << ": the printer sent what nobody asked for";
    }
    // Well-formed jobs of random print data: nothing asked, so nothing may come back.
    std::mt19937 random(2024);
    // A fixed seed, and mt19937 yields the same sequence everywhere, so a failing job comes again
    // on the next run.
    for (int i = 0; i < 3; ++i) {
        Bytes source(120000);
        for (auto& b : source)
            b = static_cast<uint8_t>(random());
        qtxsim::testing::ByteSource s(source.data(), source.size());
        Client c(sim.port);
        c.Send(qtxsim::testing::MakeJob(s, 200000));
        EXPECT_EQ(c.Finish(), Bytes{}) << "random print data, job " << i;
    }
    // Plain random bytes, which may ask for anything now and then, and end inside a command.
    for (int i = 0; i < 3; ++i) {
        Bytes noise(100000);
        for (auto& b : noise)
            b = static_cast<uint8_t>(random());
        Client c(sim.port);
        c.Send(noise);
        // The replies are not compared, since random bytes can form a status request. Finish still
        // expects the printer to close the connection.
        c.Finish();
    }

    // The noise may have stopped in the middle of a command. The tool can only succeed here if its
    // new connection is read from the start of a command and not as the rest of the old one.
    const ToolRun check = Cli(sim, {"check"});
    EXPECT_EQ(check.code, 0) << check.err;
    const ToolRun after = Cli(sim, {"get", "--json"});
    EXPECT_EQ(after.code, 0) << after.err;
    EXPECT_EQ(after.out, before.out);
    EXPECT_EQ(ReadFile(sim.dir.path / "state"), stateBefore);

    // The receipts of the recorded jobs, as previews: one a cut, paper fed after the last cut
    // making none.
    int n = 0;
    for (const char* name : kRecorded)
        for (const std::string& expected :
             ReceiptsOf(ReadFile(fs::path(RECEIPTS_DIR) / (std::string(name) + ".txt"))))
            EXPECT_EQ(sim.Receipt(++n), expected) << name << ", receipt " << n;
    // Four recordings with a single receipt each would give 4, so this also shows that at least
    // one of them was split at a cut.
    EXPECT_GE(n, 5);
}

// ESC Z m n k dL dH: a QR code whose data spells entering user setting mode, writing memory switch
// 1 and leaving (which restarts the printer and saves the switches), as two client libraries send
// binary codes.
TEST(SimProcess, AnEscZCodeHoldingASwitchWriteLeavesTheSwitchesAndTheTextAfterItPrints) {
    Sim sim;
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    const std::string stateBefore = ReadFile(sim.dir.path / "state");
    // Switch 1 must start out as zeros. The data would write ones to it, so obeying the data would
    // change the file.
    ASSERT_NE(stateBefore.find("1=00000000"), std::string::npos) << stateBefore;
    // Three whole commands of 8, 15 and 9 bytes, 32 in all. Each has its own length after 1D 28
    // 45: 3, 10 and 4 bytes follow. They have to be well formed, or a printer that wrongly obeyed
    // them might ignore them and the test would prove nothing.
    const Bytes data{0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 0x49, 0x4E, 0x1D, 0x28, 0x45,
                     0x0A, 0x00, 0x03, 0x01, '1',  '1',  '1',  '1',  '1',  '1',  '1',
                     '1',  0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 0x4F, 0x55, 0x54};
    Bytes job{0x1B, 0x40};
    for (int code = 0; code < 3; ++code) {
        // The last two bytes are the length of the data, low byte first: 32 and 0. The printer has
        // to skip exactly that many bytes to find the text after the code.
        Append(job, {0x1B, 0x5A, 0x00, 0x4C, 0x06, static_cast<uint8_t>(data.size()), 0x00});
        Append(job, data);
        Append(job, Text("after code " + std::to_string(code) + "\n"));
    }
    Append(job, {0x1D, 0x56, 0x00});
    Client c(sim.port);
    c.Send(job);
    EXPECT_EQ(c.Finish(), Bytes{}) << "the data was answered as commands";
    EXPECT_EQ(ReadFile(sim.dir.path / "state"), stateBefore);
    const std::string receipt = sim.Receipt(1);
    // Each code a note of its own, the text after it on the next line: seven lines with the cut,
    // after the header.
    for (int code = 0; code < 3; ++code)
        EXPECT_NE(receipt.find("\"]\nafter code " + std::to_string(code) + "\n"), std::string::npos)
            << receipt;
    // One line end for the header, two for each of the three codes (the note and its text) and one
    // for the cut: 1 + 6 + 1 = 8.
    EXPECT_EQ(std::count(receipt.begin(), receipt.end(), '\n'), 8) << receipt;
    // Bytes that cannot be printed appear in the note as a backslash, x and two digits, hence the
    // doubled backslashes in this literal.
    EXPECT_TRUE(receipt.starts_with(kHeader + "[QR code \"\\x1d(E\\x03\\x00\\x01IN")) << receipt;
    EXPECT_TRUE(receipt.ends_with("after code 2\n-------- cut --------\n")) << receipt;
}

// The settings this program writes are what the simulated printer prints with: the code page and
// the double-byte font set with tarnwell-cli, then a job without ESC t.
TEST(SimProcess, TheSettingsWrittenWithTheToolAreThoseTheNextReceiptPrintsWith) {
    Sim sim;
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    const ToolRun set =
        Cli(sim, {"set", "--setting", "codePage=PC858 (Euro)", "--setting", "doubleByteFont=GB2312"});
    ASSERT_EQ(set.code, 0) << set.err;
    // FS . and FS & switch between the single bytes of the page and the font's double bytes.
    Bytes job = Text("Total 5,00 ");
    // 0xD5 is the euro sign in PC858 but a box-drawing character in the factory page PC437, so the
    // expected text cannot come from the old setting. D6 D0 and CE C4 are the two GB2312
    // characters.
    Append(job, {0x1C, 0x2E, 0xD5, 0x0A, 0x1C, 0x26, 0xD6, 0xD0, 0xCE, 0xC4, 0x0A, 0x1D, 0x56, 0x00});
    Client c(sim.port);
    c.Send(job);
    EXPECT_EQ(c.Finish(), Bytes{});
    EXPECT_EQ(sim.Receipt(1), "[code page: PC858 (Euro), font: Font A (12x24), double-byte font: GB2312, "
                              "emulation: Emulation 1, cutter: Full Cutting]\n"
                              "Total 5,00 \u20ac\n"
                              "\u4e2d\u6587\n"
                              "-------- cut --------\n");
}

// A client that asks for status again and again and never reads: the printer goes on taking its
// data, keeps the answers its buffers hold and drops the rest, and answers once the client reads.
TEST(SimProcess, AClientThatNeverReadsIsStillTakenAndItsAnswersAreBounded) {
    Sim sim;
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    constexpr size_t kQueries = 1'000'000;
    // Far fewer answers than that fit in the printer's buffers and the client's socket.
    constexpr size_t kKeptAtMost = 512 * 1024;
    // A million requests of three bytes, each worth an answer of one byte. Keeping all the answers
    // would take about twice kKeptAtMost, so the limit below does tell a bounded buffer from one
    // that grows.
    Bytes job;
    job.reserve(kQueries * 3 + 32);
    for (size_t i = 0; i < kQueries; ++i)
        Append(job, {0x10, 0x04, 0x01});
    Append(job, Text("after the queries\n"));
    Append(job, {0x1D, 0x56, 0x00});
    // A receive buffer of a known size, so that the kernel keeps a known part of the answers.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int receiveBuffer = 65536;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(sim.port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    size_t sent = 0;
    while (sent < job.size()) {
        // Waits for room before each send, so a printer that stops reading fails the test with the
        // number of queries it took instead of blocking the test for good.
        pollfd p{fd, POLLOUT, 0};
        ASSERT_EQ(::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kJobLimit).count())), 1)
            << "the printer stopped taking data after " << sent / 3 << " queries";
        // MSG_DONTWAIT because room for some bytes is not room for three million: a blocking send
        // would stay inside the call until all were taken, and the poll above would bound nothing.
        const ssize_t n = ::send(fd, job.data() + sent, job.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        ASSERT_GT(n, 0) << std::strerror(errno);
        sent += static_cast<size_t>(n);
    }
    // The cut behind the queries ends the receipt once all of them went in, though nothing was read.
    EXPECT_EQ(AwaitReceipt(sim, 1, kHeader + "after the queries\n-------- cut --------\n", kJobLimit),
              kHeader + "after the queries\n-------- cut --------\n");
    size_t answers = 0;
    bool onlyStatus = true;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The number of answers kept is not known beforehand, so the draining ends when none has
        // come for kQuietTime.
        if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kQuietTime).count())) != 1) break;
        uint8_t buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answers += static_cast<size_t>(n);
        // Looks at each byte, so an answer of another kind anywhere among those kept is noticed.
        onlyStatus = onlyStatus && std::all_of(buf, buf + n, [](uint8_t b) { return b == 0x12; });
    }
    RecordProperty("answers_kept", std::to_string(answers));
    EXPECT_GT(answers, 0u);
    EXPECT_LE(answers, kKeptAtMost) << "the answers of a client that does not read are not bounded";
    EXPECT_TRUE(onlyStatus);
    const Bytes maker{0x1D, 0x49, 0x42};
    ASSERT_EQ(::send(fd, maker.data(), maker.size(), MSG_NOSIGNAL), 3);
    Bytes reply;
    // The nine bytes may come in pieces, so they are gathered until all are there or the limit
    // passed. Each poll waits 100 ms at most, which lets the loop look at the clock.
    for (const auto end = Clock::now() + kReplyLimit; reply.size() < 9 && Clock::now() < end;) {
        pollfd p{fd, POLLIN, 0};
        uint8_t buf[16];
        if (::poll(&p, 1, 100) != 1) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.insert(reply.end(), buf, buf + n);
    }
    EXPECT_EQ(reply, (Bytes{0x5F, 'K', 'E', 'S', 'T', 'R', 'A', 'N', 0x00})) << "answered again once read";
    ::close(fd);
}

// Sends an image, then a request right behind it, and times the answer, six times over one
// connection. The final receipt shows that the requests printed nothing and cut nothing out of the
// job around them.
TEST(SimProcess, EachLiveStatusIsAnsweredAtOnceWhileAJobComesIn) {
    Sim sim({"--paper-near-end", "--cover-open"});
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    Client c(sim.port);
    struct Request {
        Bytes bytes;
        uint8_t reply;
    };
    // The first request is answered with 0x12 in the tests that start the simulator without
    // options. The 0x1A here therefore depends on the two options given above.
    const Request requests[] = {
        {{0x10, 0x04, 0x01}, 0x1A}, {{0x10, 0x04, 0x02}, 0x16}, {{0x10, 0x04, 0x03}, 0x12},
        {{0x10, 0x04, 0x04}, 0x1E}, {{0x1D, 0x72, 0x01}, 0x03}, {{0x1D, 0x72, 0x02}, 0x00},
    };
    // Each part of the job: a line of text and a raster image of 576 x 200 dots.
    auto part = [](int n) {
        Bytes b = Text("part " + std::to_string(n) + "\n");
        // 72 bytes a row are 576 dots, and 200 rows make 14400 bytes, the amount the resize below
        // adds. With fewer, the status request after the part would be taken as dots and get no
        // answer.
        Append(b, {0x1D, 0x76, 0x30, 0x00, 72, 0x00, 200, 0x00});
        b.resize(b.size() + 72 * 200, static_cast<uint8_t>(0x10 + n)); // dots spelling DLE-like bytes
        return b;
    };
    // Counts up before each part, so the images are filled with 0x11 to 0x16.
    int n = 0;
    for (const Request& r : requests) {
        c.Send(part(++n));
        // Taken after the image was handed to the kernel and before the request, so the time to
        // send the image is not counted.
        const auto asked = Clock::now();
        c.Send(r.bytes);
        const Bytes got = c.Receive(1, kReplyLimit);
        const auto took = Clock::now() - asked;
        ASSERT_EQ(got, Bytes{r.reply}) << "request " << n;
        EXPECT_LT(took, kLiveStatusLimit)
            << "request " << n << " took "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
    c.Send(Text("end\n"));
    EXPECT_EQ(c.Finish(), Bytes{});
    EXPECT_EQ(sim.Receipt(1), kHeader +
                                  "part 1\n[image 576 x 200 dots]\npart 2\n[image 576 x 200 dots]\npart 3\n"
                                  "[image 576 x 200 dots]\npart 4\n[image 576 x 200 dots]\npart 5\n"
                                  "[image 576 x 200 dots]\npart 6\n[image 576 x 200 dots]\nend\n");
}

TEST(SimProcess, AutomaticStatusBackIsSentOnEachChange) {
    Sim sim({}, true);
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    Client c(sim.port);
    // Both commands go out together, so the single byte that comes back shows that the first sent
    // nothing ahead of the second's answer.
    c.Send({0x1D, 0x61, 0x00, 0x1D, 0x49, 0x03});
    EXPECT_EQ(c.Receive(1, kReplyLimit), Bytes{0x63});
    EXPECT_EQ(c.Receive(1, kQuietTime), Bytes{}) << "GS a 0 sends nothing";
    // Switching the reports on sends the present status at once, before anything changed. This
    // reply has to be read here, or it would be taken for the answer to the first change below.
    c.Send({0x1D, 0x61, 0x0F});
    EXPECT_EQ(c.Receive(4, kReplyLimit), (Bytes{0x10, 0x00, 0x00, 0x00}));
    sim.process->Say("cover-open on");
    EXPECT_EQ(c.Receive(4, kReplyLimit), (Bytes{0x38, 0x00, 0x00, 0x00}));
    sim.process->Say("paper-near-end on");
    // Each report holds the whole status, not just the change: the first byte keeps the open
    // cover's 0x38 while the third turns to 0x03. Closing the cover then brings back 0x10 and
    // leaves the 0x03.
    EXPECT_EQ(c.Receive(4, kReplyLimit), (Bytes{0x38, 0x00, 0x03, 0x00}));
    sim.process->Say("cover-open off");
    EXPECT_EQ(c.Receive(4, kReplyLimit), (Bytes{0x10, 0x00, 0x03, 0x00}));
    c.Send({0x1D, 0x61, 0x00});
    sim.process->Say("paper-end on");
    EXPECT_EQ(c.Receive(1, kQuietTime), Bytes{});
    sim.process->Say("frobnicate on");
    EXPECT_EQ(c.Finish(), Bytes{});
    // The error output belongs to another process and nothing on the socket tells when it was
    // written, so it is polled up to a limit.
    const auto end = Clock::now() + kReplyLimit;
    while (sim.process->Err().find("frobnicate") == std::string::npos && Clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(sim.process->Err().find("not 'frobnicate on'"), std::string::npos);
}

TEST(SimProcess, ASecondClientWaitsAndIsServedAfterTheFirst) {
    Sim sim;
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    Client first(sim.port);
    first.Send(Text("first job, part one\n"));
    first.Send({0x10, 0x04, 0x01});
    // The answer proves that the first client holds the printer before the second connects.
    // Without it, the order in which the two are served would not be fixed.
    ASSERT_EQ(first.Receive(1, kReplyLimit), Bytes{0x12}) << "the first client is being served";

    Client second(sim.port);
    ASSERT_TRUE(second.connected()) << "the second connection waits in the queue";
    second.Send(Text("second job\n"));
    second.Send({0x10, 0x04, 0x01});
    EXPECT_EQ(second.Receive(1, kQuietTime), Bytes{}) << "no answer while the first is served";

    first.Send(Text("first job, part two\n"));
    first.Send({0x1D, 0x56, 0x00});
    EXPECT_EQ(first.Finish(), Bytes{});
    // The request sent while waiting is answered now without being sent again: the bytes stayed in
    // the connection until its turn came.
    EXPECT_EQ(second.Receive(1, kReplyLimit), Bytes{0x12}) << "served once the first closed";
    EXPECT_EQ(second.Finish(), Bytes{});

    // Numbers follow the order of serving. The first job's two parts share a receipt although the
    // second client's data was sent between them, and the second receipt, which has no cut, is
    // ended by the close.
    EXPECT_EQ(sim.Receipt(1), kHeader + "first job, part one\nfirst job, part two\n-------- cut --------\n");
    EXPECT_EQ(sim.Receipt(2), kHeader + "second job\n");
}

// All three receipts go out in one Send, so it is the cut commands and not pauses or a close that
// separate them. Line feeds after a cut belong to the next receipt, which is why the third begins
// with two empty lines.
TEST(SimProcess, EachCutEndsAReceiptWhileTheConnectionStaysOpen) {
    Sim sim;
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    Client c(sim.port);
    Bytes job = Text("first receipt\n");
    Append(job, {0x1D, 0x56, 0x00}); // GS V 0
    Append(job, Text("second receipt\n"));
    Append(job, {0x1B, 0x69}); // ESC i
    Append(job, Text("\n\nthird receipt\n"));
    Append(job, {0x1B, 0x6D}); // ESC m
    Append(job, Text("\n\n")); // paper fed after the cut: no receipt
    c.Send(job);
    const std::string receipts[] = {kHeader + "first receipt\n-------- cut --------\n",
                                    kHeader + "second receipt\n-------- partial cut --------\n",
                                    kHeader + "\n\nthird receipt\n-------- partial cut --------\n"};
    // The connection stays open, so no close tells that the printer is done and each file has to
    // be awaited.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(AwaitReceipt(sim, n, receipts[n - 1]), receipts[n - 1]);
    // The connection is still open and served.
    c.Send({0x10, 0x04, 0x01});
    EXPECT_EQ(c.Receive(1, kReplyLimit), Bytes{0x12});
    EXPECT_FALSE(c.closedByPeer());
    EXPECT_EQ(c.Finish(), Bytes{});
    // Counted after the close, which would have written a fourth receipt if the fed paper had made
    // one.
    EXPECT_EQ(sim.ReceiptCount(), 3u);
}

TEST(SimProcess, AReceiptWithoutACutEndsWhenTheConnectionFallsQuietThoughItStaysOpen) {
    Sim sim;
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    Client c(sim.port);
    // The last line has no line feed, and the receipt still ends with one: an unfinished line is
    // printed when its receipt ends.
    c.Send(Text("no cut\nhalf a line"));
    // Taken before the last bytes go out, so the time measured below is never shorter than the
    // real silence. The status answer shows that the text went in.
    const auto sent = Clock::now();
    c.Send({0x10, 0x04, 0x01});
    ASSERT_EQ(c.Receive(1, kReplyLimit), Bytes{0x12});
    EXPECT_EQ(AwaitReceipt(sim, 1, kHeader + "no cut\nhalf a line\n"), kHeader + "no cut\nhalf a line\n");
    EXPECT_GE(Clock::now() - sent, 1500ms) << "the receipt ended before the connection fell quiet";
    // The same connection starts a new receipt with a header of its own; the quiet spell ended the
    // receipt, not the connection.
    c.Send(Text("next receipt\n"));
    EXPECT_EQ(c.Finish(), Bytes{});
    EXPECT_EQ(sim.Receipt(2), kHeader + "next receipt\n");
}

// A fresh simulator for each signal, with a receipt that neither a cut, a pause nor a close has
// ended. An exit code of 0 shows that the signal led to an orderly exit.
TEST(SimProcess, HangupInterruptAndTerminateWriteTheOpenReceipt) {
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        Sim sim;
        ASSERT_GT(sim.port, 0) << sim.process->Err();
        Client c(sim.port);
        c.Send(Text("open receipt\nunfinished"));
        c.Send({0x10, 0x04, 0x01}); // answered once the text before it went in
        ASSERT_EQ(c.Receive(1, kReplyLimit), Bytes{0x12}) << strsignal(signal);
        sim.process->Signal(signal);
        EXPECT_EQ(sim.process->Wait(kStartLimit), 0) << strsignal(signal) << sim.process->Err();
        EXPECT_EQ(sim.Receipt(1), kHeader + "open receipt\nunfinished\n") << strsignal(signal);
    }
}

TEST(SimProcess, AnIdleClientIsClosedAfterTheIdleTimeoutAndTheWaitingJobPrints) {
    Sim sim({"--idle-timeout", "1"});
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    Client idle(sim.port);
    idle.Send({0x10, 0x04, 0x01});
    ASSERT_EQ(idle.Receive(1, kReplyLimit), Bytes{0x12}) << "the idle client is being served";
    // Taken after the answer was read, a little later than the printer's last byte from this
    // client. The second it waits can therefore look slightly shorter from here, hence 900 ms
    // below and not 1000.
    const auto lastSent = Clock::now();

    Client waiting(sim.port);
    ASSERT_TRUE(waiting.connected());
    waiting.Send(Text("waiting job\n"));
    waiting.Send({0x10, 0x04, 0x01});
    EXPECT_EQ(waiting.Receive(1, kStartLimit), Bytes{0x12}) << "served once the idle one was closed";
    EXPECT_GE(Clock::now() - lastSent, 900ms) << "closed before it was idle for a second";
    // Nothing is expected to arrive; the call is there to read the end of the connection, without
    // which closedByPeer() would stay false.
    idle.Receive(1, kReplyLimit);
    EXPECT_TRUE(idle.closedByPeer());
    EXPECT_EQ(waiting.Finish(), Bytes{});
    // The idle client printed nothing and used up no number, so the waiting job is receipt 1.
    EXPECT_EQ(sim.Receipt(1), kHeader + "waiting job\n");
    EXPECT_NE(sim.process->Err().find("closed a connection silent for 1 s"), std::string::npos)
        << sim.process->Err();
}

TEST(SimProcess, AnIdleTimeoutOfZeroKeepsASilentClient) {
    Sim sim({"--idle-timeout", "0"});
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    Client idle(sim.port);
    idle.Send({0x10, 0x04, 0x01});
    ASSERT_EQ(idle.Receive(1, kReplyLimit), Bytes{0x12});
    Client waiting(sim.port);
    waiting.Send({0x10, 0x04, 0x01});
    // Were zero taken as no time at all, the first client would be closed at once and this request
    // answered within the 1500 ms.
    EXPECT_EQ(waiting.Receive(1, 1500ms), Bytes{}) << "served although the first was not closed";
    idle.Send({0x10, 0x04, 0x01});
    EXPECT_EQ(idle.Receive(1, kReplyLimit), Bytes{0x12}) << "the silent client is still served";
    EXPECT_EQ(idle.Finish(), Bytes{});
    EXPECT_EQ(waiting.Receive(1, kReplyLimit), Bytes{0x12});
}

// The wording is compared literally, so a new default or a reworded help text has to be changed
// here too.
TEST(SimProcess, HelpTellsTheIdleTimeoutAndItsDefault) {
    TempDir dir;
    const ToolRun r = RunTool({QTX_PRINTER_SIM, "--help"}, dir.path);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--idle-timeout SECONDS"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("default 300; 0 never closes it"), std::string::npos) << r.out;
}

TEST(SimProcess, HelpTellsThatAReceiptNamesTheSettingsInForce) {
    TempDir dir;
    const ToolRun r = RunTool({QTX_PRINTER_SIM, "--help"}, dir.path);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("memory switches and the job's commands have it print"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("names the settings in force"), std::string::npos) << r.out;
}

// Only listening: no test sends anything to an address other than loopback.
TEST(SimProcess, ListeningBeyondLoopbackIsWarnedAbout) {
    struct Case {
        const char* address;
        bool warned;
    };
    for (const Case& c : {Case{"0.0.0.0", true}, Case{"127.0.0.2", false}}) {
        TempDir dir;
        Process p({QTX_PRINTER_SIM, "--tcp", "0", "--bind", c.address}, dir.path);
        std::string out;
        const auto end = Clock::now() + kStartLimit;
        while ((out = p.Out()).find('\n') == std::string::npos && Clock::now() < end)
            std::this_thread::sleep_for(10ms);
        // rfind with position 0 can match at the start alone, so this asks whether the output
        // begins with the text.
        ASSERT_EQ(out.rfind(std::string("listening on ") + c.address + ":", 0), 0u) << out << p.Err();
        const std::string err = p.Err(); // written before the listening line
        if (c.warned) {
            EXPECT_NE(err.find(std::string("warning: listening on ") + c.address), std::string::npos) << err;
            EXPECT_NE(err.find("not a loopback address"), std::string::npos) << err;
            EXPECT_NE(
                err.find("any address of this machine can change the simulated printer's memory switches"),
                std::string::npos)
                << err;
        } else {
            EXPECT_EQ(err, "") << c.address;
        }
        p.Signal(SIGTERM);
        EXPECT_EQ(p.Wait(kStartLimit), 0) << c.address;
    }
}

TEST(SimProcess, RejectBusyTurnsASecondClientAwayAtOnce) {
    Sim sim({"--reject-busy"});
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    Client first(sim.port);
    first.Send({0x10, 0x04, 0x01});
    ASSERT_EQ(first.Receive(1, kReplyLimit), Bytes{0x12});
    Client second(sim.port);
    // The bytes are dropped: the call is there to notice the close. The first client's request
    // afterwards shows that turning the second away did not disturb it.
    second.Receive(1, kReplyLimit);
    EXPECT_TRUE(second.closedByPeer());
    first.Send({0x10, 0x04, 0x01});
    EXPECT_EQ(first.Receive(1, kReplyLimit), Bytes{0x12}) << "the first client is still served";
}

// Prints one job to warm up, measures, prints the same job ten times and measures again. Each
// print waits for the printer to close the connection, so no job is still under way when the
// memory is read.
TEST(SimProcess, ResidentMemoryStaysFlatOverTenLargeJobs) {
    Sim sim;
    ASSERT_GT(sim.port, 0) << sim.process->Err();
    // A job of about 2 MB: lines of text, a large raster image, a barcode and a QR code, again and again.
    Bytes job{0x1B, 0x40};
    std::mt19937 random(7);
    while (job.size() < 2'000'000) {
        for (int line = 0; line < 50; ++line)
            Append(job, Text("Item " + std::to_string(random() % 1000) + std::string(36, '.') + " 9.99\n"));
        // E8 03 is 1000 rows, low byte first, and at 72 bytes a row the loop below must add
        // exactly 72000 bytes, or the commands after the image would be read as dots.
        Append(job, {0x1D, 0x76, 0x30, 0x00, 72, 0x00, 0xE8, 0x03}); // 576 x 1000 dots
        for (int i = 0; i < 72 * 1000; ++i)
            job.push_back(static_cast<uint8_t>(random()));
        Append(job, {0x1D, 0x6B, 0x49, 0x06, '{', 'B', '1', '2', '3', '4'});
        Append(job, {0x1D, 0x28, 0x6B, 0x0B, 0x00, 0x31, 0x50, 0x30});
        Append(job, Text("receipt"));
        Append(job, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
    }
    Append(job, {0x1D, 0x56, 0x42, 0x00});

    // A connection of its own for each job, so what a connection holds must be released as well
    // for the memory to stay flat.
    auto print = [&] {
        Client c(sim.port);
        c.Send(job);
        EXPECT_EQ(c.Finish(), Bytes{});
    };
    print(); // the first job settles the buffers every job needs
    const long start = sim.Resident();
    ASSERT_GT(start, 0);
    for (int i = 0; i < 10; ++i)
        print();
    const long end = sim.Resident();
    RecordProperty("resident_kB_start", std::to_string(start));
    RecordProperty("resident_kB_end", std::to_string(end));
    // 4096 kB is about the size of two jobs. Keeping even one copy of each job would add some 20
    // MB over the ten and fail; memory that shrinks passes.
    EXPECT_LT(end - start, 4096) << "resident memory went from " << start << " kB to " << end << " kB";
    // The first job and the ten after it, each with one cut at its very end.
    EXPECT_EQ(sim.ReceiptCount(), 11u);
    // At least three characters of log for each byte of the eleven jobs, so the flat memory was
    // not bought by dropping data from the log.
    EXPECT_GT(fs::file_size(sim.dir.path / "log"), 11 * 3 * job.size()) << "the log has every byte";
}

TEST(SimProcess, BadOptionsAreRefusedWithAReason) {
    TempDir dir;
    // The folder and the plain file are for the cases below that name the wrong kind of path;
    // "missing" is never created.
    fs::create_directories(dir.path / "folder");
    std::ofstream(dir.path / "plain") << "x";
    // The expected text is only a part of the error output, so a case can leave out the temporary
    // directory's name. In these cases exit code 2 goes with a bad command line and 1 with a path
    // that cannot be used.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    std::vector<Case> cases{
        {{"--tcp", "abc"}, 2, "--tcp needs a number from 0 to 65535, not 'abc'"},
        {{"--tcp", "70000"}, 2, "--tcp needs a number"},
        {{"--tcp", "-1"}, 2, "--tcp needs a number"},
        {{"--tcp"}, 2, "--tcp needs a value"},
        {{"--bind", "127.0.0.300"}, 2, "--bind needs an IPv4 address"},
        {{"--bind", "localhost"}, 2, "--bind needs an IPv4 address"},
        {{"--drop-after", "ten"}, 2, "--drop-after needs a number"},
        {{"--idle-timeout", "-1"}, 2, "--idle-timeout needs a number from 0 to 86400, not '-1'"},
        {{"--idle-timeout", "5s"}, 2, "--idle-timeout needs a number"},
        {{"--idle-timeout", "86401"}, 2, "--idle-timeout needs a number"},
        {{"--idle-timeout"}, 2, "--idle-timeout needs a value"},
        {{"--version-byte", "6x"}, 2, "--version-byte needs one or two hexadecimal digits"},
        {{"--fault", "makr:silent"}, 2, "unknown request 'makr'"},
        {{"--no-tcp"}, 2, "nothing to serve"},
        {{"--frobnicate"}, 2, "unknown option '--frobnicate'"},
        {{"--tcp", "0", "--state", (dir.path / "missing" / "state").string()},
         1,
         "missing/state.tmp: No such file"},
        {{"--tcp", "0", "--state", (dir.path / "folder").string()}, 1, "folder: not a regular file"},
        {{"--tcp", "0", "--receipts", (dir.path / "missing").string()}, 1, "missing: No such file"},
        {{"--tcp", "0", "--receipts", (dir.path / "plain").string()}, 1, "plain: not a directory"},
    };
    // A log that is a device is refused: a null device of the test's own stands for the machine's.
    if (tarnwell::testing::MakeCharacterDevice(dir.path / "null", tarnwell::testing::kNullDevice))
        cases.push_back(
            {{"--tcp", "0", "--log", (dir.path / "null").string()}, 1, "null: not a regular file"});
    for (const Case& c : cases) {
        std::vector<std::string> args{QTX_PRINTER_SIM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = RunTool(args, dir.path);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[0] << ": " << r.err;
        // A refused start must not have announced a port first, since a caller that waits for that
        // line would take the simulator as running.
        EXPECT_EQ(r.out.find("listening"), std::string::npos) << c.args[0];
    }
}

TEST(SimProcess, AStateFileItCannotReadIsRefusedAndLeftAsItWas) {
    TempDir dir;
    const fs::path state = dir.path / "state";
    // The unnamed stream is destroyed at the end of the statement, so the text is written and the
    // file closed before the simulator opens it.
    std::ofstream(state) << "these are not switches\n";
    const ToolRun r = RunTool({QTX_PRINTER_SIM, "--tcp", "0", "--state", state.string()}, dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("not a state file"), std::string::npos) << r.err;
    // The unreadable file may be something of the user's given by mistake, so a refusal must not
    // replace it with fresh switches.
    EXPECT_EQ(ReadFile(state), "these are not switches\n");
}

TEST(SimProcess, ListensOnTheAddressGiven) {
    TempDir dir;
    Process p({QTX_PRINTER_SIM, "--tcp", "0", "--bind", "127.0.0.2"}, dir.path);
    std::string out;
    const auto end = Clock::now() + kStartLimit;
    while ((out = p.Out()).find('\n') == std::string::npos && Clock::now() < end)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(out.rfind("listening on 127.0.0.2:", 0), 0u) << out << p.Err();
    const int port = std::stoi(out.substr(out.rfind(':') + 1));
    Client there(port, "127.0.0.2");
    ASSERT_TRUE(there.connected());
    there.Send({0x1D, 0x49, 0x03});
    EXPECT_EQ(there.Receive(1, kReplyLimit), Bytes{0x63});
    Client elsewhere(port, "127.0.0.1");
    EXPECT_FALSE(elsewhere.connected());
}

TEST(SimProcess, TheSerialLineAnswersAndEndsAJobWhenItFallsQuiet) {
    TempDir dir;
    const fs::path link = dir.path / "tty", receipts = dir.path / "receipts";
    fs::create_directories(receipts);
    Process p({QTX_PRINTER_SIM, "--no-tcp", "--pty-link", link.string(), "--receipts", receipts.string()},
              dir.path);
    // The deadline for the start. The link is opened only after the terminal was announced.
    const auto started = Clock::now() + kStartLimit;
    while (p.Out().find("pseudo-terminal") == std::string::npos && Clock::now() < started)
        std::this_thread::sleep_for(10ms);
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // program.
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << p.Out() << p.Err();
    const Bytes job = [] {
        Bytes b = Text("over the serial line\n");
        // An image of 2 bytes by 2 rows, so the four bytes after its header, 10 04 01 1D, are
        // dots, although the first three spell a status request. The real request is the one
        // appended next.
        Append(b, {0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x02, 0x00, 0x10, 0x04, 0x01, 0x1D});
        Append(b, {0x10, 0x04, 0x04});
        return b;
    }();
    ASSERT_EQ(::write(fd, job.data(), job.size()), static_cast<ssize_t>(job.size()));
    pollfd pf{fd, POLLIN, 0};
    uint8_t reply = 0;
    ASSERT_EQ(::poll(&pf, 1, static_cast<int>(std::chrono::milliseconds(kReplyLimit).count())), 1);
    ASSERT_EQ(::read(fd, &reply, 1), 1);
    EXPECT_EQ(reply, 0x12);
    // Taken after the reply, so a little after the last byte was sent. The lower bound of 1500 ms
    // leaves room for that.
    const auto sent = Clock::now();
    const fs::path receipt = receipts / "job-0001.txt";
    // The receipt is written out when the job ends, two seconds after the last byte.
    while (ReadFile(receipt).empty() && Clock::now() < sent + kStartLimit)
        std::this_thread::sleep_for(20ms);
    EXPECT_GE(Clock::now() - sent, 1500ms) << "the job ended before the line fell quiet";
    // A serial line has no close to end a job, and this one has no cut either, so the silence
    // alone brought the receipt out.
    EXPECT_EQ(ReadFile(receipt), kHeader + "over the serial line\n[image 16 x 2 dots]\n");
    ::close(fd);
}

// Compares the whole output, so any extra line beside the name and the version fails.
TEST(SimProcess, TellsItsVersion) {
    TempDir dir;
    const ToolRun r = RunTool({QTX_PRINTER_SIM, "--version"}, dir.path);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string("qtx-printer-sim ") + TARNWELL_VERSION + "\n");
}

} // namespace
