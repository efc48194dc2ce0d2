// Every conversation against a misbehaving printer, on a byte-by-byte link and on a block link.
// Each cell must end with the right kind of outcome, within bounded waits and reads, and leave the
// settings table as the conversation may leave it. The outcomes are written out as a table.

#include "editor/CommandText.h"
#include "protocol/Conversations.h"
#include "protocol/FontStream.h"
#include "status/StatusSession.h"

#include "PrinterFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace tarnwell::testing {
namespace {

// One column of faults. The rules touch single replies, `silent` mutes the whole printer, and
// `dropAfter` breaks the link after a number of bytes; a case may leave any of them at its
// default.
struct FaultCase {
    const char* name;
    std::vector<std::string> rules; // the simulated printer's fault texts
    bool silent = false;
    // Counted from the moment the fault is applied; a negative value means no drop. With 100 bytes
    // already received, a 2 here makes the model drop at 102.
    long dropAfter = -1;
};

// The names are part of the table's keys, and the test looks for "none" by its text, so a renamed
// case needs its expectations renamed as well.
const std::vector<FaultCase>& Faults() {
    static const std::vector<FaultCase> faults{
        {"none", {}},
        {"silent", {}, true},
        {"no answer to the version", {"version:silent"}},
        {"no answer to switch 5", {"switch5:silent"}},
        {"no answer to user mode", {"usermode:silent"}},
        {"wrong maker", {"maker:text=kestran"}},
        {"wrong model", {"model:text=ACME-1"}},
        {"stray bytes",
         {"version:prefix=41", "switch3:prefix=41", "switch11:prefix=41", "firmware:prefix=42"}},
        {"garbage", {"switch1:reply=4142434445464748494a4b4c4d4e4f", "firmware:reply=5f414243444546474849"}},
        {"dropped after 2 bytes", {}, false, 2},
        {"dropped after 40 bytes", {}, false, 40},
        {"dropped at switch 11", {"switch11:drop"}},
        {"restart at switch 4", {"switch4:restart"}},
    };
    return faults;
}

struct Outcome {
    bool ok = false;
    std::vector<std::string> messages;
};

// One cell: a fresh printer and link; `setUp` runs on the well-behaved printer, then the fault
// comes on and `run` is the conversation under test.
struct Cell : SimPrinter {
    // The base is complete before the session is built, so the link, pauser and view handed over
    // here already exist.
    explicit Cell(InterfaceType type) : SimPrinter(type), session(link, pauser, view) {}
    void Apply(const FaultCase& f) {
        // A rule that does not parse throws out of Fault, so a misspelt one cannot pass as a
        // well-behaved printer.
        for (const auto& rule : f.rules)
            Fault(rule);
        model.faults.silent = f.silent;
        // Counted from now, so that the fault lands in the conversation under test.
        if (f.dropAfter >= 0)
            model.faults.dropAfterBytes = static_cast<long>(model.bytesReceived()) + f.dropAfter;
    }
    StatusSession session;
};

using Conversation = std::function<Outcome(Cell&, const FaultCase&)>;

// Takes all messages the view holds, those of the set-up included, unless the conversation cleared
// them before its fault came on.
Outcome Result(Cell& c, bool ok) {
    return {ok, c.view.MessageTexts()};
}

// The place of Apply in each entry decides what the fault can hit: steps before it meet a
// well-behaved printer, steps after it the faulty one. An entry that needs an open link attaches
// one first.
const std::vector<std::pair<const char*, Conversation>>& Conversations() {
    static const std::vector<std::pair<const char*, Conversation>> list{
        {"Check Communication",
         [](Cell& c, const FaultCase& f) {
             // No Attach here: CheckCommunication makes its own transport through the fixture's
             // factory.
             c.Apply(f);
             const bool ok = CheckCommunication(c.link, c.Settings(), c.pauser, c.view);
             EXPECT_EQ(c.link.HasTransport(), ok) << "the link is closed again after a failure";
             return Result(c, ok);
         }},
        {"Handshake",
         [](Cell& c, const FaultCase& f) {
             c.Attach();
             // The handshake itself is under test, so the fault comes on before it, unlike in the
             // entries below.
             c.Apply(f);
             c.session.Open();
             return Result(c, c.session.StartupHandshake());
         }},
        {"Get Status",
         [](Cell& c, const FaultCase& f) {
             c.Attach();
             c.session.Open();
             c.session.StartupHandshake();
             c.session.table().Pin(3, 3) = 7; // a mark: the table is left alone after a failed handshake
             c.Apply(f);
             const bool ok = c.session.GetStatus();
             // The result alone cannot tell a failed handshake from a switch that did not answer,
             // since both give false. The button's state can: it is off only after the failed
             // handshake, and that decides whether the mark must survive.
             const bool handshakeFailed = !c.session.IsEnabled(StatusButton::GetStatus);
             if (handshakeFailed) {
                 EXPECT_EQ(c.session.table().Pin(3, 3), 7);
             } else {
                 // This holds for a partial failure too: with switch 5 silent GetStatus fails, yet
                 // the mark must be gone. The 7 serves as a mark only while no pin is read as that
                 // value.
                 EXPECT_NE(c.session.table().Pin(3, 3), 7) << "every pin is overwritten";
             }
             return Result(c, ok);
         }},
        {"Set Status",
         [](Cell& c, const FaultCase& f) {
             c.Attach();
             c.session.Open();
             c.session.StartupHandshake();
             c.session.GetStatus();
             // The set-up's own messages would otherwise stand in the outcome and break the exact
             // texts expected below.
             c.view.messages.clear();
             // A copy, taken before the fault comes on, so that the live table can be compared
             // with it afterwards.
             const MemorySwitchTable before = c.session.table();
             c.Apply(f);
             const bool ok = c.session.SetStatus();
             EXPECT_EQ(c.session.table(), before) << "Set Status only reads the table";
             return Result(c, ok);
         }},
        {"Print Status",
         [](Cell& c, const FaultCase& f) {
             c.Attach();
             c.session.Open();
             c.session.StartupHandshake();
             c.Apply(f);
             return Result(c, c.session.PrintStatus());
         }},
        {"Font download",
         [](Cell& c, const FaultCase& f) {
             c.Attach();
             c.session.Open();
             c.session.StartupHandshake();
             c.Apply(f);
             // 3 x 4096 + 10 = 12298 bytes, so the length is no multiple of 4096. The signature
             // overwrites the start; the rest is filler.
             Bytes stream(3 * 4096 + 10, 0x20);
             std::copy(FontStreamSignature.begin(), FontStreamSignature.end(), stream.begin());
             auto timer = c.session.StartFontDownload(stream);
             int rounds = 0;
             // Plays the window's timer: each firing returns the next timer, or NoTimer at the
             // end. A download that never ends leaves the loop with rounds at 100, after 99
             // firings, and fails the check below.
             while (timer != StatusSession::NoTimer && ++rounds < 100)
                 timer = c.session.FontTimerFired(timer);
             EXPECT_LT(rounds, 100);
             EXPECT_TRUE(c.session.IsEnabled(StatusButton::Exit)) << "the buttons come back in every case";
             // The timer calls return no success flag, so it is read from the view: exactly this
             // one message, with nothing before or after it.
             return Result(c, c.view.MessageTexts() ==
                                  std::vector<std::string>{"Success to Download Font!, And Reboot Printer"});
         }},
        {"Write Command",
         [](Cell& c, const FaultCase& f) {
             c.Attach();
             c.Apply(f);
             const auto bytes = CommandTextToBytes("1b 40 1b 61 01 0a 0a 0a 1d 56 42 00");
             // Nothing is read back, so success means only that the link took all 12 bytes.
             return Result(c,
                           c.link.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size());
         }},
    };
    return list;
}

const std::set<std::string>& KnownMessages() {
    static const std::set<std::string> known = [] {
        std::set<std::string> s;
        // Relies on the ids running from 0 without gaps and on NotAnInteger being the last; the
        // text of an id added behind it would count as unknown.
        for (int id = 0; id <= static_cast<int>(MessageId::NotAnInteger); ++id)
            s.insert(MessageFor(static_cast<MessageId>(id)).text);
        return s;
    }();
    return known;
}

TEST(FaultMatrix, EveryConversationAgainstEveryFaultOnBothLinkStyles) {
    std::map<std::string, std::string> table; // "conversation|fault|style" -> outcome
    for (InterfaceType type : {InterfaceType::Serial, InterfaceType::Usb}) {
        for (const auto& [name, conversation] : Conversations()) {
            for (const FaultCase& fault : Faults()) {
                // Names the cell in each failure, also in those from the checks inside the
                // conversations.
                SCOPED_TRACE(std::string(name) + " / " + fault.name + " / " + Name(type));
                Cell cell(type);
                const Outcome outcome = conversation(cell, fault);
                // No hang: the fixed waits and the reads stay bounded.
                EXPECT_LT(cell.pauser.Total(), 60000);
                EXPECT_LT(cell.wire->reads, 3000);
                for (const auto& m : outcome.messages) {
                    // The two beginnings belong to texts that go on with details, such as the
                    // switch numbers, so they cannot be found in the set whole.
                    const bool known = KnownMessages().count(m) ||
                                       m.starts_with("These memory switches did not answer") ||
                                       m.starts_with("Failed to set status of printer: ");
                    EXPECT_TRUE(known) << m;
                }
                std::string text = outcome.ok ? "ok" : "fails";
                for (const auto& m : outcome.messages) {
                    // Keeps the first line, so that each outcome fits one table row; without a
                    // line break, find gives npos and the whole text stays.
                    std::string one = m.substr(0, m.find('\n'));
                    text += ": \"" + one + "\"";
                }
                table[std::string(name) + "|" + fault.name + "|" + Name(type)] = text;
                if (std::string(fault.name) == "none") {
                    EXPECT_TRUE(outcome.ok);
                }
            }
        }
    }
    // A few cells whose outcome the behaviour fixes exactly.
    EXPECT_EQ(table["Check Communication|wrong maker|serial"],
              "fails: \"This printer don't match our company name.\"");
    EXPECT_EQ(table["Check Communication|stray bytes|serial"], "ok: \"Printer is connected.\""); // a late 63
    EXPECT_EQ(table["Check Communication|stray bytes|usb"],
              "fails: \"This F/W version is not supported!!!\"");
    EXPECT_EQ(table["Get Status|no answer to switch 5|usb"],
              "fails: \"These memory switches did not answer: 5.\"");
    // The 40 bytes are counted after the set-up's handshake and Get Status; a different starting
    // point would change the switch named.
    EXPECT_EQ(table["Set Status|dropped after 40 bytes|usb"],
              "fails: \"Failed to set status of printer: the link broke while switch 3 was being written.\"");
    // A reply that is no identity text still comes after the end command: the printer had it.
    EXPECT_EQ(table["Set Status|garbage|serial"], "ok: \"Success to set status of printer\"");
    // Only the verdict is fixed here, not the message that follows it.
    EXPECT_EQ(table["Handshake|silent|serial"].substr(0, 5), "fails");
    EXPECT_EQ(table["Font download|dropped after 2 bytes|usb"], "fails: \"Fail to download Font!\"");

    // Writes the outcomes as a Markdown table when the variable names a file. The checks above do
    // not end the test, so the table is written even when some of them fail.
    if (const char* out = std::getenv("TARNWELL_FAULT_TABLE")) {
        std::ofstream f(out);
        f << "| conversation | fault | byte by byte (serial) | block (USB) |\n|---|---|---|---|\n";
        for (const auto& [name, c] : Conversations())
            for (const FaultCase& fault : Faults())
                f << "| " << name << " | " << fault.name << " | "
                  << table[std::string(name) + "|" + fault.name + "|serial"] << " | "
                  << table[std::string(name) + "|" + fault.name + "|usb"] << " |\n";
    }
}

} // namespace
} // namespace tarnwell::testing
