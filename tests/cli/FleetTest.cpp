// A store of printers on the loopback network: simulated printers on 127.0.0.2 to 127.0.0.9, all
// on one port, beside a listener that is no printer, two addresses that never answer a connection
// and addresses where nothing listens. Discovery finds exactly the printers, in about one connect
// limit; a profile goes to every printer at once, one of which fails; diff compares printers,
// profiles and status files. Nothing leaves the loopback range.

#include "ChildProcess.h"
#include "link/NetPort.h"
#include "util/Json.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using Result = testsupport::Ran;

Result RunCli(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), TARNWELL_CLI);
    return testsupport::Run(args, dir);
}

in_addr_t Loopback(int last) {
    return htonl(0x7F000000u | static_cast<uint32_t>(last));
}

int BoundSocket(int last, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = Loopback(last);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A port that nothing holds on any address of 127.0.0.0/28, so that whatever answers there is ours.
int FreePortOnAll() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int probe = BoundSocket(2, 0);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(probe);
        const int port = ntohs(a.sin_port);
        bool free = true;
        for (int last = 1; last <= 14 && free; ++last) {
            const int fd = BoundSocket(last, port);
            free = fd >= 0;
            if (fd >= 0) ::close(fd);
        }
        if (free) return port;
    }
    return -1;
}

// A simulated printer on one loopback address, with its switches and log in files.
class Sim {
  public:
    Sim(const fs::path& dir, int last, int port, const std::string& initialState,
        std::vector<std::string> extra)
        : address("127.0.0." + std::to_string(last)), state(dir / (address + ".state")),
          log(dir / (address + ".log")) {
        if (!initialState.empty()) std::ofstream(state) << initialState;
        device = "socket://" + address + ":" + std::to_string(port);
        std::vector<std::string> args{QTX_PRINTER_SIM,      "--bind",  address,        "--tcp",
                                      std::to_string(port), "--state", state.string(), "--log",
                                      log.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        process_ = std::make_unique<testsupport::Process>(args, dir);
        // The first line says where it listens; a printer that could not start says nothing.
        started = process_->FirstLine(10s).starts_with("listening on " + address + ":");
    }
    std::string State() const {
        std::ifstream in(state);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string Log() const {
        std::ifstream in(log);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string address;
    fs::path state, log;
    std::string device;
    bool started = false;

  private:
    std::unique_ptr<testsupport::Process> process_;
};

} // namespace

namespace {

// A TCP listener that is no printer, such as an office page printer or a web server on the port:
// it takes connections one after another and keeps what came on each. Silent says nothing ever;
// Closer closes each connection as soon as it has accepted it; Web answers what came, once nothing
// more has come for a while (as a server waits for the end of a request), with "HTTP/1.0 200 OK"
// and closes.
class FakeDevice {
  public:
    enum class Kind { Silent, Closer, Web };
    FakeDevice(int last, int port, Kind kind = Kind::Silent) : kind_(kind), fd_(BoundSocket(last, port)) {
        ok = fd_ >= 0 && ::listen(fd_, 8) == 0;
        if (ok) thread_ = std::thread([this] { Serve(); });
    }
    ~FakeDevice() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    // What came on each connection, as hexadecimal.
    std::vector<std::string> Received() {
        std::lock_guard guard(lock_);
        return connections_;
    }
    bool ok = false;

  private:
    static constexpr auto kQuietBeforeAnswer = 300ms;

    void Serve() {
        int client = -1;
        std::optional<Clock::time_point> lastData; // of the connection under way, once something came
        while (!stop_) {
            pollfd p{client >= 0 ? client : fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                if (kind_ == Kind::Web && client >= 0 && lastData &&
                    Clock::now() - *lastData >= kQuietBeforeAnswer) {
                    static constexpr char kPage[] =
                        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html></html>";
                    (void)::send(client, kPage, sizeof kPage - 1, MSG_NOSIGNAL);
                    ::close(client);
                    client = -1;
                    lastData.reset();
                }
                continue;
            }
            if (client < 0) {
                client = ::accept(fd_, nullptr, nullptr);
                lastData.reset();
                {
                    std::lock_guard guard(lock_);
                    connections_.emplace_back();
                }
                if (kind_ == Kind::Closer) {
                    ::close(client);
                    client = -1;
                }
                continue;
            }
            uint8_t buf[256];
            const ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            lastData = Clock::now();
            {
                std::lock_guard guard(lock_);
                for (ssize_t i = 0; i < n; ++i) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02x", buf[i]);
                    connections_.back() += (connections_.back().empty() ? "" : " ") + std::string(hex);
                }
            }
        }
        if (client >= 0) ::close(client);
    }
    Kind kind_;
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> connections_;
};

// An address that never answers a connection: its listen queue is full and nobody takes from it,
// so the kernel drops every new request, as for a host that is switched off.
class BlackHole {
  public:
    BlackHole(int last, int port) : listener_(BoundSocket(last, port)) {
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = Loopback(last);
        ok = listener_ >= 0 && ::listen(listener_, 0) == 0 &&
             ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~BlackHole() {
        ::close(filler_);
        if (listener_ >= 0) ::close(listener_);
    }
    bool ok = false;

  private:
    int listener_;
    int filler_;
};

// 8 switches as the simulated printer keeps them: "N=pins", pin 8 first.
std::map<int, std::string> Switches(const std::string& state) {
    std::map<int, std::string> out;
    std::istringstream in(state);
    std::string line;
    while (std::getline(in, line))
        if (const auto eq = line.find('='); eq != std::string::npos)
            out[std::stoi(line.substr(0, eq))] = line.substr(eq + 1);
    return out;
}

void SetPin(std::map<int, std::string>& switches, int sw, int pin, bool on) {
    switches[sw][static_cast<size_t>(8 - pin)] = on ? '1' : '0';
}

std::string StateText(const std::map<int, std::string>& switches) {
    std::string out;
    for (const auto& [n, pins] : switches)
        out += std::to_string(n) + "=" + pins + "\n";
    return out;
}

const tarnwell::JsonValue* Member(const tarnwell::JsonValue& v, const char* name) {
    const tarnwell::JsonValue* m = v.Find(name);
    if (!m) ADD_FAILURE() << "no member " << name;
    static const tarnwell::JsonValue none;
    return m ? m : &none;
}

// The store: printers on 127.0.0.2 to 127.0.0.9 (127.0.0.3 and 127.0.0.7 are QTX-K510s), a
// listener that is no printer on 127.0.0.10, addresses that never answer on 127.0.0.11 and
// 127.0.0.12, and nothing on 127.0.0.1, 127.0.0.13 and 127.0.0.14 (unless a test puts a device
// that is no printer there).
class Store : public ::testing::Test {
  protected:
    static constexpr int kFirst = 2, kLast = 9;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarnwell-fleet-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Starts the printers, with the faults and switches given so far.
    void Open() {
        // Another program may take the port between the check and the start: then try another.
        for (int attempt = 0; attempt < 5 && !Start(); ++attempt)
            sims.clear();
        ASSERT_EQ(sims.size(), size_t(kLast - kFirst + 1)) << "the printers did not start";
    }
    void TearDown() override {
        sims.clear();
        fs::remove_all(dir);
    }

    bool Start() {
        port = FreePortOnAll();
        if (port < 0) return false;
        for (int last = kFirst; last <= kLast; ++last) {
            std::vector<std::string> extra;
            if (last == 3 || last == 7) extra = {"--model", "QTX-K510", "--firmware", "V2.10 K510"};
            if (const auto it = faults.find(last); it != faults.end())
                extra.insert(extra.end(), it->second.begin(), it->second.end());
            const auto state = initial.find(last);
            sims.push_back(
                std::make_unique<Sim>(dir, last, port, state == initial.end() ? "" : state->second, extra));
            if (!sims.back()->started) return false;
        }
        return true;
    }
    Sim& At(int last) { return *sims.at(static_cast<size_t>(last - kFirst)); }
    std::string Device(int last) const {
        return "socket://127.0.0." + std::to_string(last) + ":" + std::to_string(port);
    }
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    }
    Result Cli(std::vector<std::string> args) const { return RunCli(dir, std::move(args)); }

    fs::path dir;
    int port = -1;
    std::map<int, std::vector<std::string>> faults;
    std::map<int, std::string> initial; // switch states to start from, by address
    std::vector<std::unique_ptr<Sim>> sims;
};

TEST_F(Store, DiscoveryListsExactlyThePrintersInAboutOneConnectLimit) {
    ASSERT_NO_FATAL_FAILURE(Open());
    FakeDevice notAPrinter(10, port);
    BlackHole off1(11, port), off2(12, port);
    ASSERT_TRUE(notAPrinter.ok && off1.ok && off2.ok);

    // One address that never answers, alone: what one connect limit takes here and now.
    const Result one = Cli({"discover", "--network", "127.0.0.11:" + std::to_string(port)});
    EXPECT_EQ(one.rc, 1) << one.err;
    EXPECT_EQ(one.out, "");
    EXPECT_GE(one.took, tarnwell::NetPort::kConnectLimit);

    const Result all = Cli({"discover", "--network", "127.0.0.0/28:" + std::to_string(port), "--json"});
    ASSERT_EQ(all.rc, 0) << all.err;
    tarnwell::JsonError error;
    const auto doc = tarnwell::ParseJson(all.out, &error);
    ASSERT_TRUE(doc) << error.Text() << "\n" << all.out;
    std::vector<std::string> found;
    for (const auto& p : Member(*doc, "printers")->items)
        found.push_back(Member(p, "device")->text + " " + Member(p, "model")->text + " " +
                        Member(p, "firmware")->text);
    std::vector<std::string> expected;
    for (int last = kFirst; last <= kLast; ++last)
        expected.push_back(Device(last) +
                           (last == 3 || last == 7 ? " QTX-K510 V2.10 K510" : " QTX-K512 V1.02 Rev.A"));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(Member(*doc, "tried")->number, 14);
    // The listener is named as no printer, with what happened; the silent addresses are not named.
    ASSERT_EQ(Member(*doc, "others")->items.size(), 1u) << all.out;
    EXPECT_EQ(Member(Member(*doc, "others")->items[0], "device")->text,
              "socket://127.0.0.10:" + std::to_string(port));
    EXPECT_EQ(Member(Member(*doc, "others")->items[0], "why")->text, "no answer within 1 s");

    // All addresses were tried at once: two that never answer, a silent listener and eight
    // conversations took about as long as one address that never answers, not their sum.
    EXPECT_LT(all.took.count(), one.took.count() * 3 / 2)
        << all.took.count() << " ms against " << one.took.count();

    // The listener was sent the status query and nothing else, on one connection; the first
    // connection, which only tried the address, carried nothing.
    const auto received = notAPrinter.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], "");
    EXPECT_EQ(received[1], "10 04 01");

    // The same as text, one printer a line.
    const Result text = Cli({"discover", "--network", "127.0.0.2/31:" + std::to_string(port)});
    EXPECT_EQ(text.rc, 0) << text.err;
    EXPECT_EQ(text.out, Device(2) + "  QTX-K512  V1.02 Rev.A\n" + Device(3) + "  QTX-K510  V2.10 K510\n");
}

// Whatever else listens on the port of a store's network (a page printer that prints what it is
// sent, a device that hangs up, a web server) is sent only the status query, which prints nothing,
// and the list says what happened there; the printers are found as before. --probe identity sends
// the identity commands to every address that accepts, as for a printer that does not answer the
// status query.
TEST_F(Store, ASearchSendsWhatIsNoPrinterOnlyTheStatusQueryAndSaysWhatHappened) {
    ASSERT_NO_FATAL_FAILURE(Open());
    FakeDevice silent(10, port), closer(13, port, FakeDevice::Kind::Closer),
        web(14, port, FakeDevice::Kind::Web);
    ASSERT_TRUE(silent.ok && closer.ok && web.ok);
    const std::string range = "127.0.0.0/28:" + std::to_string(port);
    const std::string identity = "1b 40 1b 3d 01 1d 61 00 1d 49 03";
    struct Probe {
        std::vector<std::string> options;
        const char* sent; // what the silent device and the web server were sent after the first try
        std::map<int, std::string> says;
    };
    const std::vector<Probe> probes{
        {{},
         "10 04 01",
         {{10, "no answer within 1 s"},
          {13, "closed the connection"},
          {14, "answered, but not as a printer"}}},
        {{"--probe", "status"},
         "10 04 01",
         {{10, "no answer within 1 s"},
          {13, "closed the connection"},
          {14, "answered, but not as a printer"}}},
        {{"--probe", "identity"},
         "1b 40 1b 3d 01 1d 61 00 1d 49 03",
         {{10, "no answer within 1 s; The printer did not answer. Another program may be using it"},
          {13, "The printer closed the connection without answering. Another program may be using it"},
          {14, "answered, but not as a printer; This F/W version is not supported!!!"}}},
    };
    size_t connections = 0; // each search makes two connections to each device: a try, then the probe
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.sent);
        std::vector<std::string> args{"discover", "--network", range, "--json"};
        args.insert(args.end(), probe.options.begin(), probe.options.end());
        const Result r = Cli(args);
        ASSERT_EQ(r.rc, 0) << r.err;
        tarnwell::JsonError error;
        const auto doc = tarnwell::ParseJson(r.out, &error);
        ASSERT_TRUE(doc) << error.Text() << "\n" << r.out;
        EXPECT_EQ(Member(*doc, "printers")->items.size(), size_t(kLast - kFirst + 1)) << r.out;
        std::map<int, std::string> says;
        for (const auto& o : Member(*doc, "others")->items) {
            const std::string device = Member(o, "device")->text;
            const auto dot = device.rfind('.'), colon = device.rfind(':');
            says[std::stoi(device.substr(dot + 1, colon - dot - 1))] = Member(o, "why")->text;
        }
        ASSERT_EQ(says.size(), probe.says.size()) << r.out;
        for (const auto& [last, lead] : probe.says)
            EXPECT_EQ(says[last].substr(0, std::string(lead).size()), lead) << says[last];

        connections += 2;
        for (FakeDevice* device : {&silent, &web}) {
            const auto received = device->Received();
            ASSERT_EQ(received.size(), connections);
            EXPECT_EQ(received[connections - 2], "");
            EXPECT_EQ(received[connections - 1], probe.sent);
        }
        EXPECT_EQ(closer.Received().size(), connections);
    }

    // The list on the terminal leads with what happened as well.
    const Result text = Cli({"discover", "--network", range});
    EXPECT_EQ(text.rc, 0) << text.err;
    EXPECT_NE(text.err.find("socket://127.0.0.13:" + std::to_string(port) +
                            " accepted a connection but is no supported printer: closed the connection\n"),
              std::string::npos)
        << text.err;
    EXPECT_EQ(text.err.find("not supported!!!"), std::string::npos) << text.err;
    // The simulated printers were asked their status before anything else.
    const std::string log = At(kFirst).Log();
    EXPECT_TRUE(log.substr(0, log.find('\n')).ends_with(" 10 04 01")) << log;
}

// A printer named in a fleet command that is something else says what happened there first.
TEST_F(Store, AFleetSaysWhatHappenedAtAnAddressThatIsNoPrinter) {
    ASSERT_NO_FATAL_FAILURE(Open());
    FakeDevice silent(10, port), closer(13, port, FakeDevice::Kind::Closer),
        web(14, port, FakeDevice::Kind::Web);
    ASSERT_TRUE(silent.ok && closer.ok && web.ok);
    const fs::path profile = Write("p.json", R"({"switches": {"5": {"3": "on"}}})");
    auto device = [&](int last) {
        return "socket://127.0.0." + std::to_string(last) + ":" + std::to_string(port);
    };
    const Result r = Cli({"set", "--profile", profile.string(), "--device", Device(2), "--device", device(10),
                          "--device", device(13), "--device", device(14)});
    EXPECT_EQ(r.rc, 1) << r.err;
    const std::map<int, std::string> leads{
        {10, "no answer within 1 s; The printer did not answer. Another program may be using it"},
        {13, "The printer closed the connection without answering. Another program may be using it"},
        {14, "answered, but not as a printer; This F/W version is not supported!!!"}};
    std::istringstream lines(r.out);
    std::string line;
    std::map<int, std::string> rows;
    while (std::getline(lines, line))
        for (const auto& [last, lead] : leads)
            if (line.starts_with(device(last) + " ")) rows[last] = line;
    // The result column says failed; what happened leads the last column.
    for (const auto& [last, lead] : leads) {
        const auto at = rows[last].find(lead);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(rows[last].substr(0, at).find_last_not_of(' '),
                  rows[last].substr(0, at).rfind("failed") + 5)
            << rows[last];
    }
    EXPECT_NE(r.out.find("1 of 4 printers succeeded; 3 failed."), std::string::npos) << r.out;
}

// A dotted address is four decimal numbers wherever it is typed: 127.0.0.08 and 127.000.000.09
// are the printers on 127.0.0.8 and 127.0.0.9 (read as octal, 08 and 09 are no numbers at all).
TEST_F(Store, AddressesWithLeadingZerosReachThePrinterTheyNameInDecimal) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const Result found = Cli({"discover", "--network", "127.0.0.08/32:" + std::to_string(port)});
    EXPECT_EQ(found.rc, 0) << found.err;
    EXPECT_EQ(found.out, Device(8) + "  QTX-K512  V1.02 Rev.A\n");

    const fs::path profile = Write("p.json", R"({"switches": {"5": {"3": "on"}}})");
    const fs::path list = Write("list.txt", "socket://127.000.000.09:" + std::to_string(port) + "\n");
    const std::string before = At(9).State();
    const Result set = Cli({"set", "--profile", profile.string(), "--devices", list.string()});
    EXPECT_EQ(set.rc, 0) << set.out << set.err;
    auto switches = Switches(before);
    SetPin(switches, 5, 3, true);
    EXPECT_EQ(Switches(At(9).State()), switches);
}

TEST(Discovery, RangesAreCheckedBeforeAnythingIsSent) {
    const testsupport::TempDir dir("tarnwell-fleet");
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* says;
    };
    const std::vector<Case> cases{
        {{"discover", "--network", "10.0.0.0/21"}, 2, "holds 2046 addresses, more than a /22; add --force"},
        {{"discover", "--network", "10.0.0.0/8", "--force"}, 2, "search at most a /16"},
        {{"discover", "--network", "10.0.0/24"}, 2, "is not a network"},
        {{"discover", "--network", "224.0.0.0/24"}, 2, "holds no printer addresses"},
        {{"discover", "--force"}, 2, "--force goes with discover --network"},
        {{"discover", "--network", "::1/128"}, 2, "IPv6 ranges are not searched"},
        {{"discover", "--network", "[::1]/128:9100"}, 2, "IPv6 ranges are not searched"},
        {{"discover", "--network", "127.0.0.250:1", "--network", "127.0.0.251:1"},
         2,
         "--network is given once"},
        {{"discover", "--network", "127.0.0.250:1", "--probe", "loud"}, 2, "--probe is status or identity"},
        {{"discover", "--network", "127.0.0.250:1", "--probe", "status", "--probe", "identity"},
         2,
         "--probe is given once"},
        {{"discover", "--probe", "identity"}, 2, "--probe goes with discover --network"},
    };
    for (const Case& c : cases) {
        const Result r = RunCli(dir.path, c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args[2];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST_F(Store, AProfileGoesToEveryPrinterAndOneFailureStopsNoOther) {
    // 127.0.0.5 cannot be read whole, so it is never written; 127.0.0.9 holds the profile already.
    faults[5] = {"--fault", "switch5:prefix=41"};
    initial[4] =
        "1=00000111\n2=00000000\n3=00000000\n4=00000000\n5=00000001\n6=00000000\n11=00000000\n12=10101010\n";
    initial[9] =
        "1=01000010\n2=00000000\n3=00000000\n4=00000000\n5=00000101\n6=00000001\n11=00000000\n12=00000000\n";
    ASSERT_NO_FATAL_FAILURE(Open());

    const fs::path profile = Write("store.json", R"({
        "description": "every store",
        "settings": {"printSpeed": "220 mm/s", "printDensity": "Density Level 4"},
        "switches": {"5": {"3": "on"}, "6": {"1": "on"}}
    })");
    std::string list = "# the front of the store\n\n";
    for (int last = kFirst; last <= 7; ++last)
        list += Device(last) + "\n";
    const fs::path devices = Write("store.txt", list + "  \r\n");
    std::map<int, std::string> before;
    for (int last = kFirst; last <= kLast; ++last)
        before[last] = At(last).State();
    const std::vector<std::string> args{
        "set",      "--profile", profile.string(), "--devices", devices.string(),
        "--device", Device(8),   "--device",       Device(9),   "--json"};

    // A dry run says what would change and writes nothing.
    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");
    const Result d = Cli(dry);
    EXPECT_EQ(d.rc, 1) << d.err;
    for (int last = kFirst; last <= kLast; ++last)
        EXPECT_EQ(At(last).State(), before[last]) << last;
    const auto dryDoc = tarnwell::ParseJson(d.out);
    ASSERT_TRUE(dryDoc) << d.out;
    EXPECT_TRUE(Member(*dryDoc, "dryRun")->boolean);
    ASSERT_GE(Member(*dryDoc, "printers")->items.size(), 2u) << d.out;
    EXPECT_EQ(Member(Member(*dryDoc, "printers")->items[0], "result")->text, "would change");
    EXPECT_EQ(Member(Member(*dryDoc, "printers")->items[1], "result")->text, "unchanged");

    const Result r = Cli(args);
    EXPECT_EQ(r.rc, 1) << r.err;
    tarnwell::JsonError error;
    const auto doc = tarnwell::ParseJson(r.out, &error);
    ASSERT_TRUE(doc) << error.Text() << "\n" << r.out;
    EXPECT_EQ(Member(*doc, "succeeded")->number, 7);
    EXPECT_EQ(Member(*doc, "failed")->number, 1);
    const auto& printers = Member(*doc, "printers")->items;
    ASSERT_EQ(printers.size(), 8u);
    // The printers named by --device first, then those of the list, each in its order.
    const std::vector<int> order{8, 9, 2, 3, 4, 5, 6, 7};
    double sum = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const int last = order[i];
        const auto& p = printers[i];
        EXPECT_EQ(Member(p, "device")->text, Device(last));
        sum += Member(p, "seconds")->number;
        const std::string result = Member(p, "result")->text;
        // What each printer holds now: its own switches with exactly the profile's pins changed.
        auto want = Switches(before[last]);
        if (last == 5) {
            EXPECT_EQ(result, "failed");
            EXPECT_NE(Member(p, "error")->text.find("These memory switches did not answer: 5."),
                      std::string::npos)
                << Member(p, "error")->text;
            EXPECT_EQ(At(last).State(), before[last]);
            EXPECT_EQ(At(last).Log().find("1d 28 45 03 00 01 49 4e"), std::string::npos)
                << "user setting mode entered";
            continue;
        }
        SetPin(want, 1, 1, false); // 220 mm/s
        SetPin(want, 1, 2, true);
        SetPin(want, 1, 3, false);
        SetPin(want, 1, 6, false); // density level 4
        SetPin(want, 1, 7, true);
        SetPin(want, 5, 3, true);
        SetPin(want, 6, 1, true);
        EXPECT_EQ(At(last).State(), StateText(want)) << At(last).address;
        if (last == 9) {
            EXPECT_EQ(result, "unchanged");
            EXPECT_TRUE(Member(p, "changes")->items.empty());
            EXPECT_EQ(At(last).Log().find("1d 28 45 03 00 01 49 4e"), std::string::npos)
                << "written to needlessly";
            continue;
        }
        EXPECT_EQ(result, "changed") << Device(last) << ": " << r.err;
        EXPECT_EQ(Member(p, "model")->text, last == 3 || last == 7 ? "QTX-K510" : "QTX-K512");
        std::vector<std::string> changes;
        for (const auto& c : Member(p, "changes")->items)
            changes.push_back(Member(c, "name")->text + ": " + Member(c, "before")->text + " -> " +
                              Member(c, "after")->text);
        const std::string speedBefore = last == 4 ? "pins 1.1=on 1.2=on 1.3=on" : "300 mm/s [Default]";
        const std::vector<std::string> expected{
            "Print Speed (printSpeed): " + speedBefore + " -> 220 mm/s",
            "Print Density (printDensity): Density Level 2 -> Density Level 4",
            "Memory switch 5, [PIN 3] Two-Color Support: off (Disable) -> on (Enable)",
            "Memory switch 6, [PIN 1] Auto generate pulse to internal Buzzer: off (Disable) -> on (Enable)"};
        EXPECT_EQ(changes, expected) << Device(last);
    }
    // The printers worked at the same time: together they took far less than one after another.
    EXPECT_LT(static_cast<double>(r.took.count()) / 1000.0, sum / 3)
        << r.took.count() << " ms against " << sum << " s";

    // As a table, once more: every printer now holds the profile.
    std::vector<std::string> again = args;
    again.pop_back();
    const Result t = Cli(again);
    EXPECT_EQ(t.rc, 1);
    EXPECT_NE(t.out.find("PRINTER"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find(Device(2) + "  QTX-K512  unchanged  nothing; the printer is as the profile says"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("7 of 8 printers succeeded; 1 failed."), std::string::npos) << t.out;
}

TEST_F(Store, BadProfilesAndPrinterListsAreRefusedBeforeAnyPrinterIsTouched) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const fs::path good = Write("good.json", R"({"settings": {"printSpeed": "220 mm/s"}})");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases{
        {{"set", "--profile", Write("a.json", "{\"settings\": {\"printSpeed\": \"220 mm/s\",}}").string(),
          "--device", Device(2)},
         "a.json is not a profile: line 1, column 40: a comma may not come after the last member"},
        {{"set", "--profile", Write("b.json", "{\"settings\": {\"printSpeed\": \"225 mm/s\"}}").string(),
          "--device", Device(2)},
         "\"225 mm/s\" is not an entry of printSpeed"},
        {{"set", "--profile", Write("c.json", "{}").string(), "--device", Device(2)},
         "names no setting and no pin"},
        {{"set", "--profile", (dir / "missing.json").string(), "--device", Device(2)},
         "No such file or directory"},
        {{"set", "--profile", good.string()}, "set --profile needs the printers"},
        {{"set", "--profile", good.string(), "--device", Device(2), "--device", Device(2)}, "is named twice"},
        {{"set", "--profile", good.string(), "--device", Device(2), "--device",
          "socket://127.0.0.2:" + std::to_string(port) + "/"},
         "is named twice"},
        // Spelled otherwise, the same address and port: one printer.
        {{"set", "--profile", good.string(), "--device", Device(2), "--device",
          "socket://127.000.000.002:" + std::to_string(port)},
         "is named twice: " + Device(2) + " is the same printer"},
        {{"set", "--profile", good.string(), "--device", "socket://localhost:" + std::to_string(port),
          "--device", "socket://127.0.0.1:" + std::to_string(port)},
         "is named twice: socket://localhost:" + std::to_string(port) + " is the same printer"},
        // An IPv4 address written as IPv6 is that address.
        {{"set", "--profile", good.string(), "--device", "socket://127.0.0.1:" + std::to_string(port),
          "--device", "socket://[::ffff:127.0.0.1]:" + std::to_string(port)},
         "is named twice: socket://127.0.0.1:" + std::to_string(port) + " is the same printer"},
        {{"set", "--profile", good.string(), "--device", "socket://[::ffff:7f00:2]:" + std::to_string(port),
          "--device", Device(2)},
         "is named twice: socket://[::ffff:7f00:2]:" + std::to_string(port) + " is the same printer"},
        {{"set", "--profile", good.string(), "--devices",
          Write("n.txt", "# front\n" + Device(3) + "\n" + Device(3) + "\n").string()},
         "n.txt, line 3: the printer " + Device(3) + " is named twice"},
        {{"set", "--profile", good.string(), "--devices",
          Write("l.txt", Device(3) + "\nprinter 4\n").string()},
         "l.txt, line 2: one device URI a line"},
        {{"set", "--profile", good.string(), "--devices",
          Write("m.txt", Device(3) + "\nfile:/tmp/x\n").string()},
         "m.txt, line 2: 'file:/tmp/x' is not a printer device URI"},
        {{"set", "--profile", good.string(), "--pin", "5.1=on", "--device", Device(2)},
         "--profile is not combined with --pin"},
        {{"set", "--dry-run", "--pin", "5.1=on", "--device", Device(2)}, "--dry-run goes with set --profile"},
        {{"--device", Device(2), "--device", Device(3), "check"},
         "only set --profile takes several --device"},
    };
    for (const Case& c : cases) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.rc, 2) << c.says << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    for (int last = kFirst; last <= kLast; ++last)
        EXPECT_EQ(At(last).Log(), "") << last << " was reached";
}

TEST_F(Store, DiffComparesPrintersProfilesAndStatusFiles) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string sts = (dir / "before.sts").string(), full = (dir / "before.json").string();
    ASSERT_EQ(Cli({"--device", Device(2), "get", "--sts", sts, "--profile", full}).rc, 0);
    // A full profile names every pin; the printer it came from agrees with it in all of them.
    const Result same = Cli({"diff", full, Device(2)});
    EXPECT_EQ(same.rc, 0) << same.err;
    EXPECT_EQ(same.out, "No differences in the 64 pins that both name.\n");

    const fs::path profile =
        Write("p.json", R"({"settings": {"printSpeed": "180 mm/s"}, "switches": {"11": {"2": "on"}}})");
    ASSERT_EQ(Cli({"set", "--profile", profile.string(), "--device", Device(3)}).rc, 0);

    const Result printerAndSts = Cli({"diff", sts, Device(3)});
    EXPECT_EQ(printerAndSts.rc, 1) << printerAndSts.err;
    EXPECT_EQ(printerAndSts.out,
              sts + " | " + Device(3) +
                  " (32 pins named by both; a status file holds switches 1, 2, 11 and 12):\n"
                  "Print Speed (printSpeed): 300 mm/s [Default] | 180 mm/s\n"
                  "Memory switch 11, [PIN 2] Reserved: off (Disable) | on (Enable)\n");
    const Result profileAndPrinter = Cli({"diff", profile.string(), Device(3)});
    EXPECT_EQ(profileAndPrinter.rc, 0) << profileAndPrinter.out;
    const Result profileAndSts = Cli({"diff", profile.string(), sts});
    EXPECT_EQ(profileAndSts.rc, 1);
    EXPECT_NE(profileAndSts.out.find("Print Speed (printSpeed): 180 mm/s | 300 mm/s [Default]"),
              std::string::npos)
        << profileAndSts.out;
    const Result twoPrinters = Cli({"diff", Device(2), Device(3)});
    EXPECT_EQ(twoPrinters.rc, 1);
    EXPECT_NE(twoPrinters.out.find("(64 pins named by both):\n"), std::string::npos) << twoPrinters.out;

    // Nothing in common is said, and not passed off as agreement: a script reads 0 as "the same".
    const fs::path onlyFive = Write("five.json", R"({"switches": {"5": {"1": "on"}}})");
    const Result nothing = Cli({"diff", onlyFive.string(), sts});
    EXPECT_EQ(nothing.rc, 1);
    EXPECT_NE(
        nothing.err.find("name no pin in common; nothing was compared, so they are not reported as the same"),
        std::string::npos)
        << nothing.err;

    // A side that cannot be read ends it with 2.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> bad{
        {{"diff", Write("bad.json", "{\"settings\": }").string(), sts}, "a value is missing before '}'"},
        {{"diff", sts, "socket://127.0.0.14:" + std::to_string(port)},
         "could not be read; nothing was compared"},
        {{"diff", sts, "serial:/dev/ttyS1?flow=none"}, "flow must be hard or soft"},
        {{"diff", sts}, "diff wants 2 arguments"},
    };
    for (const Case& c : bad) {
        const Result r = Cli(c.args);
        EXPECT_EQ(r.rc, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
