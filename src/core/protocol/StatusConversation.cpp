#include "protocol/StatusConversation.h"

#include "link/ParallelPort.h"
#include "protocol/Commands.h"
#include "protocol/ReplyReader.h"
#include "util/Pauser.h"

#include <array>

namespace tarnwell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<CommandBytes, kStatusQueries> kQueries{CmdRealTimeStatus, CmdOfflineCauseStatus,
                                                            CmdErrorStatus, CmdPaperSensorStatus};
// Block links read what came up to a USB packet; byte-by-byte links one byte, so that a read
// ends within the line's own limit for one byte.
constexpr uint32_t kBlockReadSize = 64;
// Reads that bring nothing before a query counts as not answered, on a link whose reads return
// at once (the limit in time holds on the others).
constexpr int kMaxEmptyReads = 64;
// Bytes that are no answer (another program's automatic status back, a stray reply) before the
// other end counts as no printer.
constexpr int kMaxStrayBytes = 256;
// What a printer that keeps a byte-by-byte link busy is read of before the first query.
constexpr int kMaxDrainBytes = 256;

bool IsRealTimeByte(uint8_t b) {
    return (b & kRealTimeStatusMask) == kRealTimeStatusForm;
}

// The bytes of a link one by one, each within a limit, with what a read brought beyond the byte
// wanted kept for the next.
class ByteSource {
  public:
    ByteSource(PrinterLink& link, std::deque<uint8_t>& pending)
        : link_(link), size_(ReadsBytewise(link.interfaceType()) ? 1 : kBlockReadSize), pending_(pending) {}

    // The next byte, within `limit`; nothing when none came, `why` saying whether the link closed.
    std::optional<uint8_t> Next(std::chrono::milliseconds limit, CheckFailure& why) {
        const auto end = Clock::now() + limit;
        for (int empty = 0; pending_.empty();) {
            uint8_t buffer[kBlockReadSize];
            const int32_t n = link_.Read(buffer, size_);
            if (n > 0) {
                pending_.insert(pending_.end(), buffer, buffer + n);
                break;
            }
            if (link_.failure().kind == FailureKind::Closed || n < 0) {
                why = CheckFailure::Closed;
                return std::nullopt;
            }
            if (++empty >= kMaxEmptyReads || Clock::now() >= end) {
                why = CheckFailure::NoAnswer;
                return std::nullopt;
            }
        }
        const uint8_t b = pending_.front();
        pending_.pop_front();
        return b;
    }

    // Reads away what a byte-by-byte link still brings from before (another program's replies),
    // until a read brings nothing.
    void Drain() {
        pending_.clear();
        uint8_t b = 0;
        for (int i = 0; i < kMaxDrainBytes && link_.Read(&b, 1) > 0; ++i) {
        }
    }

  private:
    PrinterLink& link_;
    uint32_t size_;
    std::deque<uint8_t>& pending_;
};

// Sends one real-time status query and waits for its answer: the first byte of the answer's form.
// Bytes of another form (an automatic status back, another reply) are passed over.
std::optional<uint8_t> Ask(PrinterLink& link, ByteSource& source, CommandBytes query, CheckFailure& why) {
    if (link.Write(query.data(), static_cast<uint32_t>(query.size())) != query.size()) {
        why = link.failure().kind == FailureKind::Closed ? CheckFailure::Closed : CheckFailure::PortError;
        return std::nullopt;
    }
    const auto end = Clock::now() + kStatusReplyLimit;
    for (int strays = 0; strays < kMaxStrayBytes; ++strays) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        const auto b = source.Next(std::max(left, std::chrono::milliseconds(0)), why);
        if (!b) return std::nullopt;
        if (IsRealTimeByte(*b)) return b;
    }
    why = CheckFailure::NotAPrinter;
    return std::nullopt;
}

bool AnsweredOnLine(const PrinterStatus& s) {
    const StatusFacts f = ReadStatusBytes(s.bytes);
    return s.bytes.realTime[0].has_value() && f.offline == false;
}

bool AnyAnswer(const PrinterStatus& s) {
    for (const auto& r : s.bytes.realTime)
        if (r) return true;
    return s.bytes.automatic.has_value();
}

// Whether a parallel port's lines, read now, let anything be written: a printer that is not
// ready takes no data, and a write would wait for it as long as the port's write limit.
bool LinesLetWrite(const PrinterStatus& s) {
    return !s.bytes.portLines || ParallelStatusProblem(*s.bytes.portLines).empty();
}

} // namespace

void AskRealTimeStatus(PrinterLink& link, PrinterStatus& status) {
    std::deque<uint8_t> pending;
    ByteSource source(link, pending);
    if (ReadsBytewise(link.interfaceType())) source.Drain();
    status.bytes.realTime = {};
    status.bytes.automatic.reset();
    status.failure = CheckFailure::None;
    status.failureDetail.clear();
    for (size_t q = 0; q < kStatusQueries; ++q) {
        CheckFailure why = CheckFailure::None;
        if (const auto answer = Ask(link, source, kQueries[q], why)) {
            status.bytes.realTime[q] = answer;
            continue;
        }
        if (why == CheckFailure::NoAnswer) continue;
        status.failure = why;
        status.failureDetail = link.failure().detail;
        return;
    }
    if (!AnyAnswer(status)) status.failure = CheckFailure::NoAnswer;
}

PrinterStatus ReadPrinterStatus(PrinterLink& link, const LinkSettings& settings, Pauser& pauser) {
    PrinterStatus status;
    if (!settings.kind() || !link.Configure(settings)) {
        status.failure = CheckFailure::NotConfigured;
        return status;
    }
    const bool opened = link.Open() != 0;
    status.bytes.portLines = link.PortStatusLines();
    if (!opened) {
        status.failure = CheckFailure::NotOpened;
        status.failureDetail = link.failure().detail;
        return status;
    }
    AskRealTimeStatus(link, status);
    if (AnsweredOnLine(status)) {
        ReplyReader reader(link, pauser);
        if (WriteCommand(link, CmdReadModel) == CmdReadModel.size()) status.model = reader.ReadTextReply(16);
    }
    return status;
}

StatusWatch::StatusWatch(PrinterLink& link, Pauser& pauser, PrinterStatus status,
                         std::chrono::milliseconds heartbeat)
    : link_(link), pauser_(pauser), status_(std::move(status)), heartbeat_(heartbeat) {}

bool StatusWatch::Start() {
    if (link_.interfaceType() == InterfaceType::Parallel || !AnyAnswer(status_)) return false;
    if (WriteCommand(link_, CmdAsbOn) != CmdAsbOn.size()) return false;
    asbOn_ = true;
    // The first report comes at once; until it has, the watch does not rely on it.
    Event ended = Event::Stopped;
    if (const auto report = ReadReport([] { return false; }, ended, true)) {
        status_.bytes.automatic = report;
        status_.failure = CheckFailure::None;
        automatic_ = true;
    }
    return automatic_;
}

void StatusWatch::Finish() {
    if (!asbOn_) return;
    WriteCommand(link_, CmdAsbOff);
    asbOn_ = false;
}

StatusWatch::Event StatusWatch::Next(const std::function<bool()>& stop) {
    return automatic_ ? NextReport(stop) : NextRound(stop);
}

// An automatic status back is four bytes: the first of its own form, then three with bits 4 and
// 7 clear. Anything else (a real-time answer, a stray byte) is passed over, and a report that
// breaks off starts again at the next byte of the first form.
std::optional<std::array<uint8_t, 4>> StatusWatch::ReadReport(const std::function<bool()>& stop, Event& ended,
                                                              bool once) {
    ByteSource source(link_, pending_);
    while (!stop()) {
        CheckFailure why = CheckFailure::None;
        const auto b = source.Next(kStatusReplyLimit, why);
        if (!b) {
            if (why == CheckFailure::Closed) {
                ended = Event::Broken;
                return std::nullopt;
            }
            if (once) break;
            continue;
        }
        if ((*b & kAutomaticStatusMask) == kAutomaticStatusForm) {
            report_.assign(1, *b);
        } else if (!report_.empty() && (*b & kAutomaticStatusRestMask) == 0) {
            report_.push_back(*b);
        } else {
            report_.clear();
        }
        if (report_.size() == 4) {
            const std::array<uint8_t, 4> report{report_[0], report_[1], report_[2], report_[3]};
            report_.clear();
            return report;
        }
    }
    ended = Event::Stopped;
    return std::nullopt;
}

StatusWatch::Event StatusWatch::NextReport(const std::function<bool()>& stop) {
    auto heardFrom = Clock::now();
    while (!stop()) {
        const auto began = Clock::now();
        Event ended = Event::Stopped;
        if (const auto report = ReadReport(stop, ended, true)) {
            heardFrom = Clock::now();
            PrinterStatus next = status_;
            next.bytes.automatic = report;
            const bool changed = ReadStatusBytes(next.bytes) != ReadStatusBytes(status_.bytes);
            status_ = std::move(next);
            if (changed) return Event::Changed;
            continue;
        }
        if (ended == Event::Broken) {
            status_.failure = CheckFailure::Closed;
            status_.failureDetail = link_.failure().detail;
            return Event::Broken;
        }
        if (stop()) break;
        // A link whose reads return at once (its printer unplugged) is not read in a busy loop.
        if (Clock::now() - began < kStatusReplyLimit / 2) pauser_.Pause(kStatusPollInterval);
        if (Clock::now() - heardFrom < heartbeat_) continue;
        // Quiet for long: the printer is asked whether it is still there, and as it is.
        heardFrom = Clock::now();
        PrinterStatus next = status_;
        AskRealTimeStatus(link_, next);
        if (next.failure == CheckFailure::Closed) {
            status_ = std::move(next);
            return Event::Broken;
        }
        if (ReadStatusBytes(next.bytes) != ReadStatusBytes(status_.bytes) ||
            next.failure != status_.failure) {
            status_ = std::move(next);
            return Event::Changed;
        }
    }
    return Event::Stopped;
}

StatusWatch::Event StatusWatch::NextRound(const std::function<bool()>& stop) {
    while (!stop()) {
        pauser_.Pause(kStatusPollInterval);
        if (stop()) break;
        PrinterStatus next = status_;
        next.bytes.portLines = link_.PortStatusLines();
        if (LinesLetWrite(next)) {
            AskRealTimeStatus(link_, next);
            if (next.failure == CheckFailure::Closed) {
                status_ = std::move(next);
                return Event::Broken;
            }
        } else {
            next.bytes.realTime = {};
            next.failure = CheckFailure::NotOpened;
            next.failureDetail = "the port's lines say the printer is not ready";
        }
        const bool changed =
            ReadStatusBytes(next.bytes) != ReadStatusBytes(status_.bytes) || next.failure != status_.failure;
        status_ = std::move(next);
        if (changed) return Event::Changed;
    }
    return Event::Stopped;
}

} // namespace tarnwell
