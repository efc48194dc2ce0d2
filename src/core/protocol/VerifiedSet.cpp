#include "protocol/VerifiedSet.h"

#include "link/PrinterLink.h"
#include "settings/TableDiff.h"
#include "util/Pauser.h"
#include "util/VisibleText.h"

#include <algorithm>

namespace tarnwell {
namespace {

using Step = SettingPass::Step;
using Clock = std::chrono::steady_clock;

constexpr int kReconnectTries = 5;
// The pause before each new try grows by this much: 1 s, 2 s, 3 s, 4 s.
constexpr std::chrono::milliseconds kReconnectPause{1000};

// The handshake's messages, kept instead of shown: the outcome says what they said.
class MessageLog final : public MessageSink {
  public:
    void ShowMessage(const Message& m) override { messages.push_back(m); }
    // The first message, on one line, without its full stop: "This printer don't match our
    // printer name".
    std::string First() const {
        if (messages.empty()) return "no answer";
        std::string text = messages.front().text;
        std::replace(text.begin(), text.end(), '\n', ' ');
        while (!text.empty() && (text.back() == '.' || text.back() == ' '))
            text.pop_back();
        return text;
    }
    std::vector<Message> messages;
};

// The conversation's messages go to a log while the set runs, and back where they went after.
class Quiet {
  public:
    explicit Quiet(SwitchConversation& c) : conversation_(c), before_(c.TellMessagesTo(log)) {}
    ~Quiet() { conversation_.TellMessagesTo(before_); }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    MessageLog log;

  private:
    SwitchConversation& conversation_;
    MessageSink& before_;
};

// "1, 2 and 3".
std::string Numbers(const std::vector<int>& numbers) {
    std::string text;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
        text += std::to_string(numbers[i]);
    }
    return text;
}

std::string Capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// What went wrong in a pass: "the link broke while switch 5 was being written".
std::string BreakText(const SettingPass& pass) {
    switch (pass.brokeAt) {
    case Step::Entering:
        return "the link broke as the setting mode began";
    case Step::Switch:
        return "the link broke while switch " + std::to_string(pass.brokeAtSwitch) + " was being written";
    case Step::Ending:
        return "the link broke as the setting mode was being ended";
    case Step::AfterEnd:
        return "the link broke after the end of the setting mode";
    case Step::None:
        break;
    }
    return "the printer did not answer after its restart";
}

// How far a pass came: "Switches 1, 2, 3 and 4 had gone out; 5, 6, 11 and 12 had not."
std::string ReachedText(const SettingPass& pass) {
    std::vector<int> missing;
    for (uint8_t n : MemorySwitchNumbers)
        if (std::find(pass.switchesSent.begin(), pass.switchesSent.end(), n) == pass.switchesSent.end())
            missing.push_back(n);
    if (missing.empty())
        return pass.endSent ? "Every switch and the end of the setting mode had gone out."
                            : "Every switch had gone out; the end of the setting mode had not.";
    if (pass.switchesSent.empty()) return "No switch had gone out.";
    return std::string(pass.switchesSent.size() == 1 ? "Switch " : "Switches ") + Numbers(pass.switchesSent) +
           " had gone out; " + Numbers(missing) + " had not.";
}

// The lines that tell what happened to a pass that the printer did not confirm.
void TellPass(const SettingPass& pass, SetOutcome& out) {
    if (pass.broken() && !pass.failure.detail.empty())
        out.notes.push_back(Capitalized(VisibleText(pass.failure.detail)) + ".");
    out.notes.push_back(ReachedText(pass));
}

SetOutcome& Fail(SetOutcome& out, std::string reason, bool mayBeInSettingMode) {
    out.held = false;
    out.reason = std::move(reason);
    out.mayBeInSettingMode = out.mayBeInSettingMode || mayBeInSettingMode;
    return out;
}

// A link the printer's restart (or the network) dropped, opened again, and the printer that
// answers on it checked as Check Communication checks it: it may be another device by now.
bool Reconnected(SwitchConversation& c, Quiet& quiet, SetOutcome& out, std::string& why) {
    if (!Reconnect(c.link(), c.pauser())) {
        why = "connecting again did not succeed";
        const LinkFailure failure = c.link().failure();
        if (!failure.detail.empty()) why += ": " + VisibleText(failure.detail);
        return false;
    }
    ++out.reconnects;
    c.ForgetIdentity();
    quiet.log.messages.clear();
    if (c.Handshake()) return true;
    const LinkFailure failure = c.link().failure();
    if (LinkBroke(failure))
        why = "the link broke again once connected: " + VisibleText(failure.detail);
    else
        why = "after connecting again the printer did not answer as it should: " +
              VisibleText(quiet.log.First());
    return false;
}

// The status handshake (unless the link was opened again just now, with its own), then every
// switch into `held`. False when the printer did not answer the handshake.
bool ReadBack(SwitchConversation& c, MemorySwitchTable& held, SetOutcome& out, bool handshakeDone = false) {
    if (!handshakeDone && !c.Handshake()) return false;
    out.silentSwitches = c.ReadSwitches(held);
    return true;
}

// Whether a pass ended as with a printer whose interface restarts with it: the end command went
// out whole, and then the link was gone (not merely silent).
bool DroppedAtRestart(const SettingPass& pass) {
    return pass.endSent && pass.brokeAt == Step::AfterEnd && LinkBroke(pass.failure);
}

} // namespace

bool CanReconnect(InterfaceType type) {
    return type == InterfaceType::Ethernet || type == InterfaceType::Usb;
}

bool Reconnect(PrinterLink& link, Pauser& pauser) {
    const auto start = Clock::now();
    for (int attempt = 1;; ++attempt) {
        if (link.Reopen()) return true;
        const auto pause = kReconnectPause * attempt;
        if (attempt >= kReconnectTries || Clock::now() - start + pause > kReconnectBudget) return false;
        pauser.Pause(pause);
    }
}

std::vector<PinMismatch> ComparePins(const MemorySwitchTable& written, const MemorySwitchTable& held) {
    std::vector<PinMismatch> found;
    for (uint8_t n : MemorySwitchNumbers)
        for (int pin = 1; pin <= 8; ++pin) {
            const int32_t asked = written.Pin(n, pin);
            if (asked != PinOn && asked != PinOff) continue;
            const int32_t now = held.Pin(n, pin);
            if (now != asked) found.push_back({n, pin, asked, now});
        }
    return found;
}

SetOutcome SetAndVerify(SwitchConversation& c, const MemorySwitchTable& table, const SetChecks& checks,
                        const std::function<void()>& afterRestart) {
    SetOutcome out;
    Quiet quiet(c);
    SettingPass pass = c.WriteSwitches(table);
    if (afterRestart) afterRestart();
    c.ReadIdentityAfter(pass);
    if (!pass.began) return Fail(out, "the program was ending, so nothing was written", false);
    out.passes = 1;

    MemorySwitchTable held;
    bool readBack = false;
    bool reconnectedForReadBack = false;
    bool confirmed = pass.confirmed();
    // A printer that said nothing after its restart on a link that held may still answer the read
    // back: an answer to anything sent after the end command shows that the end came.
    if (!confirmed && checks.readBack && pass.endSent && !pass.broken()) {
        readBack = ReadBack(c, held, out);
        confirmed = readBack;
    }

    if (!confirmed) {
        const std::string what = BreakText(pass);
        TellPass(pass, out);
        if (!checks.recover || !CanReconnect(c.link().interfaceType())) return Fail(out, what, pass.entered);
        std::string why;
        if (!Reconnected(c, quiet, out, why)) {
            out.notes.push_back(Capitalized(why) + ".");
            return Fail(out, what, pass.entered);
        }
        // Writing the same switches twice is harmless; a printer left in its setting mode is not.
        out.notes.push_back("Connected again and ran the setting mode once more.");
        SettingPass again = c.WriteSwitches(table);
        c.ReadIdentityAfter(again);
        if (!again.began) return Fail(out, what + ", and the program was ending", true);
        out.passes = 2;
        if (!again.confirmed()) {
            if (!(DroppedAtRestart(pass) && DroppedAtRestart(again))) {
                TellPass(again, out);
                return Fail(out, what + ", and " + BreakText(again) + " when it was run again", true);
            }
            // Twice the link went just as the setting mode ended: the printer's interface restarts
            // with it. Its switches are read over a new link.
            out.notes.push_back("The printer dropped the link each time its setting mode ended, as a printer "
                                "whose interface restarts with it does.");
            if (!Reconnected(c, quiet, out, why)) {
                out.notes.push_back(Capitalized(why) + ".");
                return Fail(out, "the printer could not be reached after its restart", true);
            }
            reconnectedForReadBack = true;
        }
    }

    if (!checks.readBack) {
        out.held = true;
        // The window's user reads back with Get Status; the command line says what it skipped.
        if (checks.recover) out.notes.push_back("It was not read back.");
        return out;
    }
    if (!readBack) {
        readBack = ReadBack(c, held, out, reconnectedForReadBack);
        // A link that broke while it was read (before or after some switches answered) is opened
        // again once.
        if ((!readBack || !out.silentSwitches.empty()) && LinkBroke(c.link().failure()) && checks.recover &&
            CanReconnect(c.link().interfaceType())) {
            std::string why;
            if (Reconnected(c, quiet, out, why)) {
                out.notes.push_back("The link broke while the switches were read back; connected again.");
                readBack = ReadBack(c, held, out, true);
            } else {
                out.notes.push_back(Capitalized(why) + ".");
                readBack = false;
            }
        }
        if (!readBack) return Fail(out, "the printer did not answer when its switches were read back", false);
    }
    out.mismatches = ComparePins(table, held);
    const auto silent = [&out](int n) {
        return std::find(out.silentSwitches.begin(), out.silentSwitches.end(), n) != out.silentSwitches.end();
    };
    // A switch that did not answer says nothing of what the printer holds.
    if (std::any_of(out.mismatches.begin(), out.mismatches.end(),
                    [&](const PinMismatch& d) { return !silent(d.switchNumber); }))
        return Fail(out, "the printer does not hold what was written", false);
    if (!out.silentSwitches.empty())
        return Fail(out, "not every switch answered when it was read back", false);
    out.held = true;
    out.readBack = true;
    return out;
}

Message SetOutcomeMessage(const SetOutcome& o) {
    std::vector<std::string> lines = o.notes;
    Message m;
    if (o.held) {
        m = MessageFor(MessageId::SetStatusSucceeded);
        if (o.readBack)
            lines.push_back("Read back after the restart: the printer holds every pin that was written.");
    } else {
        m = MessageWith(MessageId::SetStatusFailed, o.reason);
        if (!o.silentSwitches.empty())
            lines.push_back(std::string(o.silentSwitches.size() == 1 ? "Switch " : "Switches ") +
                            Numbers(o.silentSwitches) + " did not answer when read back.");
        for (const PinMismatch& d : o.mismatches) {
            if (std::find(o.silentSwitches.begin(), o.silentSwitches.end(), d.switchNumber) !=
                o.silentSwitches.end())
                continue;
            lines.push_back(PinName(d.switchNumber, d.pin) + ": written " +
                            PinText(d.switchNumber, d.pin, d.asked) + ", the printer holds " +
                            PinText(d.switchNumber, d.pin, d.held));
        }
        if (o.mayBeInSettingMode) lines.push_back(MessageFor(MessageId::SettingModeMayRemain).text);
    }
    for (const std::string& line : lines)
        m.detail += (m.detail.empty() ? "" : "\n") + line;
    return m;
}

} // namespace tarnwell
