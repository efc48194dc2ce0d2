// How close each printer conversation comes to its floor, and what the programs cost to start and
// to keep open. Run by `make bench` under umockdev-wrapper (for the emulated serial line).
//
// The floor of a conversation is what its rules make it take at the least: every fixed wait, the
// whole time limit of every read that brought nothing, the gap after the last byte of a read that
// brought less than it asked for, and the time the bytes written need on the line. The figures are
// medians of several runs; a run's CPU time is that of the thread that holds the conversation.

#include "fleet/FleetApply.h"
#include "fleet/FleetStatus.h"
#include "link/HostAddress.h"
#include "link/PrinterLink.h"
#include "link/SerialPort.h"
#include "protocol/Conversations.h"
#include "status/StatusSession.h"
#include "util/Messages.h"
#include "util/Pauser.h"

#include "PrinterModel.h"
#include "SimServer.h"
#include "Testbed.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tarnwell;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr int kRuns = 5;
constexpr uint32_t kBaud = 9600;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double ThreadCpuMs() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Sleeps as the command-line tool does, and adds up what it was asked to wait.
class CountingPauser final : public Pauser {
  public:
    void Pause(milliseconds d) override {
        floorMs += static_cast<double>(d.count());
        std::this_thread::sleep_for(d);
    }
    double floorMs = 0;
};

// The platform's transport, with the floor of each read and write added up as it goes.
class MeasuredTransport final : public Transport {
  public:
    MeasuredTransport(std::unique_ptr<Transport> inner, InterfaceType type, double& floorMs)
        : inner_(std::move(inner)), type_(type), floorMs_(floorMs) {}
    int Configure(const LinkSettings& s) override {
        settings_ = s;
        return inner_->Configure(s);
    }
    int Open() override { return inner_->Open(); }
    void Close() override { inner_->Close(); }
    uint32_t Write(const uint8_t* b, uint32_t n) override { return Wrote(inner_->Write(b, n)); }
    uint32_t WritePart(const uint8_t* b, uint32_t n) override { return Wrote(inner_->WritePart(b, n)); }
    int32_t Read(uint8_t* buffer, uint32_t size) override {
        const int32_t got = inner_->Read(buffer, size);
        const bool serial = type_ == InterfaceType::Serial;
        if (got <= 0) {
            floorMs_ += serial ? static_cast<double>(
                                     (SerialPort::kReadConstant + SerialPort::kReadPerByte * size).count())
                               : 1000.0; // the network link's receive limit
        } else if (serial && static_cast<uint32_t>(got) < size) {
            floorMs_ += static_cast<double>(SerialPort::kReadInterval.count());
        }
        return got;
    }

  private:
    uint32_t Wrote(uint32_t n) {
        if (const SerialLink* serial = settings_.as<SerialLink>()) floorMs_ += Ms(LineTime(serial->line, n));
        return n;
    }
    std::unique_ptr<Transport> inner_;
    InterfaceType type_;
    double& floorMs_;
    LinkSettings settings_;
};

struct QuietView final : StatusView {
    void ShowMessage(const Message&) override {}
};

// The simulated printer on the far end of an emulated serial line that sends at kBaud: what the
// program writes waits in the line (and in its output queue, as the driver reports it) for as long
// as its characters take.
class SerialLine {
  public:
    SerialLine(testing::Testbed& tb, int end, qtxsim::PrinterModel& model)
        : tb_(tb), end_(end), model_(model) {
        tb_.queuedOutput = 0;
        thread_ = std::thread([this] { Run(); });
    }
    ~SerialLine() {
        stop_ = true;
        thread_.join();
        tb_.queuedOutput = -1;
    }

  private:
    void Run() {
        std::deque<uint8_t> line;
        auto sent = Clock::now();
        const auto perByte = std::chrono::microseconds(10'000'000 / kBaud);
        uint8_t buf[4096];
        while (!stop_) {
            pollfd p{end_, POLLIN, 0};
            if (::poll(&p, 1, 1) > 0) {
                const ssize_t n = ::read(end_, buf, sizeof buf);
                if (n > 0) {
                    if (line.empty()) sent = Clock::now();
                    line.insert(line.end(), buf, buf + n);
                }
            }
            // The characters whose time on the line is over reach the printer.
            std::vector<uint8_t> arrived;
            while (!line.empty() && Clock::now() - sent >= perByte) {
                arrived.push_back(line.front());
                line.pop_front();
                sent += perByte;
            }
            tb_.queuedOutput = static_cast<int>(line.size());
            if (!arrived.empty()) model_.Feed(arrived.data(), arrived.size());
            size_t m;
            while ((m = model_.TakeOutput(buf, sizeof buf)) > 0)
                [[maybe_unused]] auto w = ::write(end_, buf, m);
        }
    }
    testing::Testbed& tb_;
    int end_;
    qtxsim::PrinterModel& model_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Figures {
    double wallMs = 0, floorMs = 0, cpuMs = 0;
};

using Conversation = std::function<bool(PrinterLink&, Pauser&, StatusView&)>;

Figures RunOnce(const LinkSettings& settings, const Conversation& conversation) {
    double floor = 0;
    CountingPauser pauser;
    QuietView view;
    PrinterLink link(LinkContext{&pauser}, [&](InterfaceType t, const LinkContext& c) {
        return std::make_unique<MeasuredTransport>(MakePlatformTransport(t, c), t, floor);
    });
    const double cpu0 = ThreadCpuMs();
    const auto start = Clock::now();
    const bool ok = CheckCommunication(link, settings, pauser, view) && conversation(link, pauser, view);
    link.Close();
    Figures f{Ms(Clock::now() - start), floor + pauser.floorMs, ThreadCpuMs() - cpu0};
    if (!ok) std::fprintf(stderr, "bench: a conversation failed\n");
    return f;
}

Figures Measure(const LinkSettings& settings, const Conversation& c, int runs = kRuns) {
    std::vector<double> wall, floor, cpu;
    for (int i = 0; i < runs; ++i) {
        const Figures f = RunOnce(settings, c);
        wall.push_back(f.wallMs);
        floor.push_back(f.floorMs);
        cpu.push_back(f.cpuMs);
    }
    return {Median(wall), Median(floor), Median(cpu)};
}

bool WithSession(PrinterLink& link, Pauser& pauser, StatusView& view,
                 const std::function<bool(StatusSession&)>& body) {
    StatusSession session(link, pauser, view);
    session.Open();
    return session.StartupHandshake() && body(session);
}

const std::vector<std::pair<const char*, Conversation>>& Conversations() {
    static const std::vector<std::pair<const char*, Conversation>> list{
        {"check", [](PrinterLink&, Pauser&, StatusView&) { return true; }},
        {"selftest",
         [](PrinterLink& l, Pauser& p, StatusView&) {
             SelfTest(l, p);
             return true;
         }},
        {"print-codepage",
         [](PrinterLink& l, Pauser& p, StatusView& v) {
             return WithSession(l, p, v, [](StatusSession& s) {
                 s.PrintFullCodepage();
                 return true;
             });
         }},
        {"print-status",
         [](PrinterLink& l, Pauser& p, StatusView& v) {
             return WithSession(l, p, v, [](StatusSession& s) { return s.PrintStatus(); });
         }},
        {"get",
         [](PrinterLink& l, Pauser& p, StatusView& v) {
             return WithSession(l, p, v, [](StatusSession& s) { return s.GetStatus(); });
         }},
        {"set",
         [](PrinterLink& l, Pauser& p, StatusView& v) {
             return WithSession(l, p, v, [](StatusSession& s) { return s.GetStatus() && s.SetStatus(); });
         }},
        // The command line's set: the same, and the switches read back after the restart.
        {"set, read back",
         [](PrinterLink& l, Pauser& p, StatusView& v) {
             return WithSession(l, p, v, [](StatusSession& s) {
                 s.UseChecks({true, true});
                 return s.GetStatus() && s.SetStatus() && s.lastSet().readBack;
             });
         }},
    };
    return list;
}

// A font-like stream of `size` bytes: the signature, then filler.
std::vector<uint8_t> FontStream(size_t size) {
    std::vector<uint8_t> s(size, 0x20);
    const uint8_t head[] = {0x1C, 0x6C, 0x64, 0x73, 0x58, 0x06};
    std::copy(std::begin(head), std::end(head), s.begin());
    return s;
}

Conversation FontDownloadOf(size_t size) {
    return [size](PrinterLink& l, Pauser& p, StatusView& v) {
        return WithSession(l, p, v, [&](StatusSession& s) {
            auto timer = s.StartFontDownload(FontStream(size));
            while (timer != StatusSession::NoTimer) {
                p.Pause(StatusSession::kFontRoundGap); // the timer's round, as the front ends wait it
                timer = s.FontTimerFired(timer);
            }
            return true;
        });
    };
}

Conversation SendOf(size_t size) {
    return [size](PrinterLink& l, Pauser&, StatusView&) {
        const std::vector<uint8_t> bytes(size, 0x20);
        return l.Write(bytes.data(), static_cast<uint32_t>(size)) == size;
    };
}

// Runs a program to its end `runs` times; the median wall time of one run.
double StartTimeMs(std::vector<std::string> args, int runs = 21) {
    std::vector<double> times;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) return -1;
        ::waitpid(pid, nullptr, 0);
        times.push_back(Ms(Clock::now() - start));
    }
    posix_spawn_file_actions_destroy(&quiet);
    return Median(times);
}

// The resident memory of a window program once it has settled, in MB.
double IdleMemoryMb(const char* program) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.emplace_back("XDG_RUNTIME_DIR=/tmp/tarnwell-bench-runtime");
    ::mkdir("/tmp/tarnwell-bench-runtime", 0700);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    double mb = -1;
    if (std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmRSS:", 6) == 0) mb = std::atof(line + 6) / 1024.0;
        std::fclose(f);
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return mb;
}

// Simulated printers on loopback addresses of their own (127.1.0.1, 127.1.0.2, ...), each served
// on a thread of its own, as a chain's printers each sit on a network of their own.
class Store {
  public:
    explicit Store(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            auto printer = std::make_unique<Printer>();
            qtxsim::ServerOptions options;
            options.tcpPort = 0;
            options.bindAddress = "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
            printer->server = std::make_unique<qtxsim::SimServer>(printer->model, options);
            std::string error;
            if (!printer->server->Start(error)) {
                std::fprintf(stderr, "bench: %s\n", error.c_str());
                continue;
            }
            links.push_back(NetworkLink{*HostFromText(options.bindAddress),
                                        static_cast<uint32_t>(printer->server->tcpPort())});
            printer->thread = std::thread([this, server = printer->server.get()] { server->Run(stop_, 5); });
            printers_.push_back(std::move(printer));
        }
    }
    ~Store() {
        stop_ = true;
        for (auto& p : printers_)
            p->thread.join();
    }
    std::vector<LinkSettings> links;

  private:
    struct Printer {
        qtxsim::PrinterModel model;
        std::unique_ptr<qtxsim::SimServer> server;
        std::thread thread;
    };
    std::atomic<bool> stop_{false};
    std::vector<std::unique_ptr<Printer>> printers_;
};

// set --profile over `count` printers of the store from `first` on: the wall time of the whole
// fleet, each printer read back and changed. `round` turns a pin one way or the other, so that
// every run changes every printer.
double FleetSetMs(const Store& store, size_t first, size_t count, int round) {
    Profile profile;
    profile.pins.Pin(5, 3) = round % 2 == 0 ? PinOn : PinOff;
    profile.namedPins = {{5, 3}};
    std::vector<std::unique_ptr<FleetPrinter>> printers;
    for (size_t i = first; i < first + count && i < store.links.size(); ++i) {
        auto p = std::make_unique<FleetPrinter>();
        p->device = "printer " + std::to_string(i);
        p->settings = store.links[i];
        printers.push_back(std::move(p));
    }
    const auto start = Clock::now();
    ApplyProfileToFleet(printers, profile, {});
    const double ms = Ms(Clock::now() - start);
    const auto notSet = std::count_if(printers.begin(), printers.end(), [](const auto& p) {
        return p->result.load() != FleetResult::Changed || !p->verified;
    });
    if (notSet > 0)
        std::fprintf(stderr, "bench: %ld of %zu printers were not set\n", static_cast<long>(notSet), count);
    return ms;
}

// A fleet of printers is set at once: 256 take about as long as one (a printer of its own).
void FleetRow(bool quick) {
    constexpr size_t kFleet = 256;
    Store store(kFleet + 1);
    std::vector<double> one, all;
    const int runs = quick ? 1 : 3;
    for (int i = 0; i < runs; ++i) {
        one.push_back(FleetSetMs(store, kFleet, 1, i));
        all.push_back(FleetSetMs(store, 0, kFleet, i));
    }
    std::printf("\n| set --profile, read back | printers | wall (ms) | floor: one printer (ms) | ratio |\n"
                "|---|---:|---:|---:|---:|\n");
    std::printf("| TCP, a loopback address each | %zu | %.0f | %.0f | %.3f |\n", kFleet, Median(all),
                Median(one), Median(all) / Median(one));
    std::fflush(stdout);
}

// The wall time of reading the live status of the first `count` printers of the store at once,
// as `tarnwell-cli status` reads them; -1 when one was not read as ready.
double StatusTimeMs(const Store& store, size_t count) {
    std::vector<std::unique_ptr<StatusPrinter>> printers;
    for (size_t i = 0; i < count && i < store.links.size(); ++i) {
        auto p = std::make_unique<StatusPrinter>();
        p->device = "printer " + std::to_string(i);
        p->settings = store.links[i];
        printers.push_back(std::move(p));
    }
    const auto start = Clock::now();
    ReadFleetStatus(printers);
    const double wall = Ms(Clock::now() - start);
    for (const auto& p : printers)
        if (AssessStatus(p->status).readiness != Readiness::Ready) return -1;
    return wall;
}

// A store's printers at once against one printer: the live status of 100 printers, each a
// simulated printer of its own, takes about the time of one.
void StatusRows(int runs) {
    constexpr size_t kStorePrinters = 100;
    Store store(kStorePrinters);
    std::vector<double> one, all;
    for (int i = 0; i < runs; ++i) {
        one.push_back(StatusTimeMs(store, 1));
        all.push_back(StatusTimeMs(store, kStorePrinters));
    }
    const double oneMs = Median(one), allMs = Median(all);
    std::printf("\n| live status over TCP | printers | wall (ms) | one printer (ms) | ratio |\n"
                "|---|---:|---:|---:|---:|\n");
    std::printf("| status | 1 | %.0f | %.0f | %.3f |\n", oneMs, oneMs, 1.0);
    std::printf("| status | %zu | %.0f | %.0f | %.3f |\n", store.links.size(), allMs, oneMs,
                oneMs > 0 ? allMs / oneMs : 0.0);
    if (oneMs < 0 || allMs < 0) std::fprintf(stderr, "bench: a printer's status was not read as ready\n");
    // What the store may cost beyond one printer.
    constexpr double kStoreRatioLimit = 1.1;
    if (oneMs > 0 && allMs > kStoreRatioLimit * oneMs)
        std::fprintf(stderr, "bench: %zu printers' status took more than %.1f times one printer's\n",
                     store.links.size(), kStoreRatioLimit);
    std::fflush(stdout);
}

void Row(const char* what, const char* link, const Figures& f) {
    std::printf("| %-16s | %-6s | %9.0f | %9.0f | %6.3f | %6.2f%% |\n", what, link, f.wallMs, f.floorMs,
                f.floorMs > 0 ? f.wallMs / f.floorMs : 0.0, f.wallMs > 0 ? 100.0 * f.cpuMs / f.wallMs : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const bool fleetOnly = argc > 1 && std::string(argv[1]) == "--fleet";
    std::signal(SIGPIPE, SIG_IGN);
    // 256 printers and their simulated counterparts take more descriptors than the usual 1024.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // The live status alone, in a few seconds.
    if (argc > 1 && std::string(argv[1]) == "--status") {
        StatusRows(kRuns);
        return 0;
    }
    if (fleetOnly) {
        FleetRow(false);
        return 0;
    }

    // A simulated printer on loopback TCP, served on a thread of its own.
    qtxsim::PrinterModel netModel;
    qtxsim::ServerOptions options;
    options.tcpPort = 0;
    qtxsim::SimServer server(netModel, options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.Run(stop, 5); });
    const LinkSettings tcp = NetworkLink{Ipv4Address{0x7F000001}, static_cast<uint32_t>(server.tcpPort())};

    // A simulated printer on an emulated serial line at 9600 bits per second.
    testing::Testbed tb;
    if (!tb.Add(testing::SerialPortText(9)) || !tb.FakeStatusIoctls("/dev/ttyS9")) {
        std::fprintf(stderr, "bench: run under umockdev-wrapper\n");
        return 1;
    }
    tb.modemLines = TIOCM_DSR | TIOCM_CTS;
    qtxsim::PrinterModel serialModel;
    SerialLine line(tb, tb.TestEnd("/dev/ttyS9"), serialModel);
    LineSettings line9600;
    line9600.baudRate = kBaud;
    const LinkSettings serial = SerialLink{"/dev/ttyS9", line9600};

    std::printf("| conversation     | link   | wall (ms) | floor (ms) | ratio | CPU     |\n");
    std::printf("|---|---|---:|---:|---:|---:|\n");
    const int runs = quick ? 1 : kRuns;
    for (const auto& [name, conversation] : Conversations()) {
        Row(name, "TCP", Measure(tcp, conversation, runs));
        Row(name, "serial", Measure(serial, conversation, runs));
    }
    Row("font 40 KB", "serial", Measure(serial, FontDownloadOf(40 * 1024), 1));

    std::printf("\n| size | send over TCP (ms) | floor (ms) | font over TCP (ms) | floor (ms) |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    for (size_t size : {size_t{1} << 10, size_t{16} << 10, size_t{64} << 10, size_t{256} << 10,
                        size_t{1} << 20, size_t{4} << 20}) {
        const int n = size >= (size_t{1} << 20) || quick ? 1 : 3;
        // Sending pauses half a second after every full 4096-byte piece: past 256 KB only the font.
        const Figures send = size <= (size_t{256} << 10) ? Measure(tcp, SendOf(size), n) : Figures{};
        const Figures font = Measure(tcp, FontDownloadOf(size), n);
        const std::string sendWall = send.wallMs > 0 ? std::to_string(static_cast<long>(send.wallMs)) : "-";
        const std::string sendFloor = send.wallMs > 0 ? std::to_string(static_cast<long>(send.floorMs)) : "-";
        std::printf("| %zu KB | %s | %s | %.0f | %.0f |\n", size >> 10, sendWall.c_str(), sendFloor.c_str(),
                    font.wallMs, font.floorMs);
        std::fflush(stdout);
    }

    FleetRow(quick);

    StatusRows(runs);

    std::printf("\n| program | start (ms) | floor: hello-world (ms) | ratio |\n|---|---:|---:|---:|\n");
    const double hello = StartTimeMs({HELLO});
    const double cli = StartTimeMs({TARNWELL_CLI, "--version"});
    std::printf("| tarnwell-cli --version | %.1f | %.1f | %.2f |\n", cli, hello, cli / hello);
#ifdef TARNWELL_GUI
    const double gui = StartTimeMs({TARNWELL_GUI, "--version"});
    std::printf("| tarnwell --version | %.1f | %.1f | %.2f |\n", gui, hello, gui / hello);
    const double guiMb = IdleMemoryMb(TARNWELL_GUI), qtMb = IdleMemoryMb(HELLO_QT);
    std::printf("\n| window | idle resident memory (MB) | floor: Qt hello-world (MB) | ratio "
                "|\n|---|---:|---:|---:|\n");
    std::printf("| tarnwell | %.1f | %.1f | %.2f |\n", guiMb, qtMb, guiMb / qtMb);
#endif

    stop = true;
    serving.join();
    return 0;
}
