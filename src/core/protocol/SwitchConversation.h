#pragma once

#include "link/LinkSettings.h"
#include "settings/MemorySwitchTable.h"
#include "util/Messages.h"

#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarnwell {

class Pauser;
class PrinterLink;
class ReplyReader;

// What the printer says it is.
struct PrinterIdentity {
    std::string model;
    std::string firmware;
    std::string language;
};

// Where a conversation stands, as a progress bar counts it: a position from 0 to 100 that is set,
// or moved on by the step size (past 100 it starts over at 0).
class ConversationProgress {
  public:
    virtual ~ConversationProgress() = default;
    virtual void Set(int position) = 0;
    virtual void SetStep(int step) = 0;
    virtual void Step() = 0;
};

// The same count, kept here, for a caller without a bar of its own; `Moved` hears each new position.
class ProgressCount : public ConversationProgress {
  public:
    void Set(int position) override;
    void SetStep(int step) override { step_ = step; }
    void Step() override;
    int position() const { return position_; }

  protected:
    virtual void Moved(int position) { (void)position; }

  private:
    int position_ = 0;
    int step_ = 0;
};

// How far one pass through the user setting mode came. The printer is known to be out of its
// setting mode only when it answered on the same link after the end command went out whole (its
// replies come in the order of the commands).
struct SettingPass {
    enum class Step { None, Entering, Switch, Ending, AfterEnd };
    bool began = false;            // the pass started (the program was not already ending)
    bool entered = false;          // some of the enter command went out
    std::vector<int> switchesSent; // the switches whose command went out whole, in order
    bool endSent = false;          // the end command went out whole
    bool answered = false;         // the printer answered on this link after the end command
    // Where the link broke first (None: it held), at which switch, and what the link said.
    Step brokeAt = Step::None;
    int brokeAtSwitch = 0;
    LinkFailure failure;

    bool broken() const { return brokeAt != Step::None; }
    bool confirmed() const { return endSent && answered && !broken(); }
};

// Whether a link failure means the link itself is gone (closed, reset, unplugged), not merely
// that nothing came within the time limit.
bool LinkBroke(const LinkFailure& failure);

// The memory-switch conversations, without a window: the status handshake, reading every switch
// and writing every switch. The status window and a fleet of printers both talk through it, so the
// printer gets the same bytes and waits from either; what they show around it is their own.
class SwitchConversation {
  public:
    // After the user setting mode ends the printer restarts; the select command follows 100 ms
    // later, and the identity is read again after two rounds of a second.
    static constexpr std::chrono::milliseconds kAfterUserModeWait{100};
    static constexpr std::chrono::milliseconds kRestartRound{1000};
    static constexpr int kRestartRounds = 2;

    SwitchConversation(PrinterLink& link, ReplyReader& reader, Pauser& pauser, MessageSink& messages,
                       ConversationProgress& progress);

    // The status handshake: initialize, and the first time the model (a supported maker's printer
    // or nothing), then the firmware version reply. False after the message that says why.
    bool Handshake();
    // Reads the firmware and language texts again.
    void ReadIdentity();
    // Reads every memory switch into `table`, from progress 0 to 100; the numbers of the switches
    // that did not answer (their pins are left as the reply gave them).
    std::vector<int> ReadSwitches(MemorySwitchTable& table);
    // Writes every switch of `table` in the user setting mode, ends the mode (the printer
    // restarts, even after a failed write) and waits for the restart; says how far it came and
    // where the link broke. A program told to end meanwhile waits until the mode is ended.
    SettingPass WriteSwitches(const MemorySwitchTable& table);
    // The identity read after the restart of a pass: what it tells of the pass is kept in it.
    void ReadIdentityAfter(SettingPass& pass);

    // Where the setting mode of the latest pass stands, readable from any thread (a termination
    // handler says so when the program ends meanwhile): never entered; inside it; its end went out
    // whole; the printer answered after that end; the link broke on the way.
    enum class ModeState { NotEntered, Inside, Ended, Out, Unknown };
    ModeState modeState() const { return modeState_.load(); }

    // Where the conversation's messages go from now on; the sink they went to before.
    MessageSink& TellMessagesTo(MessageSink& messages) { return *std::exchange(messages_, &messages); }

    PrinterLink& link() const { return link_; }
    Pauser& pauser() const { return pauser_; }
    ConversationProgress& progress() const { return progress_; }

    const PrinterIdentity& identity() const { return identity_; }
    // The next handshake reads the identity and checks the model again.
    void ForgetIdentity() { identity_ = {}; }

  private:
    bool CheckModel();
    bool WriteAll(std::span<const uint8_t> bytes);
    // Notes where the link broke, unless it had broken already.
    void Broke(SettingPass& pass, SettingPass::Step step, int switchNumber = 0);

    PrinterLink& link_;
    ReplyReader& reader_;
    Pauser& pauser_;
    MessageSink* messages_;
    ConversationProgress& progress_;
    PrinterIdentity identity_;
    std::atomic<ModeState> modeState_{ModeState::NotEntered};
};

// What reading the switches says: "Success to get status of printer.", or which switches did not
// answer.
Message SwitchesReadMessage(const std::vector<int>& silentSwitches);

} // namespace tarnwell
