/*
 * Holds the conversations with a printer about its memory switches: greeting it, reading the
 * switches into a table and writing a table back. Handshake checks the model only while no
 * firmware text is kept, so the identity read once serves later handshakes until it is forgotten.
 * WriteSwitches returns a record of how far the pass came, and ReadIdentityAfter must then get
 * that same record, since only an answer after the restart can confirm it. The mode state follows
 * these two calls and is atomic, so another thread can read it meanwhile.
 */
#include "protocol/SwitchConversation.h"

#include "link/PrinterLink.h"
#include "protocol/Commands.h"
#include "protocol/Conversations.h"
#include "protocol/ReplyReader.h"
#include "util/ExitCleanup.h"
#include "util/Pauser.h"

namespace tarnwell {

void ProgressCount::Set(int position) {
    position_ = position;
    Moved(position_);
}

void ProgressCount::Step() {
    // Like a native progress bar: past the end it starts over from the beginning.
    position_ += step_;
    // With a step of 10, 90 moves to 100 and stays there, while 95 becomes 105 and so 0, not 5.
    if (position_ > 100) position_ = 0;
    Moved(position_);
}

SwitchConversation::SwitchConversation(PrinterLink& link, ReplyReader& reader, Pauser& pauser,
                                       MessageSink& messages, ConversationProgress& progress)
    : link_(link), reader_(reader), pauser_(pauser), messages_(&messages), progress_(progress) {}

// A command that went out only in part counts as failed.
bool SwitchConversation::WriteAll(std::span<const uint8_t> bytes) {
    return WriteCommand(link_, bytes) == bytes.size();
}

bool SwitchConversation::Handshake() {
    ReplyReader& r = reader_;
    bool versionOk = false;
    // When not one byte of the initialize command goes out, the version reply is still tried for,
    // but without the model check.
    if (WriteCommand(link_, CmdInitialize) == 0) {
        r.ClearBuffer();
        versionOk = r.RetryVersionReply();
    } else {
        r.FlushFixed();
        WriteCommand(link_, CmdSelectPrinter);
        // After a wrong model name this is the second message, so a sink that keeps the first one
        // holds CheckModel's.
        if (!CheckModel()) {
            messages_->ShowMessage(MessageFor(MessageId::OtherCompanyProduct));
            return false;
        }
        progress_.Set(50);
        WriteCommand(link_, CmdAsbOff);
        r.FlushFixed();
        progress_.Set(70);
        WriteCommand(link_, CmdReadRomVersion);
        versionOk = r.ReadVersionReply([this] { progress_.Set(90); });
    }
    if (versionOk) return true;
    messages_->ShowMessage(MessageFor(MessageId::CantConnectPrinter, link_.failure().detail));
    progress_.Set(0);
    return false;
}

bool SwitchConversation::CheckModel() {
    if (!identity_.firmware.empty()) return true;
    ReadIdentity();
    WriteCommand(link_, CmdReadModel);
    progress_.Set(10);
    identity_.model = reader_.ReadTextReply(16, [this] { progress_.Step(); });
    reader_.FlushFixed();
    progress_.Set(30);
    // The name may stand anywhere in the reply, not just at its start.
    if (identity_.model.find(kModelPrefix) == std::string::npos) {
        messages_->ShowMessage(MessageFor(MessageId::WrongPrinterName, link_.failure().detail));
        return false;
    }
    return true;
}

void SwitchConversation::ReadIdentity() {
    ReplyReader& r = reader_;
    // Flushing before each query keeps late bytes of an earlier answer from being read as the next
    // one.
    r.FlushUntilQuiet();
    WriteCommand(link_, CmdReadFirmware);
    std::string firmware = r.ReadTextReply(64);
    r.FlushUntilQuiet();
    WriteCommand(link_, CmdReadLanguage);
    std::string language = r.ReadTextReply(64);
    r.FlushUntilQuiet();
    identity_.firmware = std::move(firmware);
    identity_.language = std::move(language);
}

std::vector<int> SwitchConversation::ReadSwitches(MemorySwitchTable& table) {
    progress_.Set(0);
    std::vector<int> silent;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        // The slot is the place in the table, counted from 1, and n is the printer's own number:
        // slot 7 is switch 11.
        const uint8_t n = MemorySwitchNumbers[static_cast<size_t>(slot - 1)];
        WriteCommand(link_, CmdReadMemorySwitch(n));
        // Switches 2 to 6 wait for the 37 header on byte-by-byte links; 1, 11 and 12 do not.
        const bool waitForHeader = n >= 2 && n <= 6;
        const SwitchReply reply = reader_.ReadSwitchReply(waitForHeader, [this] { progress_.Step(); });
        auto& pins = table.Slot(slot);
        for (int k = 1; k <= 8; ++k) {
            pins[static_cast<size_t>(k)] = reply.pins[static_cast<size_t>(k)];
            progress_.Step();
        }
        // Noted by switch number, not slot, because the messages and the comparison after a set go
        // by number.
        if (!reply.answered) silent.push_back(n);
    }
    reader_.FlushFixed();
    WriteCommand(link_, CmdSelectPrinter);
    progress_.Step();
    progress_.Set(100);
    return silent;
}

bool LinkBroke(const LinkFailure& failure) {
    return failure.kind != FailureKind::None && failure.kind != FailureKind::Timeout;
}

void SwitchConversation::Broke(SettingPass& pass, SettingPass::Step step, int switchNumber) {
    // Whatever went out, the link broke before the printer was heard after the end.
    modeState_ = ModeState::Unknown;
    // The first break is kept, as later failures usually only follow from it.
    if (pass.broken()) return;
    pass.brokeAt = step;
    pass.brokeAtSwitch = switchNumber;
    pass.failure = link_.failure();
    if (pass.failure.detail.empty()) pass.failure.detail = "the link took only part of a command";
}

SettingPass SwitchConversation::WriteSwitches(const MemorySwitchTable& table) {
    using Step = SettingPass::Step;
    SettingPass pass;
    reader_.ClearBuffer();
    progress_.Set(0);
    progress_.SetStep(10);
    {
        // Once the printer is in its setting mode, an interrupt waits until it is out of it.
        const Uninterrupted settingMode;
        if (settingMode.began()) {
            pass.began = true;
            modeState_ = ModeState::Inside;
            const uint32_t sent = WriteCommand(link_, CmdEnterUserMode);
            // Even part of the command counts, because the caller uses this to warn that the
            // printer may still be in its setting mode.
            pass.entered = sent > 0;
            // A break does not end the pass: the remaining switches and the end command are still
            // tried.
            if (sent != CmdEnterUserMode.size()) Broke(pass, Step::Entering);
            // What the acknowledgement says is not examined; a link that is gone is.
            if (reader_.ReadAcknowledgement() == 0 && LinkBroke(link_.failure())) Broke(pass, Step::Entering);
            progress_.Step();
            for (int slot = 1; slot <= kSlotCount; ++slot) {
                const uint8_t n = MemorySwitchNumbers[static_cast<size_t>(slot - 1)];
                if (WriteAll(CmdWriteMemorySwitch(n, table.Slot(slot))))
                    pass.switchesSent.push_back(n);
                else
                    Broke(pass, Step::Switch, n);
                // One step for entering and seven for the switches leave the count at 80 here.
                if (n != 4) progress_.Step();
            }
            // The user setting mode always ends, so the printer restarts even after a failed write.
            pass.endSent = WriteAll(CmdEndUserMode);
            if (!pass.endSent) Broke(pass, Step::Ending);
            // An end command that went out whole after an earlier break still leaves the state
            // unknown.
            modeState_ = pass.endSent && !pass.broken() ? ModeState::Ended : ModeState::Unknown;
        }
    }
    pauser_.Pause(kAfterUserModeWait);
    if (!WriteAll(CmdSelectPrinter) && pass.began) Broke(pass, Step::AfterEnd);
    reader_.ClearBuffer();
    for (int i = 0; i < kRestartRounds; ++i) {
        progress_.Step();
        pauser_.Pause(kRestartRound);
        progress_.Step();
    }
    return pass;
}

void SwitchConversation::ReadIdentityAfter(SettingPass& pass) {
    // Comparing byte counts lets any reply count, even one that gives no usable text.
    const uint64_t before = reader_.bytesRead();
    ReadIdentity();
    if (!pass.began) return;
    // Whatever it says: an answer to a request sent after the end command shows that the end came.
    const bool answered = reader_.bytesRead() > before;
    if (answered && !pass.broken()) {
        pass.answered = true;
        if (pass.endSent) modeState_ = ModeState::Out;
    } else if (!answered && LinkBroke(link_.failure())) {
        Broke(pass, SettingPass::Step::AfterEnd);
    }
}

// Switches 5 and 11 give the list "5, 11".
Message SwitchesReadMessage(const std::vector<int>& silentSwitches) {
    if (silentSwitches.empty()) return MessageFor(MessageId::GetStatusSucceeded);
    std::string list;
    for (int n : silentSwitches)
        list += (list.empty() ? "" : ", ") + std::to_string(n);
    return MessageWith(MessageId::SwitchesDidNotAnswer, list);
}

} // namespace tarnwell
