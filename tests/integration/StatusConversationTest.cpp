// The live status conversation against the simulated printer in process: exactly which bytes go
// out on each kind of link (the real-time status queries, the model query only to a printer that
// answered on line, automatic status back on and off for a watch), what each condition of the
// printer reads as, and how a printer that answers some queries, none, or as no printer is told.

#include "protocol/StatusConversation.h"
#include "fleet/FleetStatus.h"
#include "fleet/WorkerPool.h"

#include "PrinterFixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/resource.h>

namespace tarnwell::testing {
namespace {

const Bytes kQuery1{0x10, 0x04, 0x01}, kQuery2{0x10, 0x04, 0x02}, kQuery3{0x10, 0x04, 0x03},
    kQuery4{0x10, 0x04, 0x04}, kModelQuery{0x1D, 0x49, 0x43}, kAsbOn{0x1D, 0x61, 0x0F},
    kAsbOff{0x1D, 0x61, 0x00};
const std::vector<Bytes> kQueries{kQuery1, kQuery2, kQuery3, kQuery4};

std::vector<Bytes> Plus(std::vector<Bytes> writes, const std::vector<Bytes>& more) {
    writes.insert(writes.end(), more.begin(), more.end());
    return writes;
}

qtxsim::Conditions With(std::initializer_list<const char*> names) {
    qtxsim::Conditions c;
    for (const char* name : names)
        EXPECT_TRUE(qtxsim::SetCondition(c, name, true)) << name;
    return c;
}

// The simulated printer in process with what a parallel port adds: status lines, and an open that
// only a printer whose lines say ready passes (the port's rule). Reads fail as closed once the
// far end has closed.
struct FarEnd {
    qtxsim::PrinterModel model;
    std::vector<Bytes> writes;
    std::optional<uint8_t> lines;
    bool closed = false;
    int opens = 0;
};

class StatusTransport final : public Transport {
  public:
    explicit StatusTransport(FarEnd& end) : end_(end) {}
    int Configure(const LinkSettings&) override { return 1; }
    int Open() override {
        ++end_.opens;
        if (end_.lines && *end_.lines != 0x80)
            return Fail(FailureKind::NotReady, "LPT1: the printer is not ready.");
        open_ = true;
        return 1;
    }
    void Close() override { open_ = false; }
    uint32_t Write(const uint8_t* bytes, uint32_t count) override {
        if (!open_ || end_.closed) return 0;
        end_.writes.emplace_back(bytes, bytes + count);
        end_.model.Feed(bytes, count);
        return count;
    }
    int32_t Read(uint8_t* buffer, uint32_t size) override {
        if (end_.closed) {
            Fail(FailureKind::Closed, "the printer closed the connection");
            return 0;
        }
        return ReadEnded(static_cast<uint32_t>(end_.model.TakeOutput(buffer, size)));
    }
    std::optional<uint8_t> PortStatusLines() override { return end_.lines; }

  private:
    FarEnd& end_;
    bool open_ = false;
};

// A transport that runs `onOpen` before it opens and `onClose` as it closes.
class Hooked final : public Transport {
  public:
    Hooked(std::unique_ptr<Transport> inner, std::function<void()> onOpen, std::function<void()> onClose = {})
        : inner_(std::move(inner)), onOpen_(std::move(onOpen)), onClose_(std::move(onClose)) {}
    int Configure(const LinkSettings& s) override { return inner_->Configure(s); }
    int Open() override {
        onOpen_();
        return inner_->Open();
    }
    void Close() override {
        inner_->Close();
        if (onClose_) onClose_();
    }
    uint32_t Write(const uint8_t* b, uint32_t n) override { return inner_->Write(b, n); }
    int32_t Read(uint8_t* b, uint32_t n) override { return inner_->Read(b, n); }

  private:
    std::unique_ptr<Transport> inner_;
    std::function<void()> onOpen_, onClose_;
};

struct StatusPrinterOn {
    explicit StatusPrinterOn(InterfaceType type)
        : type(type), link(LinkContext{&pauser}, [this](InterfaceType, const LinkContext&) {
              return std::make_unique<StatusTransport>(end);
          }) {
        if (type == InterfaceType::Parallel) end.lines = 0x80;
    }
    LinkSettings Settings() const {
        switch (type) {
        case InterfaceType::Ethernet:
            return NetworkLink{Ipv4Address{0x7F000001}, 9100};
        case InterfaceType::Serial:
            return SerialLink{"/dev/ttyS0", {}};
        case InterfaceType::Usb:
            return UsbLink{&kUsbModels[1], UsbNode{"/dev/usb/lp0"}};
        case InterfaceType::Parallel:
            break;
        }
        return ParallelLink{"/dev/lp0"};
    }
    PrinterStatus Read() { return ReadPrinterStatus(link, Settings(), pauser); }
    void Fault(const std::string& text) {
        std::string error;
        ASSERT_TRUE(qtxsim::ParseFault(text, end.model.faults, error)) << error;
    }

    InterfaceType type;
    FarEnd end;
    RecordingPauser pauser;
    PrinterLink link;
};

class StatusOn : public ::testing::TestWithParam<InterfaceType> {};

// Each condition of the printer, as the status reads it, and what went out for it: the four
// queries, and the model query only where the printer said it is on line. Nothing prints, nothing
// is initialised, no setting mode, no memory switch: the printer's own log of what it did holds
// only the status requests.
TEST_P(StatusOn, EachConditionIsReadWithTheStatusQueriesAlone) {
    const InterfaceType type = GetParam();
    struct Case {
        const char* what;
        std::initializer_list<const char*> conditions;
        const char* verdict;
    };
    const Case cases[] = {
        {"ready", {}, "ready"},
        {"paper near its end", {"paper-near-end"}, "ready, paper near its end"},
        {"paper out", {"paper-end"}, "not ready: off line, paper out"},
        {"cover open", {"cover-open"}, "not ready: off line, cover open"},
        {"off line", {"offline"}, "not ready: off line"},
        {"recoverable error", {"recoverable-error"}, "not ready: off line, recoverable error"},
        {"cutter error", {"cutter-error"}, "not ready: off line, cutter error"},
        {"unrecoverable error", {"unrecoverable-error"}, "not ready: off line, unrecoverable error"},
        {"auto-recoverable error", {"auto-recoverable-error"}, "not ready: off line, auto-recoverable error"},
        {"drawer", {"drawer-high"}, "ready"},
    };
    for (const Case& c : cases) {
        StatusPrinterOn p(type);
        p.end.model.SetConditions(With(c.conditions));
        const PrinterStatus s = p.Read();
        EXPECT_EQ(AssessStatus(s).Text(), c.verdict) << c.what;
        EXPECT_EQ(s.failure, CheckFailure::None) << c.what;
        const bool online = std::string(c.verdict).starts_with("ready");
        EXPECT_EQ(s.model, online ? "QTX-K512" : "") << c.what;
        EXPECT_EQ(p.end.writes, online ? Plus(kQueries, {kModelQuery}) : kQueries) << c.what;
        // The only wait is the text reply's, before the model is read.
        const std::vector<int> waits = !online               ? std::vector<int>{}
                                       : ReadsBytewise(type) ? std::vector<int>{100}
                                                             : std::vector<int>{200};
        EXPECT_EQ(p.pauser.waits, waits) << c.what;
        std::vector<std::string> events{"request status1", "request status2", "request status3",
                                        "request status4"};
        if (online) events.push_back("request model");
        EXPECT_EQ(p.end.model.events(), events) << c.what;
        EXPECT_TRUE(p.end.model.printData().empty()) << c.what;
        EXPECT_EQ(ReadStatusBytes(s.bytes).drawerHigh, std::string(c.what) == "drawer") << c.what;
    }
}

// A query the printer does not answer is said so; its other answers still count, and each query
// is asked in turn.
TEST_P(StatusOn, AQueryNotAnsweredIsSaidSoAndTheOthersCount) {
    StatusPrinterOn p(GetParam());
    p.Fault("status3:silent");
    p.end.model.SetConditions(With({"paper-near-end"}));
    const PrinterStatus s = p.Read();
    EXPECT_EQ(s.bytes.realTime[0], 0x12);
    EXPECT_EQ(s.bytes.realTime[1], 0x12);
    EXPECT_FALSE(s.bytes.realTime[2].has_value());
    EXPECT_EQ(s.bytes.realTime[3], 0x1E);
    EXPECT_EQ(AssessStatus(s).Text(), "ready, paper near its end, no answer to the error status (DLE EOT 3)");
    EXPECT_EQ(p.end.writes, Plus(kQueries, {kModelQuery}));
}

TEST_P(StatusOn, APrinterThatAnswersNothingGetsOnlyTheQueries) {
    StatusPrinterOn p(GetParam());
    p.Fault("status1:silent");
    p.Fault("status2:silent");
    p.Fault("status3:silent");
    p.Fault("status4:silent");
    const PrinterStatus s = p.Read();
    EXPECT_EQ(s.failure, CheckFailure::NoAnswer);
    EXPECT_EQ(p.end.writes, kQueries);
    // On a parallel port whose lines say ready, the lines still count.
    EXPECT_EQ(AssessStatus(s).Text(), GetParam() == InterfaceType::Parallel
                                          ? "ready, no answer within 1 s"
                                          : "unknown: no answer within 1 s");
}

// Bytes that are no answer (another program's automatic status back, a stray byte) are passed
// over, and the answer behind them counts.
TEST_P(StatusOn, StrayBytesBeforeAnAnswerArePassedOver) {
    StatusPrinterOn p(GetParam());
    p.Fault("status1:prefix=10000000");
    p.Fault("status2:prefix=41");
    p.end.model.SetConditions(With({"cover-open"}));
    const PrinterStatus s = p.Read();
    EXPECT_EQ(s.bytes.realTime[0], 0x1A);
    EXPECT_EQ(s.bytes.realTime[1], 0x16);
    EXPECT_EQ(AssessStatus(s).Text(), "not ready: off line, cover open");
}

INSTANTIATE_TEST_SUITE_P(AllLinks, StatusOn, ::testing::ValuesIn(AllInterfaces()),
                         [](const auto& info) { return Name(info.param); });

// What a byte-by-byte link still brings from before is read away first: a model text left over
// holds "2" (32), which has the form of a status answer.
TEST(Status, ABytewiseLinkIsReadEmptyBeforeTheFirstQuery) {
    StatusPrinterOn p(InterfaceType::Serial);
    p.end.model.SetConditions(With({"cover-open"}));
    p.end.model.Feed(kModelQuery.data(), kModelQuery.size());
    const PrinterStatus s = p.Read();
    EXPECT_EQ(s.bytes.realTime[0], 0x1A);
    EXPECT_EQ(AssessStatus(s).Text(), "not ready: off line, cover open");
}

// An address that answers, but not as a receipt printer does (a web server, an office printer's
// own protocol), gets the first query and nothing more.
TEST(Status, ADeviceThatAnswersAsNoPrinterGetsNothingButTheFirstQuery) {
    RecordingPauser pauser;
    auto* scripted = new ScriptedTransport;
    scripted->Stream(Bytes(300, 'H'));
    PrinterLink link(LinkContext{&pauser},
                     [&](InterfaceType, const LinkContext&) { return std::unique_ptr<Transport>(scripted); });
    const LinkSettings s = NetworkLink{Ipv4Address{0x7F000001}, 9100};
    const PrinterStatus status = ReadPrinterStatus(link, s, pauser);
    EXPECT_EQ(status.failure, CheckFailure::NotAPrinter);
    EXPECT_EQ(scripted->writes, std::vector<Bytes>{kQuery1});
    EXPECT_EQ(AssessStatus(status).Text(), "unknown: answered, but not as a printer");
}

TEST(Status, AParallelPortWhoseLinesSayNotReadyIsNotWrittenTo) {
    StatusPrinterOn p(InterfaceType::Parallel);
    p.end.lines = 0x8C; // selected, paper out, error
    const PrinterStatus s = p.Read();
    EXPECT_EQ(s.failure, CheckFailure::NotOpened);
    EXPECT_EQ(s.bytes.portLines, 0x8C);
    EXPECT_TRUE(p.end.writes.empty());
    EXPECT_EQ(AssessStatus(s).Text(), "not ready: port lines: off line, out of paper");
}

// A watch turns automatic status back on, reports each change it sends, and turns it off again.
TEST(StatusWatch, AutomaticStatusBackReportsEachChange) {
    StatusPrinterOn p(InterfaceType::Ethernet);
    StatusWatch watch(p.link, p.pauser, p.Read());
    ASSERT_TRUE(watch.Start());
    EXPECT_TRUE(watch.automatic());
    const auto never = [] { return false; };
    for (const auto& [condition, verdict] : std::vector<std::pair<const char*, const char*>>{
             {"cover-open", "not ready: off line, cover open"},
             {"cutter-error", "not ready: off line, cover open, cutter error"},
             {"drawer-high", "not ready: off line, cover open, cutter error"}}) {
        qtxsim::Conditions c = p.end.model.conditions();
        qtxsim::SetCondition(c, condition, true);
        p.end.model.SetConditions(c);
        ASSERT_EQ(watch.Next(never), StatusWatch::Event::Changed) << condition;
        EXPECT_EQ(AssessStatus(watch.status()).Text(), verdict) << condition;
    }
    EXPECT_EQ(ReadStatusBytes(watch.status().bytes).drawerHigh, true);
    watch.Finish();
    EXPECT_EQ(p.end.writes, Plus(kQueries, {kModelQuery, kAsbOn, kAsbOff}));
    EXPECT_EQ(p.end.model.asbMask(), 0);
    // Asked to stop, it returns without waiting for a change; no query was asked meanwhile.
    EXPECT_EQ(watch.Next([] { return true; }), StatusWatch::Event::Stopped);
    EXPECT_TRUE(p.pauser.waits == std::vector<int>{200});
}

// Watched by automatic status back, a printer that has sent nothing for the heartbeat's time is
// asked whether it is still there; one that no longer answers is a change. A link whose reads
// return at once is not read in a busy loop: the watch waits a poll interval between its reads.
TEST(StatusWatch, AQuietPrinterIsAskedWhetherItIsStillThere) {
    StatusPrinterOn p(InterfaceType::Usb);
    StatusWatch watch(p.link, p.pauser, p.Read(), std::chrono::milliseconds(0));
    ASSERT_TRUE(watch.Start());
    p.end.writes.clear();
    p.pauser.waits.clear();
    p.end.model.faults.silent = true;
    ASSERT_EQ(watch.Next([] { return false; }), StatusWatch::Event::Changed);
    EXPECT_EQ(AssessStatus(watch.status()).Text(), "unknown: no answer within 1 s");
    EXPECT_EQ(p.end.writes, kQueries);
    EXPECT_EQ(p.pauser.waits, std::vector<int>{1000});
}

// A printer that sends no automatic status back is asked every second, through the pauser.
TEST(StatusWatch, WithoutAutomaticStatusBackThePrinterIsAskedEverySecond) {
    StatusPrinterOn p(InterfaceType::Serial);
    p.Fault("asb:silent");
    StatusWatch watch(p.link, p.pauser, p.Read());
    EXPECT_FALSE(watch.Start());
    p.pauser.waits.clear();
    int rounds = 0;
    p.pauser.onPause = [&](std::chrono::milliseconds) {
        // The cover opens during the third round's wait.
        if (++rounds == 3) p.end.model.SetConditions(With({"cover-open"}));
    };
    p.end.writes.clear();
    ASSERT_EQ(watch.Next([] { return false; }), StatusWatch::Event::Changed);
    EXPECT_EQ(AssessStatus(watch.status()).Text(), "not ready: off line, cover open");
    EXPECT_EQ(p.pauser.waits, (std::vector<int>{1000, 1000, 1000}));
    EXPECT_EQ(p.end.writes, Plus(Plus(kQueries, kQueries), kQueries));
    watch.Finish();
    EXPECT_EQ(p.end.writes.back(), kAsbOff); // it was turned on: the printer may act on it later
}

// On a parallel port the lines are read every round; while they say not ready, nothing is
// written (a write would wait for the printer as long as the port's write limit).
TEST(StatusWatch, AParallelPortIsAskedByItsLinesFirst) {
    StatusPrinterOn p(InterfaceType::Parallel);
    StatusWatch watch(p.link, p.pauser, p.Read());
    EXPECT_FALSE(watch.Start()); // its lines are read each round instead
    p.end.writes.clear();
    p.pauser.onPause = [&](std::chrono::milliseconds) { p.end.lines = 0x8C; };
    ASSERT_EQ(watch.Next([] { return false; }), StatusWatch::Event::Changed);
    EXPECT_EQ(AssessStatus(watch.status()).Text(), "not ready: port lines: off line, out of paper");
    EXPECT_TRUE(p.end.writes.empty());
    p.pauser.onPause = [&](std::chrono::milliseconds) { p.end.lines = 0x80; };
    ASSERT_EQ(watch.Next([] { return false; }), StatusWatch::Event::Changed);
    EXPECT_EQ(AssessStatus(watch.status()).Text(), "ready");
    EXPECT_EQ(p.end.writes, kQueries);
    watch.Finish();
    EXPECT_EQ(p.end.writes, kQueries); // automatic status back was never turned on
}

TEST(StatusWatch, AConnectionThatClosesEndsTheWatch) {
    StatusPrinterOn p(InterfaceType::Ethernet);
    StatusWatch watch(p.link, p.pauser, p.Read());
    ASSERT_TRUE(watch.Start());
    p.end.closed = true;
    EXPECT_EQ(watch.Next([] { return false; }), StatusWatch::Event::Broken);
    EXPECT_EQ(watch.status().failure, CheckFailure::Closed);
}

// Every printer at once, each on a link of its own: the printers' links are all open together
// (each open waits for the others), and each reads its own printer's status.
TEST(FleetStatus, EveryPrinterIsReadAtOnceOnALinkOfItsOwn) {
    constexpr int kPrinters = 8;
    std::vector<std::unique_ptr<FarEnd>> ends;
    std::vector<std::unique_ptr<StatusPrinter>> printers;
    const char* conditions[] = {"paper-near-end", "cover-open", "cutter-error", "offline"};
    for (int i = 0; i < kPrinters; ++i) {
        ends.push_back(std::make_unique<FarEnd>());
        if (i % 2) ends.back()->model.SetConditions(With({conditions[i / 2]}));
        auto p = std::make_unique<StatusPrinter>();
        p->device = "printer " + std::to_string(i);
        p->settings = NetworkLink{Ipv4Address{0x7F000002u + static_cast<uint32_t>(i)}, 9100};
        printers.push_back(std::move(p));
    }
    std::mutex lock;
    std::condition_variable allOpen;
    int open = 0;
    bool together = true;
    // Each link made gets the next printer; which thread reads which printer does not matter.
    std::mutex madeLock;
    int made = 0;
    ReadFleetStatus(
        printers, {}, printers.size(), std::chrono::milliseconds(10),
        [&](InterfaceType, const LinkContext&) -> std::unique_ptr<Transport> {
            std::lock_guard guard(madeLock);
            FarEnd* end = ends[static_cast<size_t>(made++)].get();
            // Its open waits until every printer opened.
            return std::make_unique<Hooked>(std::make_unique<StatusTransport>(*end), [&] {
                std::unique_lock guard(lock);
                ++open;
                allOpen.notify_all();
                if (!allOpen.wait_for(guard, std::chrono::seconds(10), [&] { return open == kPrinters; }))
                    together = false;
            });
        });
    EXPECT_TRUE(together) << "the printers were not read at the same time";
    std::vector<std::string> verdicts;
    for (const auto& p : printers) {
        EXPECT_TRUE(p->done.load());
        verdicts.push_back(AssessStatus(p->status).Text());
    }
    std::sort(verdicts.begin(), verdicts.end());
    EXPECT_EQ(verdicts, (std::vector<std::string>{"not ready: off line", "not ready: off line, cover open",
                                                  "not ready: off line, cutter error", "ready", "ready",
                                                  "ready", "ready", "ready, paper near its end"}));
    for (const auto& end : ends)
        EXPECT_EQ(end->opens, 1);
}

// The open-file limit bounds how many printers are read at once, as it bounds a fleet's set: with
// room for four links, a dozen printers are read four at a time, and every one is read.
TEST(FleetStatus, TheOpenFileLimitBoundsHowManyAreReadAtOnce) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{before};
    rlimit low = before;
    low.rlim_cur = 32 + 4 * kDescriptorsPerPrinter + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    ASSERT_EQ(PrintersAtOnce(), 4u);

    constexpr int kPrinters = 12;
    std::vector<std::unique_ptr<FarEnd>> ends;
    std::vector<std::unique_ptr<StatusPrinter>> printers;
    for (int i = 0; i < kPrinters; ++i) {
        ends.push_back(std::make_unique<FarEnd>());
        auto p = std::make_unique<StatusPrinter>();
        p->settings = NetworkLink{Ipv4Address{0x7F000002u + static_cast<uint32_t>(i)}, 9100};
        printers.push_back(std::move(p));
    }
    std::mutex lock;
    std::condition_variable change;
    int open = 0, most = 0, made = 0;
    ReadFleetStatus(printers, {}, 0, std::chrono::milliseconds(10),
                    [&](InterfaceType, const LinkContext&) -> std::unique_ptr<Transport> {
                        std::lock_guard guard(lock);
                        FarEnd* end = ends[static_cast<size_t>(made++)].get();
                        return std::make_unique<Hooked>(
                            std::make_unique<StatusTransport>(*end),
                            [&] {
                                // Each open waits a moment for others, so that more than four
                                // would be seen together if more were let through.
                                std::unique_lock guard(lock);
                                most = std::max(most, ++open);
                                change.notify_all();
                                change.wait_for(guard, std::chrono::milliseconds(200),
                                                [&] { return open >= 4; });
                            },
                            [&] {
                                std::lock_guard guard(lock);
                                --open;
                            });
                    });
    EXPECT_LE(most, 4);
    for (const auto& p : printers) {
        EXPECT_TRUE(p->done.load());
        EXPECT_EQ(AssessStatus(p->status).Text(), "ready");
    }
}

} // namespace
} // namespace tarnwell::testing
