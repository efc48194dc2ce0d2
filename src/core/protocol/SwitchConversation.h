#pragma once

#include "settings/MemorySwitchTable.h"
#include "util/Messages.h"

#include <chrono>
#include <span>
#include <string>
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
    // restarts, even after a failed write) and waits for the restart; true when every command
    // went out whole. A program told to end meanwhile waits until the mode is ended.
    bool WriteSwitches(const MemorySwitchTable& table);

    const PrinterIdentity& identity() const { return identity_; }
    // The next handshake reads the identity and checks the model again.
    void ForgetIdentity() { identity_ = {}; }

  private:
    bool CheckModel();
    bool WriteAll(std::span<const uint8_t> bytes);

    PrinterLink& link_;
    ReplyReader& reader_;
    Pauser& pauser_;
    MessageSink& messages_;
    ConversationProgress& progress_;
    PrinterIdentity identity_;
};

// What reading the switches says: "Success to get status of printer.", or which switches did not
// answer.
Message SwitchesReadMessage(const std::vector<int>& silentSwitches);

} // namespace tarnwell
