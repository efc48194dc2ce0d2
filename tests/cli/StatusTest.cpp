// tarnwell-cli status as a process against simulated printers on loopback TCP: in words, as JSON,
// many at once in a table, as a monitoring check in each of its states, and followed as it
// changes; what the printer received (only the status queries, the model query, automatic status
// back on and off), and what a page printer on the port receives (nothing printable).

#include "ChildProcess.h"
#include "SimProcess.h"

#include "util/Json.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

using testsupport::Process;
using testsupport::SimProcess;
using testsupport::TempDir;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Bytes kQueries{0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04};
const Bytes kModelQuery{0x1D, 0x49, 0x43};

Bytes Plus(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using CliRun = testsupport::Ran;

CliRun Cli(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), TARNWELL_CLI);
    return testsupport::Run(args, dir, 30s);
}

// The output with the printer's port in place of PORT.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A port on which something listens that is no receipt printer (an office printer's raw port):
// it takes connections and keeps every byte, and answers nothing.
class PagePrinter {
  public:
    PagePrinter() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0) return;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            std::vector<int> clients;
            while (!stop_) {
                std::vector<pollfd> fds{{fd_, POLLIN, 0}};
                for (int c : clients)
                    fds.push_back({c, POLLIN, 0});
                if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
                if (fds[0].revents & POLLIN)
                    clients.push_back(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
                for (size_t i = 1; i < fds.size(); ++i) {
                    if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                    uint8_t buf[4096];
                    const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                    std::lock_guard guard(lock_);
                    if (n > 0) received_.insert(received_.end(), buf, buf + n);
                }
            }
            for (int c : clients)
                ::close(c);
        });
    }
    ~PagePrinter() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    Bytes Received() {
        std::lock_guard guard(lock_);
        return received_;
    }
    std::string device() const { return "socket://127.0.0.1:" + std::to_string(port); }
    int port = 0;

  private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    Bytes received_;
    std::thread thread_;
};

class StatusCli : public ::testing::Test {
  protected:
    TempDir dir{"tarnwell-status"};
    std::unique_ptr<SimProcess> Sim(std::vector<std::string> options = {}) {
        auto sim = std::make_unique<SimProcess>(QTX_PRINTER_SIM, dir.path, std::move(options));
        EXPECT_TRUE(sim->started()) << sim->Err();
        return sim;
    }
};

TEST_F(StatusCli, OnePrinterInWordsAndAsJson) {
    const auto sim = Sim({"--paper-near-end", "--drawer-high"});
    const CliRun words = Cli(dir.path, {"--device", sim->device(), "status"});
    EXPECT_EQ(words.rc, 0) << words.err;
    EXPECT_EQ(Replace(words.out, sim->device(), "URI"), "Printer: URI\n"
                                                        "Model: QTX-K512\n"
                                                        "Ready: yes, paper near its end\n"
                                                        "On line: yes\n"
                                                        "Cover: closed\n"
                                                        "Paper: near its end\n"
                                                        "Cash drawer: sensor high (connector pin 3)\n"
                                                        "Errors: none\n"
                                                        "Status bytes: 16 12 12 1e\n");
    EXPECT_EQ(words.err, "");
    const CliRun json = Cli(dir.path, {"--device", sim->device(), "status", "--json"});
    EXPECT_EQ(json.rc, 0) << json.err;
    tarnwell::JsonError error;
    const auto object = tarnwell::ParseJson(json.out, &error);
    ASSERT_TRUE(object) << error.Text() << "\n" << json.out;
    auto text = [&](const char* name) {
        const auto* v = object->Find(name);
        return v ? v->text : "(none)";
    };
    EXPECT_EQ(text("device"), sim->device());
    EXPECT_EQ(text("model"), "QTX-K512");
    EXPECT_EQ(text("state"), "warning");
    EXPECT_EQ(text("paper"), "near end");
    EXPECT_EQ(text("drawer"), "high");
    EXPECT_EQ(text("cover"), "closed");
    ASSERT_NE(object->Find("ready"), nullptr);
    EXPECT_TRUE(object->Find("ready")->boolean);
    const auto* bytes = object->Find("bytes")->Find("realTime");
    ASSERT_EQ(bytes->items.size(), 4u);
    EXPECT_EQ(bytes->items[0].number, 0x16);
    EXPECT_EQ(bytes->items[3].number, 0x1E);
    // Both asked only the status queries and the model: twice the same bytes, nothing else.
    const Bytes once = Plus(kQueries, kModelQuery);
    EXPECT_EQ(sim->Received(), Plus(once, once));
}

// Each state a monitoring system is told, with its exit status and its one line.
TEST_F(StatusCli, TheCheckSaysEachStateAsMonitoringPluginsDo) {
    struct Case {
        std::vector<std::string> sim; // the printer's options; empty name: no printer at all
        std::vector<std::string> options;
        int rc;
        std::string line; // up to the performance data
    };
    const Case cases[] = {
        {{}, {}, 0, "PRINTER OK - ready (URI, QTX-K512)"},
        {{"--paper-near-end"}, {}, 1, "PRINTER WARNING - paper near its end (URI, QTX-K512)"},
        {{"--paper-near-end"},
         {"--near-end", "critical"},
         2,
         "PRINTER CRITICAL - paper near its end (URI, QTX-K512)"},
        {{"--paper-end"}, {}, 2, "PRINTER CRITICAL - off line, paper out (URI)"},
        {{"--cover-open"}, {}, 2, "PRINTER CRITICAL - off line, cover open (URI)"},
        {{"--cutter-error"}, {}, 2, "PRINTER CRITICAL - off line, cutter error (URI)"},
        {{"--fault", "status3:silent"},
         {},
         1,
         "PRINTER WARNING - no answer to the error status (DLE EOT 3) (URI, QTX-K512)"},
    };
    for (const Case& c : cases) {
        const auto sim = Sim(c.sim);
        std::vector<std::string> args{"--device", sim->device(), "status", "--check"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun r = Cli(dir.path, args);
        EXPECT_EQ(r.rc, c.rc) << c.line << "\n" << r.err;
        const std::string line = Replace(r.out, sim->device(), "URI");
        EXPECT_EQ(line.substr(0, line.find(" | ")), c.line);
        // One line, with the time it took as performance data.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_NE(r.out.find(" | time="), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with("s;;;0\n")) << r.out;
    }
    // No printer at the address, and a check set up wrong: unknown.
    std::string device;
    {
        const auto gone = Sim();
        device = gone->device();
    }
    const CliRun unreached = Cli(dir.path, {"--device", device, "status", "--check"});
    EXPECT_EQ(unreached.rc, 3);
    EXPECT_TRUE(unreached.out.starts_with("PRINTER UNKNOWN - not reached: ")) << unreached.out;
    const CliRun wrong = Cli(dir.path, {"--device", device, "status", "--check", "--near-end", "often"});
    EXPECT_EQ(wrong.rc, 3);
    EXPECT_EQ(wrong.out, "PRINTER UNKNOWN - --near-end is warning or critical, not 'often'\n");
    const CliRun unknownOption = Cli(dir.path, {"--device", device, "status", "--check", "--warning", "5"});
    EXPECT_EQ(unknownOption.rc, 3);
    EXPECT_EQ(unknownOption.out, "PRINTER UNKNOWN - unknown option '--warning' for status\n");
}

// A page printer listening on the port gets only the four status queries, control bytes all: no
// model query, no Check Communication, nothing it would print. It answers nothing: unknown.
TEST_F(StatusCli, APagePrinterOnThePortReceivesNothingPrintable) {
    PagePrinter office;
    ASSERT_GT(office.port, 0);
    const CliRun r = Cli(dir.path, {"--device", office.device(), "status", "--check"});
    EXPECT_EQ(r.rc, 3);
    EXPECT_EQ(Replace(r.out.substr(0, r.out.find(" | ")), office.device(), "URI"),
              "PRINTER UNKNOWN - no answer within 1 s (URI)");
    const Bytes got = office.Received();
    EXPECT_EQ(got, kQueries);
    for (uint8_t b : got)
        EXPECT_TRUE(b < 0x20) << "a printable byte went out: " << int(b);
}

TEST_F(StatusCli, ManyPrintersAtOnceInOneTable) {
    const auto ready = Sim();
    const auto open = Sim({"--cover-open"});
    const auto low = Sim({"--paper-near-end"});
    const fs::path list = dir.path / "printers.txt";
    std::ofstream(list) << "# the store\n"
                        << ready->device() << "\n"
                        << open->device() << "\n\n"
                        << low->device() << "\n";
    const CliRun table = Cli(dir.path, {"status", "--devices", list.string()});
    EXPECT_EQ(table.rc, 1) << table.err; // one is not ready
    std::string out = Replace(table.out, ready->device(), "READY");
    out = Replace(out, open->device(), "OPEN ");
    out = Replace(out, low->device(), "LOW  ");
    // The column of printers is as wide as their URIs, which all have the same length here.
    const std::string pad(ready->device().size() - 7, ' ');
    EXPECT_EQ(out, "PRINTER" + pad + "  MODEL     READY    WHY\n" + "READY  QTX-K512  yes\n" +
                       "OPEN   -         no       off line, cover open\n" +
                       "LOW    QTX-K512  yes      paper near its end\n" +
                       "2 of 3 printers ready; 1 not ready.\n")
        << table.out;
    // The same as JSON, and every printer ready: exit status 0.
    const CliRun json =
        Cli(dir.path, {"status", "--json", "--device", ready->device(), "--device", low->device()});
    EXPECT_EQ(json.rc, 0) << json.err;
    const auto object = tarnwell::ParseJson(json.out);
    ASSERT_TRUE(object) << json.out;
    ASSERT_EQ(object->Find("printers")->items.size(), 2u);
    EXPECT_EQ(object->Find("printers")->items[1].Find("device")->text, low->device());
    EXPECT_EQ(object->Find("ready")->number, 2);
    // The same printer twice is refused before any is asked.
    const CliRun twice = Cli(dir.path, {"status", "--device", ready->device(), "--devices", list.string()});
    EXPECT_EQ(twice.rc, 2);
    EXPECT_NE(twice.err.find("is named twice"), std::string::npos) << twice.err;
}

// --watch: a line with the time at each change, by the printer's automatic status back; Ctrl+C
// turns it off again and ends with 130.
TEST_F(StatusCli, WatchShowsEachChangeAndTurnsAutomaticStatusBackOffAtTheEnd) {
    const auto sim = Sim();
    Process watch({TARNWELL_CLI, "--device", sim->device(), "status", "--watch"}, dir.path);
    auto lines = [&] {
        std::vector<std::string> out;
        std::istringstream in(watch.Out());
        for (std::string line; std::getline(in, line);)
            out.push_back(line.size() > 21 ? line.substr(21) : "(short) " + line);
        return out;
    };
    auto waitFor = [&](size_t count) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (lines().size() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
    };
    // It watches once it turned automatic status back on.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (watch.Err().find("Information: watching") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(watch.Err().find("by its automatic status back"), std::string::npos) << watch.Err();
    sim->Say("cover-open on");
    waitFor(2);
    sim->Say("paper-near-end on");
    waitFor(3);
    sim->Say("cover-open off");
    waitFor(4);
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.Wait(10s), 130);
    EXPECT_EQ(lines(), (std::vector<std::string>{"ready", "not ready: off line, cover open",
                                                 "not ready: off line, cover open, paper near its end",
                                                 "ready, paper near its end"}));
    // Each line begins with its time.
    EXPECT_EQ(watch.Out().substr(4, 1) + watch.Out().substr(7, 1) + watch.Out().substr(13, 1), "--:")
        << watch.Out();
    EXPECT_EQ(sim->Received(), Plus(Plus(kQueries, kModelQuery), {0x1D, 0x61, 0x0F, 0x1D, 0x61, 0x00}));
}

// In JSON a line goes out for a change of the status too, not for the raw bytes of the printer's
// first automatic report, which says what the queries said.
TEST_F(StatusCli, WatchInJsonPrintsAnObjectForEachChangeOnly) {
    const auto sim = Sim();
    Process watch({TARNWELL_CLI, "--device", sim->device(), "status", "--watch", "--json"}, dir.path);
    auto count = [&] {
        const std::string out = watch.Out();
        return std::count(out.begin(), out.end(), '\n');
    };
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (sim->Received().size() < kQueries.size() + kModelQuery.size() + 3 &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms); // the first automatic report comes and is taken
    sim->Say("cover-open on");
    while (count() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.Wait(10s), 130);
    std::istringstream in(watch.Out());
    std::vector<std::string> states;
    for (std::string line; std::getline(in, line);) {
        const auto object = tarnwell::ParseJson(line);
        ASSERT_TRUE(object) << line;
        states.push_back(object->Find("text")->text);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"ready", "not ready: off line, cover open"})) << watch.Out();
}

// A printer that sends no automatic status back is asked every second instead.
TEST_F(StatusCli, WatchAsksEverySecondWhereNoAutomaticStatusBackComes) {
    const auto sim = Sim({"--fault", "asb:silent"});
    Process watch({TARNWELL_CLI, "--device", sim->device(), "status", "--watch"}, dir.path);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (watch.Err().find("Information: watching") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(watch.Err().find("by asking every 1 s"), std::string::npos) << watch.Err();
    sim->Say("cutter-error on");
    while (watch.Out().find("cutter error") == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.Wait(10s), 130);
    EXPECT_NE(watch.Out().find("  not ready: off line, cutter error\n"), std::string::npos) << watch.Out();
    // The queries again each round; automatic status back, turned on, is turned off at the end.
    const Bytes got = sim->Received();
    const Bytes asbOff{0x1D, 0x61, 0x00};
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(Bytes(got.end() - 3, got.end()), asbOff);
    const Bytes start = Plus(Plus(kQueries, kModelQuery), {0x1D, 0x61, 0x0F});
    EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(start.size())), start);
    EXPECT_EQ((got.size() - start.size() - asbOff.size()) % kQueries.size(), 0u);
}

TEST_F(StatusCli, UsageThatCannotWork) {
    const CliRun none = Cli(dir.path, {"status"});
    EXPECT_EQ(none.rc, 2);
    EXPECT_NE(none.err.find("status needs the printers"), std::string::npos) << none.err;
    const CliRun two = Cli(dir.path, {"status", "--watch", "--device", "socket://127.0.0.1:9", "--device",
                                      "socket://127.0.0.2:9"});
    EXPECT_EQ(two.rc, 2);
    EXPECT_NE(two.err.find("--watch follows one printer"), std::string::npos) << two.err;
    const CliRun both = Cli(dir.path, {"status", "--watch", "--check", "--device", "socket://127.0.0.1:9"});
    EXPECT_EQ(both.rc, 3);
    EXPECT_TRUE(both.out.starts_with("PRINTER UNKNOWN - --check reads the status once")) << both.out;
}

} // namespace
