/*
 * Turns a receipt printer's raw status bytes, and a parallel port's status lines, into facts, a
 * readiness verdict and wording for a person. ReadStatusBytes decodes the bytes into optional
 * facts, an empty one meaning that no byte told it. AssessStatus and StatusItems both start from
 * those facts, so they agree on what a bit means. An automatic status back takes the place of the
 * four real-time answers, while the port lines are read beside either. No state is kept between
 * calls.
 */
#include "protocol/PrinterStatus.h"

#include "link/ParallelPort.h"

#include <cstdio>

namespace tarnwell {
namespace {

// Bits of the real-time status bytes (DLE EOT n) and of the automatic status back.
constexpr uint8_t kDrawerBit = 0x04;        // DLE EOT 1, automatic byte 1: drawer connector pin 3
constexpr uint8_t kOfflineBit = 0x08;       // DLE EOT 1, automatic byte 1
constexpr uint8_t kCoverBit = 0x04;         // DLE EOT 2
constexpr uint8_t kPaperEndStopBit = 0x20;  // DLE EOT 2: printing stopped by paper end
constexpr uint8_t kErrorBit = 0x40;         // DLE EOT 2: an error occurred
constexpr uint8_t kAutoCoverBit = 0x20;     // automatic byte 1
constexpr uint8_t kRecoverableBit = 0x04;   // DLE EOT 3, automatic byte 2
constexpr uint8_t kCutterBit = 0x08;        // DLE EOT 3, automatic byte 2
constexpr uint8_t kUnrecoverableBit = 0x20; // DLE EOT 3, automatic byte 2
constexpr uint8_t kAutoRecoverBit = 0x40;   // DLE EOT 3, automatic byte 2
constexpr uint8_t kNearEndBits = 0x0C;      // DLE EOT 4: either of the two near-end bits
constexpr uint8_t kPaperEndBits = 0x60;     // DLE EOT 4
constexpr uint8_t kAutoNearEndBits = 0x03;  // automatic byte 3
constexpr uint8_t kAutoPaperEndBits = 0x0C; // automatic byte 3
constexpr uint8_t kErrorBits = kRecoverableBit | kCutterBit | kUnrecoverableBit | kAutoRecoverBit;

constexpr const char* kQueryNames[kStatusQueries] = {
    "the printer status (DLE EOT 1)",
    "the off-line status (DLE EOT 2)",
    "the error status (DLE EOT 3)",
    "the paper sensor status (DLE EOT 4)",
};

// Decodes the error byte, which has the same layout in both forms. A true anyError from the answer
// to DLE EOT 2 survives even when no bit here names the error.
void ReadErrors(uint8_t b, StatusFacts& f) {
    f.recoverableError = (b & kRecoverableBit) != 0;
    f.cutterError = (b & kCutterBit) != 0;
    f.unrecoverableError = (b & kUnrecoverableBit) != 0;
    f.autoRecoverableError = (b & kAutoRecoverBit) != 0;
    f.anyError = (b & kErrorBits) != 0 || f.anyError.value_or(false);
}

// Gives a value to every fact the four real-time answers can set, so a report leaves none of them
// unknown; a[3] is not read.
void ReadAutomatic(const std::array<uint8_t, 4>& a, StatusFacts& f) {
    f.drawerHigh = (a[0] & kDrawerBit) != 0;
    f.offline = (a[0] & kOfflineBit) != 0;
    f.coverOpen = (a[0] & kAutoCoverBit) != 0;
    f.anyError.reset();
    ReadErrors(a[1], f);
    f.paperOut = (a[2] & kAutoPaperEndBits) != 0;
    f.paperNearEnd = (a[2] & kAutoNearEndBits) != 0;
}

// A missing answer leaves its facts empty rather than false. With 16 12 12 12 (hex) the drawer
// sensor is high (0x16 & 0x04), the printer is on line, the cover closed, and no paper or error
// bit is set.
void ReadRealTime(const std::array<std::optional<uint8_t>, kStatusQueries>& r, StatusFacts& f) {
    if (r[0]) {
        f.drawerHigh = (*r[0] & kDrawerBit) != 0;
        f.offline = (*r[0] & kOfflineBit) != 0;
    }
    if (r[1]) {
        f.coverOpen = (*r[1] & kCoverBit) != 0;
        f.anyError = (*r[1] & kErrorBit) != 0;
        // Stopped by the paper end says the paper is out; not stopped says nothing of the sensor.
        if (*r[1] & kPaperEndStopBit) f.paperOut = true;
    }
    // Must follow the block for DLE EOT 2, whose plain assignment to anyError would wipe out an
    // error found here.
    if (r[2]) ReadErrors(*r[2], f);
    if (r[3]) {
        // Keeps a paper out already found from the stop bit: 32 to DLE EOT 2 with 12 to DLE EOT 4
        // still gives paper out.
        f.paperOut = (*r[3] & kPaperEndBits) != 0 || f.paperOut.value_or(false);
        f.paperNearEnd = (*r[3] & kNearEndBits) != 0;
    }
}

bool Yes(const std::optional<bool>& fact) {
    return fact.value_or(false);
}

bool AnswerCame(const StatusBytes& b) {
    if (b.automatic) return true;
    for (const auto& r : b.realTime)
        if (r) return true;
    return false;
}

// Why a printer that said nothing said nothing.
std::string SilenceText(const PrinterStatus& s) {
    switch (s.failure) {
    case CheckFailure::NotConfigured:
        return "the device names no link";
    case CheckFailure::NotOpened:
        return s.failureDetail.empty() ? "not reached" : "not reached: " + s.failureDetail;
    case CheckFailure::PortError:
        return s.failureDetail.empty() ? "the status query could not be sent"
                                       : "the status query could not be sent: " + s.failureDetail;
    case CheckFailure::None:
        return "no answer";
    default: {
        const std::string text = CheckFailureText(s.failure);
        return text.empty() ? "no answer" : text;
    }
    }
}

std::string Join(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words)
        text += (text.empty() ? "" : ", ") + w;
    return text;
}

// The port's lines in words: "selected, paper present, no error", with "busy" and what the
// system's port driver adds (switched off, not connected) when it says so.
std::string LinesText(uint8_t lines) {
    std::vector<std::string> words{(lines & ParallelSelected) ? "selected" : "not selected",
                                   (lines & ParallelPaperEmpty) ? "paper out" : "paper present",
                                   (lines & ParallelOffLine) ? "error" : "no error"};
    if (lines & ParallelBusy) words.push_back("busy");
    if (lines & ParallelPowerOff) words.push_back("switched off");
    if (lines & ParallelNotConnected) words.push_back("not connected");
    return Join(words);
}

std::string Hex(uint8_t b) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", b);
    return text;
}

} // namespace

// Bytes that differ just in bits not decoded here give equal facts. StatusWatch compares these
// facts to detect a change, so a fact added here also becomes a change it reports.
StatusFacts ReadStatusBytes(const StatusBytes& bytes) {
    StatusFacts f;
    if (bytes.automatic)
        ReadAutomatic(*bytes.automatic, f);
    else
        ReadRealTime(bytes.realTime, f);
    if (bytes.portLines) {
        const uint8_t l = *bytes.portLines;
        f.lineSelected = (l & ParallelSelected) != 0;
        f.linePaperOut = (l & ParallelPaperEmpty) != 0;
        f.lineError = (l & ParallelOffLine) != 0;
        f.lineBusy = (l & ParallelBusy) != 0;
    }
    return f;
}

std::string StatusQueryName(size_t query) {
    return query < kStatusQueries ? kQueryNames[query] : "a status query";
}

const char* ReadinessWord(Readiness readiness) {
    switch (readiness) {
    case Readiness::Ready:
        return "ok";
    case Readiness::Warning:
        return "warning";
    case Readiness::NotReady:
        return "not ready";
    case Readiness::Unknown:
        break;
    }
    return "unknown";
}

std::string StatusVerdict::Reasons() const {
    return Join(reasons);
}

// A verdict from AssessStatus carries at least one reason for each readiness but Ready, so nothing
// is left hanging after the comma or colon.
std::string StatusVerdict::Text() const {
    switch (readiness) {
    case Readiness::Ready:
        return "ready";
    case Readiness::Warning:
        return "ready, " + Reasons();
    case Readiness::NotReady:
        return "not ready: " + Reasons();
    case Readiness::Unknown:
        break;
    }
    return "unknown: " + Reasons();
}

// Collects reasons in the order of the checks, off line before cover open, and grades by the
// worst: a critical one gives NotReady, otherwise a warning gives Warning. For 16 12 12 1E the
// printer is on line and 0x1E & 0x0C is set, so the text is "ready, paper near its end", or "not
// ready: paper near its end" when nearEnd is Critical.
StatusVerdict AssessStatus(const PrinterStatus& s, NearEndIs nearEnd) {
    const StatusFacts f = ReadStatusBytes(s.bytes);
    StatusVerdict v;
    bool critical = false, warning = false;
    auto add = [&](std::string reason, bool isCritical) {
        v.reasons.push_back(std::move(reason));
        (isCritical ? critical : warning) = true;
    };
    if (Yes(f.offline)) add("off line", true);
    if (Yes(f.coverOpen)) add("cover open", true);
    if (Yes(f.paperOut))
        add("paper out", true);
    else if (Yes(f.paperNearEnd))
        add("paper near its end", nearEnd == NearEndIs::Critical);
    // The general "an error" is for when no kind is known: 52 to DLE EOT 2 with 12 to DLE EOT 3
    // gives it, while 1A to DLE EOT 3 gives "cutter error" instead.
    const bool named = Yes(f.recoverableError) || Yes(f.cutterError) || Yes(f.unrecoverableError) ||
                       Yes(f.autoRecoverableError);
    if (Yes(f.recoverableError)) add("recoverable error", true);
    if (Yes(f.cutterError)) add("cutter error", true);
    if (Yes(f.unrecoverableError)) add("unrecoverable error", true);
    if (Yes(f.autoRecoverableError)) add("auto-recoverable error", true);
    if (Yes(f.anyError) && !named) add("an error", true);
    bool linesReady = false;
    if (s.bytes.portLines) {
        // The result is compared with "busy" as text below, so that wording decides the grade: any
        // other problem makes the printer not ready.
        const std::string problem = ParallelStatusProblem(*s.bytes.portLines);
        linesReady = problem.empty();
        // A busy printer is printing, or its buffer is full: it is there, and will be ready.
        if (!problem.empty()) add("port lines: " + problem, problem != "busy");
    }
    // Missing answers are listed one by one only if some query was answered; total silence becomes
    // a single reason further down.
    const bool answered = AnswerCame(s.bytes);
    if (answered && !s.bytes.automatic)
        for (size_t q = 0; q < kStatusQueries; ++q)
            if (!s.bytes.realTime[q]) add("no answer to " + StatusQueryName(q), false);
    // Nothing said whether the printer is on line, and nothing wrong was found: nobody knows.
    if (!critical && !f.offline && !linesReady) {
        if (!answered || s.failure != CheckFailure::None) v.reasons.push_back(SilenceText(s));
        // Returns ahead of the grading below, which would call this printer Ready or Warning for
        // want of a critical reason.
        v.readiness = Readiness::Unknown;
        return v;
    }
    // What cut the conversation short, unless the port's lines said why it was not opened.
    if (s.failure != CheckFailure::None && (answered || !critical)) add(SilenceText(s), false);
    v.readiness = critical ? Readiness::NotReady : warning ? Readiness::Warning : Readiness::Ready;
    return v;
}

std::vector<std::pair<std::string, std::string>> StatusItems(const PrinterStatus& s) {
    const StatusFacts f = ReadStatusBytes(s.bytes);
    // Only a link that was not configured or not opened yields "not asked"; after any other
    // failure a silent query reads "no answer to ...".
    const bool asked = s.failure != CheckFailure::NotConfigured && s.failure != CheckFailure::NotOpened;
    // What an item says when its query was not answered.
    auto silent = [&](size_t query) {
        return asked ? "no answer to " + StatusQueryName(query) : std::string("not asked");
    };
    auto item = [&](const std::optional<bool>& fact, const char* yes, const char* no, size_t query) {
        return fact ? std::string(*fact ? yes : no) : silent(query);
    };
    std::vector<std::pair<std::string, std::string>> items;
    items.emplace_back("On line", item(f.offline, "no", "yes", 0));
    items.emplace_back("Cover", item(f.coverOpen, "open", "closed", 1));
    // Out is tested first because the stop bit of DLE EOT 2 can tell it even when the paper sensor
    // query got no answer; the other words need that answer.
    std::string paper = Yes(f.paperOut)       ? "out"
                        : !f.paperNearEnd     ? silent(3)
                        : Yes(f.paperNearEnd) ? "near its end"
                                              : "adequate";
    items.emplace_back("Paper", paper);
    items.emplace_back("Cash drawer", item(f.drawerHigh, "sensor high (connector pin 3)",
                                           "sensor low (connector pin 3)", 0));
    std::string errors;
    // ReadErrors sets the four kinds together, so an empty recoverableError means that no error
    // byte came. An error known from DLE EOT 2 is still shown then, with the missing answer in
    // brackets.
    if (!f.recoverableError) {
        errors = Yes(f.anyError) ? "an error (" + silent(2) + ")" : silent(2);
    } else {
        std::vector<std::string> found;
        if (Yes(f.recoverableError)) found.emplace_back("recoverable error");
        if (Yes(f.cutterError)) found.emplace_back("cutter error");
        if (Yes(f.unrecoverableError)) found.emplace_back("unrecoverable error");
        if (Yes(f.autoRecoverableError)) found.emplace_back("auto-recoverable error");
        if (found.empty() && Yes(f.anyError)) found.emplace_back("an error");
        errors = found.empty() ? "none" : Join(found);
    }
    items.emplace_back("Errors", errors);
    if (s.bytes.portLines) items.emplace_back("Port lines", LinesText(*s.bytes.portLines));
    std::string raw;
    if (s.bytes.automatic) {
        raw = "automatic status back";
        for (uint8_t b : *s.bytes.automatic)
            raw += " " + Hex(b);
    } else {
        // The "--" keeps each byte in its query's place: without the second answer the text is,
        // for example, "16 -- 12 12".
        for (const auto& r : s.bytes.realTime)
            raw += (raw.empty() ? "" : " ") + (r ? Hex(*r) : std::string("--"));
    }
    items.emplace_back("Status bytes", raw);
    return items;
}

} // namespace tarnwell
