// What the status bytes of a printer and its port say: whether it is ready, why not, item by item.

#include "protocol/PrinterStatus.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

using Bytes = std::array<std::optional<uint8_t>, kStatusQueries>;
using Reasons = std::vector<std::string>;
// Stands for a query that brought no byte, so each row below reads as four columns, one for each
// of DLE EOT 1 to 4. An empty column is kept apart from 0x00, which would be a byte received.
constexpr std::nullopt_t none = std::nullopt;

// Fills the two fields that the rows vary: realTime[0] to realTime[3] hold the replies to DLE EOT
// 1 to 4 in that order. The automatic report, the port lines and the failure detail keep their
// defaults, so a test that needs one sets it on the returned object. With {} as the first argument
// all four replies are empty.
PrinterStatus Answered(Bytes realTime, CheckFailure failure = CheckFailure::None) {
    PrinterStatus s;
    s.bytes.realTime = realTime;
    s.failure = failure;
    return s;
}

// Readiness and the exact list of reasons are compared, so wording and order are both fixed:
// conditions come first, then the queries without an answer, then the failure of the check as a
// whole.
TEST(PrinterStatus, EachConditionTheQueriesReportDecidesReadiness) {
    struct Case {
        const char* what;
        PrinterStatus status;
        Readiness readiness;
        Reasons reasons;
    };
    // Two answers came before the connection closed. The printer status is one of them and says on
    // line, so the verdict is a warning and not unknown.
    PrinterStatus closedMidway = Answered({0x12, 0x12, none, none}, CheckFailure::Closed);
    // A reply with nothing to report is 0x12. In the first byte bit 3 (0x1A) is off line and bit 2
    // (0x16) is the drawer. In the second, bit 2 is the cover, bit 5 (0x32) the paper end and bit
    // 6 (0x52) an error. In the third, bits 2, 3, 5 and 6 are the recoverable, cutter,
    // unrecoverable and auto-recoverable errors, so 0x3A = 0x12 + 0x08 + 0x20 names two. In the
    // fourth, bits 2 and 3 (0x1E) are near end; with bits 5 and 6 added (0x7E) the paper is out.
    const Case cases[] = {
        {"ready", Answered({0x12, 0x12, 0x12, 0x12}), Readiness::Ready, {}},
        {"the drawer's sensor has no say", Answered({0x16, 0x12, 0x12, 0x12}), Readiness::Ready, {}},
        {"paper near its end",
         Answered({0x12, 0x12, 0x12, 0x1E}),
         Readiness::Warning,
         {"paper near its end"}},
        {"paper out", Answered({0x1A, 0x32, 0x12, 0x7E}), Readiness::NotReady, {"off line", "paper out"}},
        {"cover open", Answered({0x1A, 0x16, 0x12, 0x12}), Readiness::NotReady, {"off line", "cover open"}},
        {"off line", Answered({0x1A, 0x12, 0x12, 0x12}), Readiness::NotReady, {"off line"}},
        {"recoverable error",
         Answered({0x1A, 0x52, 0x16, 0x12}),
         Readiness::NotReady,
         {"off line", "recoverable error"}},
        {"cutter error",
         Answered({0x1A, 0x52, 0x1A, 0x12}),
         Readiness::NotReady,
         {"off line", "cutter error"}},
        {"unrecoverable error",
         Answered({0x1A, 0x52, 0x32, 0x12}),
         Readiness::NotReady,
         {"off line", "unrecoverable error"}},
        {"auto-recoverable error",
         Answered({0x1A, 0x52, 0x52, 0x12}),
         Readiness::NotReady,
         {"off line", "auto-recoverable error"}},
        {"two errors and the paper",
         Answered({0x1A, 0x72, 0x3A, 0x7E}),
         Readiness::NotReady,
         {"off line", "paper out", "cutter error", "unrecoverable error"}},
        // A query not answered is said so; the others still count.
        {"the error status unanswered",
         Answered({0x12, 0x12, none, 0x12}),
         Readiness::Warning,
         {"no answer to the error status (DLE EOT 3)"}},
        {"an error, but not which",
         Answered({0x1A, 0x52, none, 0x12}),
         Readiness::NotReady,
         {"off line", "an error", "no answer to the error status (DLE EOT 3)"}},
        {"the paper end seen by the off-line cause alone",
         Answered({0x1A, 0x32, 0x12, none}),
         Readiness::NotReady,
         {"off line", "paper out", "no answer to the paper sensor status (DLE EOT 4)"}},
        {"the cover without the printer status",
         Answered({none, 0x16, 0x12, 0x12}),
         Readiness::NotReady,
         {"cover open", "no answer to the printer status (DLE EOT 1)"}},
        // Without the printer status nothing says it is on line.
        {"only the paper sensors",
         Answered({none, none, none, 0x12}),
         Readiness::Unknown,
         {"no answer to the printer status (DLE EOT 1)", "no answer to the off-line status (DLE EOT 2)",
          "no answer to the error status (DLE EOT 3)"}},
        {"nothing answered",
         Answered({}, CheckFailure::NoAnswer),
         Readiness::Unknown,
         {"no answer within 1 s"}},
        {"another device",
         Answered({}, CheckFailure::NotAPrinter),
         Readiness::Unknown,
         {"answered, but not as a printer"}},
        {"a link that takes no data",
         Answered({}, CheckFailure::PortError),
         Readiness::Unknown,
         {"the status query could not be sent"}},
        {"the connection closed midway",
         closedMidway,
         Readiness::Warning,
         {"no answer to the error status (DLE EOT 3)", "no answer to the paper sensor status (DLE EOT 4)",
          "closed the connection"}},
    };
    for (const Case& c : cases) {
        // No threshold is passed, and the row with 0x1E expects a warning, so this call also pins
        // down the default of AssessStatus.
        const StatusVerdict v = AssessStatus(c.status);
        EXPECT_EQ(v.readiness, c.readiness) << c.what;
        EXPECT_EQ(v.reasons, c.reasons) << c.what;
        // A warning still counts as ready; NotReady and Unknown both give false.
        EXPECT_EQ(v.ready(), c.readiness == Readiness::Ready || c.readiness == Readiness::Warning) << c.what;
    }
}

// The threshold moves only the readiness that a near-end sensor leads to; the reason reads the
// same either way.
TEST(PrinterStatus, PaperNearItsEndIsCriticalWhenTheThresholdSaysSo) {
    const PrinterStatus nearEnd = Answered({0x12, 0x12, 0x12, 0x1E});
    EXPECT_EQ(AssessStatus(nearEnd, NearEndIs::Warning).readiness, Readiness::Warning);
    const StatusVerdict critical = AssessStatus(nearEnd, NearEndIs::Critical);
    EXPECT_EQ(critical.readiness, Readiness::NotReady);
    // Text() puts the readiness before the colon and the reasons after it, parted by commas.
    EXPECT_EQ(critical.Text(), "not ready: paper near its end");
    // Out is out, whatever the threshold: near its end is not said as well.
    EXPECT_EQ(AssessStatus(Answered({0x1A, 0x32, 0x12, 0x7E}), NearEndIs::Warning).Text(),
              "not ready: off line, paper out");
}

// An automatic report is four bytes with a layout of its own, yet it must lead to the same reasons
// as the query replies.
TEST(PrinterStatus, AutomaticStatusBackStandsForTheQueries) {
    struct Case {
        std::array<uint8_t, 4> report;
        Readiness readiness;
        Reasons reasons;
    };
    // Here the quiet first byte is 0x10. Bit 2 (0x14) is the drawer, bit 3 (0x18) off line and bit
    // 5 the cover, so 0x38 is off line with the cover open. The second byte holds the errors at
    // the same bits as the reply to DLE EOT 3: 0x64 = 0x04 + 0x20 + 0x40 names three. In the
    // third, 0x03 is near end and 0x0F is out, which again hides near end.
    const Case cases[] = {
        {{0x10, 0x00, 0x00, 0x00}, Readiness::Ready, {}},
        {{0x38, 0x00, 0x03, 0x00}, Readiness::NotReady, {"off line", "cover open", "paper near its end"}},
        {{0x18, 0x00, 0x0F, 0x00}, Readiness::NotReady, {"off line", "paper out"}},
        {{0x18, 0x08, 0x00, 0x00}, Readiness::NotReady, {"off line", "cutter error"}},
        {{0x18, 0x64, 0x00, 0x00},
         Readiness::NotReady,
         {"off line", "recoverable error", "unrecoverable error", "auto-recoverable error"}},
        {{0x14, 0x00, 0x00, 0x00}, Readiness::Ready, {}},
    };
    for (const Case& c : cases) {
        // Older answers of the queries are no longer what counts.
        PrinterStatus s = Answered({0x1A, 0x16, none, none});
        // The replies set just before say off line and cover open, with two missing. The row for
        // 0x10 can come out ready without a reason only if the report replaces them altogether.
        s.bytes.automatic = c.report;
        const StatusVerdict v = AssessStatus(s);
        // A uint8_t would be streamed as a character; the cast prints a number. Three rows start
        // with 0x18 and all print 24, so the reasons must tell them apart.
        EXPECT_EQ(v.readiness, c.readiness) << int(c.report[0]);
        EXPECT_EQ(v.reasons, c.reasons) << int(c.report[0]);
    }
}

TEST(PrinterStatus, AParallelPortsLinesCountWithTheAnswers) {
    struct Case {
        const char* what;
        uint8_t lines;
        bool opened; // the port opens only to a printer whose lines say it is ready
        Readiness readiness;
        Reasons reasons;
    };
    // Read together, the rows give the bits: 0x80 is selected, 0x40 busy, 0x08 the error line,
    // reported as off line, and 0x04 paper out. So 0x8C is selected, off line and out of paper,
    // while 0x08 lacks 0x80 and is therefore also not selected.
    const Case cases[] = {
        {"ready", 0x80, true, Readiness::Ready, {}},
        {"paper out", 0x8C, false, Readiness::NotReady, {"port lines: off line, out of paper"}},
        {"off line", 0x08, false, Readiness::NotReady, {"port lines: off line, not selected"}},
        // Busy is no fault, but the port did not open: nothing was asked.
        {"busy", 0xC0, false, Readiness::Unknown, {"port lines: busy", "not reached: /dev/lp0: not ready"}},
    };
    for (const Case& c : cases) {
        PrinterStatus s =
            c.opened ? Answered({0x12, 0x12, 0x12, 0x12}) : Answered({}, CheckFailure::NotOpened);
        // The detail is set for each port that did not open, but only the busy row expects to see
        // it. Where the lines already name a fault, the reasons stop at the lines.
        if (!c.opened) s.failureDetail = "/dev/lp0: not ready";
        s.bytes.portLines = c.lines;
        const StatusVerdict v = AssessStatus(s);
        EXPECT_EQ(v.readiness, c.readiness) << c.what;
        EXPECT_EQ(v.reasons, c.reasons) << c.what;
    }
    // Lines that say ready, and a printer that answers nothing on them.
    PrinterStatus silent = Answered({}, CheckFailure::NoAnswer);
    // The lines alone are enough to open the text with "ready". The same silence without port
    // lines is Unknown in the first test.
    silent.bytes.portLines = 0x80;
    EXPECT_EQ(AssessStatus(silent).Text(), "ready, no answer within 1 s");
}

// StatusItems lists every fact whether or not it is a fault, so a fact that could not be learnt
// needs a text of its own.
TEST(PrinterStatus, TheItemsSayEachFactOrWhichQueryDidNotAnswer) {
    using Items = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(StatusItems(Answered({0x12, 0x12, 0x12, 0x12})),
              (Items{{"On line", "yes"},
                     {"Cover", "closed"},
                     {"Paper", "adequate"},
                     {"Cash drawer", "sensor low (connector pin 3)"},
                     {"Errors", "none"},
                     {"Status bytes", "12 12 12 12"}}));
    // 0x1E in the first byte sets bit 3, off line, and bit 2, drawer sensor high. The cover is
    // known only from the second byte, so its item names the query that failed. In the raw bytes a
    // missing reply is written as two dashes.
    EXPECT_EQ(StatusItems(Answered({0x1E, none, 0x3A, 0x1E})),
              (Items{{"On line", "no"},
                     {"Cover", "no answer to the off-line status (DLE EOT 2)"},
                     {"Paper", "near its end"},
                     {"Cash drawer", "sensor high (connector pin 3)"},
                     {"Errors", "cutter error, unrecoverable error"},
                     {"Status bytes", "1e -- 3a 1e"}}));
    PrinterStatus refused = Answered({}, CheckFailure::NotOpened);
    // 0xCC = 0x80 + 0x40 + 0x08 + 0x04, so all four texts appear. The port never opened, which is
    // why the other items say "not asked" and not "no answer".
    refused.bytes.portLines = 0xCC;
    EXPECT_EQ(StatusItems(refused), (Items{{"On line", "not asked"},
                                           {"Cover", "not asked"},
                                           {"Paper", "not asked"},
                                           {"Cash drawer", "not asked"},
                                           {"Errors", "not asked"},
                                           {"Port lines", "selected, paper out, error, busy"},
                                           {"Status bytes", "-- -- -- --"}}));
    PrinterStatus automatic;
    // 0x38 gives off line and cover open, with bit 2 clear for a low drawer sensor; 0x40 is the
    // auto-recoverable error and 0x0F paper out. The raw bytes are then labelled as a report, as
    // they can't be read with the bit layout of the queries.
    automatic.bytes.automatic = std::array<uint8_t, 4>{0x38, 0x40, 0x0F, 0x00};
    EXPECT_EQ(StatusItems(automatic), (Items{{"On line", "no"},
                                             {"Cover", "open"},
                                             {"Paper", "out"},
                                             {"Cash drawer", "sensor low (connector pin 3)"},
                                             {"Errors", "auto-recoverable error"},
                                             {"Status bytes", "automatic status back 38 40 0f 00"}}));
}

} // namespace
} // namespace tarnwell
