// A set is reported as done only when the printer holds it. The link is cut at every step of the
// set (a network that fails for a moment, a printer that goes away, a serial line that falls
// silent) for the command line's set, a printer of a fleet and the status window; whatever the
// outcome, success means the printer holds the pin and is out of its setting mode, and a printer
// left in its setting mode is always said to be so.

#include "protocol/VerifiedSet.h"
#include "fleet/FleetApply.h"
#include "protocol/Conversations.h"
#include "settings/Profile.h"
#include "status/StatusSession.h"

#include "PrinterFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

namespace tarnwell::testing {
namespace {

// The bytes of Set Status on a printer whose identity is known, counted from 1: its handshake
// (1 to 11), the enter command (12 to 19), eight switch writes of 15 bytes (20 to 139), the end
// command (140 to 148), the select command (149 to 151) and the two identity requests (152 to
// 157); the command line's read-back follows (its handshake, 158 to 168, and a switch read of 7
// bytes from 169 on). A cut at byte N: the printer takes the bytes before
// it and nothing from N on.
struct Cut {
    const char* where;
    long atByte;
    bool insideMode; // the printer took the enter command and not the end
};
const std::vector<Cut>& Cuts() {
    static const std::vector<Cut> cuts{
        {"in the handshake", 5, false},
        {"in the enter command", 15, false},
        {"in the first switch write", 26, true},
        {"in the write of switch 5", 86, true},
        {"in the write of switch 12", 131, true},
        {"right before the end command", 140, true},
        {"right after the end command", 149, false},
        {"in the identity read", 153, false},
        {"in the read-back", 170, false},
        // Switches 1 to 3 read back, then the link goes: the rest does not answer.
        {"late in the read-back", 193, false},
    };
    return cuts;
}

enum class Loss { Once, ForGood };
enum class Front { CommandLine, Fleet, Window };

std::string Name(Loss l) {
    return l == Loss::Once ? "once" : "for good";
}
std::string Name(Front f) {
    switch (f) {
    case Front::CommandLine:
        return "set";
    case Front::Fleet:
        return "set --profile";
    case Front::Window:
        return "window";
    }
    return "?";
}

// Pin 5.1 as the simulated printer holds it ("cccccccc" is pin 8 first).
int32_t Pin51(const qtxsim::PrinterModel& m) {
    return m.Switch(5).back() == '1' ? PinOn : PinOff;
}

struct Result {
    bool ok = false;
    std::string message; // the set's message, first line and detail
    bool inMode = false;
    bool holds = false;
    int reopened = 0;
};

void ApplyLoss(qtxsim::PrinterModel& model, Loss loss, long at) {
    (loss == Loss::Once ? model.faults.dropOnceAfterBytes : model.faults.dropAfterBytes) = at;
}

std::string Text(const Message& m) {
    return m.text + "\n" + m.detail;
}

// Set Status through the status session (the window's checks or the command line's), the cut
// counted from its first byte; pin 5.1 is turned.
Result ThroughSession(InterfaceType type, const std::function<void(qtxsim::PrinterModel&, long)>& fault,
                      bool commandLine) {
    SimPrinter p(type);
    p.Attach();
    StatusSession session(p.link, p.pauser, p.view);
    if (commandLine) session.UseChecks({true, true});
    session.Open();
    EXPECT_TRUE(session.StartupHandshake());
    EXPECT_TRUE(session.GetStatus());
    const int32_t asked = Pin51(p.model) == PinOn ? PinOff : PinOn;
    session.table().Pin(5, 1) = asked;
    fault(p.model, static_cast<long>(p.model.bytesReceived()));
    p.view.messages.clear();
    Result r;
    r.ok = session.SetStatus();
    EXPECT_EQ(p.view.messages.size(), 1u);
    if (!p.view.messages.empty()) r.message = Text(p.view.messages.back());
    r.inMode = p.model.inUserMode();
    r.holds = Pin51(p.model) == asked;
    r.reopened = p.wire->reopened;
    EXPECT_LT(p.pauser.Total(), 60000) << "bounded";
    return r;
}

// The bytes a printer of a fleet gets before its Set Status begins, on this kind of link.
long FleetBytesBeforeSet(InterfaceType type, const Profile& profile) {
    SimPrinter p(type);
    FleetPrinter printer;
    printer.settings = p.Settings();
    ApplyOptions options;
    options.pauser = &p.pauser;
    ApplyProfile(printer, profile, options, [&](InterfaceType, const LinkContext&) {
        return std::make_unique<SimTransport>(p.model, p.wire);
    });
    const auto& got = p.model.received();
    const auto enter = std::search(got.begin(), got.end(), CmdEnterUserMode.begin(), CmdEnterUserMode.end());
    EXPECT_NE(enter, got.end());
    return static_cast<long>(enter - got.begin()) - 11; // Set Status's own handshake comes first
}

Result ThroughFleet(InterfaceType type, const std::function<void(qtxsim::PrinterModel&, long)>& fault) {
    SimPrinter p(type);
    Profile profile;
    const int32_t asked = Pin51(p.model) == PinOn ? PinOff : PinOn;
    profile.pins.Pin(5, 1) = asked;
    profile.namedPins = {{5, 1}};
    fault(p.model, FleetBytesBeforeSet(type, profile));
    FleetPrinter printer;
    printer.device = "the printer";
    printer.settings = p.Settings();
    ApplyOptions options;
    options.pauser = &p.pauser;
    ApplyProfile(printer, profile, options, [&](InterfaceType, const LinkContext&) {
        return std::make_unique<SimTransport>(p.model, p.wire);
    });
    Result r;
    r.ok = printer.result.load() == FleetResult::Changed;
    EXPECT_TRUE(r.ok || printer.result.load() == FleetResult::Failed);
    EXPECT_EQ(r.ok, printer.verified);
    r.message = r.ok ? std::string(FleetResultText(printer.result)) : printer.failure;
    r.inMode = p.model.inUserMode();
    r.holds = Pin51(p.model) == asked;
    r.reopened = p.wire->reopened;
    EXPECT_LT(p.pauser.Total(), 60000) << "bounded";
    return r;
}

Result SetThrough(Front front, InterfaceType type,
                  const std::function<void(qtxsim::PrinterModel&, long)>& fault) {
    if (front == Front::Fleet) return ThroughFleet(type, fault);
    return ThroughSession(type, fault, front == Front::CommandLine);
}

bool SaysSettingMode(const std::string& message) {
    return message.find("may still be in its setting mode") != std::string::npos;
}

TEST(VerifiedSet, ACutLinkIsNeverReportedAsSetAndAPrinterLeftInItsSettingModeIsAlwaysSaidToBe) {
    std::map<std::string, Result> table;
    for (InterfaceType type : {InterfaceType::Ethernet, InterfaceType::Serial}) {
        for (Front front : {Front::CommandLine, Front::Fleet, Front::Window}) {
            for (Loss loss : {Loss::Once, Loss::ForGood}) {
                for (const Cut& cut : Cuts()) {
                    const std::string key =
                        Name(front) + "|" + testing::Name(type) + "|" + Name(loss) + "|" + cut.where;
                    SCOPED_TRACE(key);
                    const Result r = SetThrough(front, type, [&](qtxsim::PrinterModel& m, long start) {
                        ApplyLoss(m, loss, start + cut.atByte);
                    });
                    table[key] = r;
                    // A printer that went away is left where the cut fell.
                    if (loss == Loss::ForGood && type == InterfaceType::Ethernet) {
                        EXPECT_EQ(r.inMode, cut.insideMode);
                    }
                    if (r.ok) {
                        EXPECT_TRUE(r.holds) << "success, and yet the printer does not hold the pin";
                        EXPECT_FALSE(r.inMode) << "success, and yet the printer is in its setting mode";
                    }
                    if (r.inMode) {
                        EXPECT_TRUE(SaysSettingMode(r.message)) << r.message;
                    }
                    if (!r.ok) {
                        EXPECT_EQ(r.message.find("Success"), std::string::npos) << r.message;
                    }
                    // The window reads nothing back: a cut anywhere in the set is a failure there.
                    if (front == Front::Window && cut.atByte > 11 && cut.atByte < 157) {
                        EXPECT_FALSE(r.ok) << r.message;
                    }
                }
            }
        }
    }

    if (const char* out = std::getenv("TARNWELL_SET_TABLE")) {
        std::ofstream f(out);
        for (const auto& [key, r] : table) {
            std::string first = r.message.substr(0, r.message.find('\n'));
            f << key << " | " << (r.ok ? "ok" : "fails") << " | " << (r.inMode ? "in setting mode" : "out")
              << " | " << (r.holds ? "holds" : "does not hold") << " | reconnected " << r.reopened << " | "
              << first << (SaysSettingMode(r.message) ? " [says: may still be in its setting mode]" : "")
              << "\n";
        }
    }

    // A network that failed for a moment: the command line and the fleet connect again and set
    // the printer once more, from any cut at or after the setting mode's start.
    for (Front front : {Front::CommandLine, Front::Fleet})
        for (const Cut& cut : Cuts()) {
            if (cut.atByte < 11) continue;
            const Result& r = table[Name(front) + "|ethernet|once|" + cut.where];
            EXPECT_TRUE(r.ok) << Name(front) << " " << cut.where << ": " << r.message;
            EXPECT_GE(r.reopened, 1) << cut.where;
        }
    // A printer that went away, and a serial line that fell silent: never a success once the
    // setting mode began, and the printer is left where it is said to be.
    for (const char* link : {"ethernet|for good|", "serial|once|", "serial|for good|"})
        for (const Cut& cut : Cuts()) {
            if (!cut.insideMode) continue;
            const Result& r = table[std::string("set|") + link + cut.where];
            EXPECT_FALSE(r.ok) << link << cut.where;
            EXPECT_TRUE(r.inMode) << link << cut.where;
            EXPECT_TRUE(SaysSettingMode(r.message)) << link << cut.where << ": " << r.message;
        }
    // The cut before the setting mode changes nothing and leaves no setting mode to speak of.
    const Result& before = table["set|ethernet|for good|in the handshake"];
    EXPECT_FALSE(before.ok);
    EXPECT_FALSE(before.holds);
    EXPECT_FALSE(SaysSettingMode(before.message)) << before.message;
    // The message says how far the set came.
    // The message says how far the set came (a write the line took whole counts as gone out).
    const std::string& five = table["set|serial|for good|in the write of switch 5"].message;
    EXPECT_NE(five.find("Failed to set status of printer: the link broke while switch 6 was being written."),
              std::string::npos)
        << five;
    EXPECT_NE(five.find("Switches 1, 2, 3, 4 and 5 had gone out; 6, 11 and 12 had not."), std::string::npos)
        << five;
}

TEST(VerifiedSet, APrinterThatDropsTheLinkWhenItRestartsAndHoldsTheValuesIsSet) {
    for (Front front : {Front::CommandLine, Front::Fleet}) {
        SCOPED_TRACE(Name(front));
        const Result r = SetThrough(front, InterfaceType::Ethernet,
                                    [](qtxsim::PrinterModel& m, long) { m.faults.dropAtRestart = true; });
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(r.holds);
        EXPECT_FALSE(r.inMode);
    }
    // The window reads nothing back over a new link: it says what it saw.
    const Result window = SetThrough(Front::Window, InterfaceType::Ethernet,
                                     [](qtxsim::PrinterModel& m, long) { m.faults.dropAtRestart = true; });
    EXPECT_FALSE(window.ok);
    EXPECT_NE(window.message.find("the link broke after the end of the setting mode"), std::string::npos)
        << window.message;
}

TEST(VerifiedSet, APrinterThatNoLongerAnswersItsSwitchesAfterItsRestartIsNotReportedAsSet) {
    for (InterfaceType type : {InterfaceType::Ethernet, InterfaceType::Serial}) {
        SCOPED_TRACE(testing::Name(type));
        const Result r = SetThrough(Front::CommandLine, type, [](qtxsim::PrinterModel& m, long) {
            m.faults.silentSwitchesAfterRestart = true;
        });
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find(
                      "Failed to set status of printer: not every switch answered when it was read back."),
                  std::string::npos)
            << r.message;
        EXPECT_NE(r.message.find("Switches 1, 2, 3, 4, 5, 6, 11 and 12 did not answer when read back."),
                  std::string::npos)
            << r.message;
    }
}

// The read-back compares what it reads: a printer that keeps a pin as it was fails the set, and
// the message names the pin with what was written and what the printer holds.
TEST(VerifiedSet, APinThePrinterDoesNotHoldFailsTheSetAndIsNamed) {
    SimPrinter p(InterfaceType::Ethernet);
    p.Attach();
    StatusSession session(p.link, p.pauser, p.view);
    session.UseChecks({true, true});
    session.Open();
    ASSERT_TRUE(session.StartupHandshake());
    ASSERT_TRUE(session.GetStatus());
    session.table().Pin(5, 1) = PinOn;
    // Switch 5 answers "every pin off" whatever was written.
    p.Fault("switch5:reply=3721303030303030303000");
    p.view.messages.clear();
    EXPECT_FALSE(session.SetStatus());
    ASSERT_EQ(p.view.messages.size(), 1u);
    const Message& m = p.view.messages.front();
    EXPECT_EQ(m.text, "Failed to set status of printer: the printer does not hold what was written.");
    EXPECT_NE(m.detail.find("Memory switch 5, [PIN 1]"), std::string::npos) << m.detail;
    EXPECT_NE(m.detail.find(": written on"), std::string::npos) << m.detail;
    EXPECT_NE(m.detail.find(", the printer holds off"), std::string::npos) << m.detail;
    ASSERT_EQ(session.lastSet().mismatches.size(), 1u);
    EXPECT_EQ(session.lastSet().mismatches.front(), (PinMismatch{5, 1, PinOn, PinOff}));
}

TEST(VerifiedSet, ComparePinsLeavesOutPinsWrittenAsNoChange) {
    MemorySwitchTable written, held;
    written.Pin(1, 1) = PinOn;
    held.Pin(1, 1) = PinOn;
    written.Pin(2, 3) = PinOff;
    held.Pin(2, 3) = PinOn;
    written.Pin(12, 8) = PinNoChange; // not asked for: whatever the printer holds
    held.Pin(12, 8) = PinOn;
    written.Pin(11, 2) = PinOn; // not answered
    EXPECT_EQ(ComparePins(written, held),
              (std::vector<PinMismatch>{{2, 3, PinOff, PinOn}, {11, 2, PinOn, PinNoChange}}));
}

// With the window's checks and nothing going wrong, Set Status sends exactly one pass and reads
// nothing back; the command line's read-back is Get Status's handshake and switch reads.
TEST(VerifiedSet, TheWindowSendsOnePassAndTheCommandLineAddsGetStatusAfterIt) {
    std::vector<Bytes> window, commandLine;
    for (bool readBack : {false, true}) {
        SimPrinter p(InterfaceType::Usb);
        p.Attach();
        StatusSession session(p.link, p.pauser, p.view);
        if (readBack) session.UseChecks({true, true});
        session.Open();
        ASSERT_TRUE(session.StartupHandshake());
        ASSERT_TRUE(session.GetStatus());
        p.wire->writes.clear();
        ASSERT_TRUE(session.SetStatus());
        (readBack ? commandLine : window) = p.Writes();
        // The window's message is the fixed one alone.
        if (!readBack) {
            EXPECT_EQ(p.view.messages.back(), MessageFor(MessageId::SetStatusSucceeded));
        }
    }
    // The handshake (4 writes), the enter command, 8 switches, the end, select, 2 identity requests.
    ASSERT_EQ(window.size(), 4u + 1u + 8u + 4u);
    EXPECT_EQ(window[4], B(CmdEnterUserMode));
    EXPECT_EQ(window[13], B(CmdEndUserMode));
    EXPECT_EQ(window.back(), B(CmdReadLanguage));
    ASSERT_GT(commandLine.size(), window.size());
    EXPECT_TRUE(std::equal(window.begin(), window.end(), commandLine.begin()));
    std::vector<Bytes> readBack{B(CmdInitialize), B(CmdSelectPrinter), B(CmdAsbOff), B(CmdReadRomVersion)};
    for (uint8_t n : MemorySwitchNumbers)
        readBack.push_back(B(CmdReadMemorySwitch(n)));
    readBack.push_back(B(CmdSelectPrinter));
    EXPECT_EQ(std::vector<Bytes>(commandLine.begin() + static_cast<long>(window.size()), commandLine.end()),
              readBack);
}

} // namespace
} // namespace tarnwell::testing
