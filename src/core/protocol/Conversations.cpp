#include "protocol/Conversations.h"

#include "link/PrinterLink.h"
#include "protocol/Commands.h"
#include "protocol/ReplyReader.h"
#include "util/Messages.h"
#include "util/Pauser.h"

namespace tarnwell {

uint32_t WriteCommand(PrinterLink& link, std::span<const uint8_t> bytes) {
    return link.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void ShowOpenFailure(const PrinterLink& link, MessageSink& messages) {
    const LinkFailure failure = link.failure();
    if (link.interfaceType() == InterfaceType::Ethernet) {
        // The network link has messages of its own, and the detail goes with them.
        const MessageId id = failure.kind == FailureKind::Resources ? MessageId::SocketCreateFailed
                                                                    : MessageId::SocketConnectFailed;
        messages.ShowMessage(MessageFor(id, failure.detail));
        messages.ShowMessage(MessageFor(MessageId::CantOpenPort));
        return;
    }
    messages.ShowMessage(MessageFor(MessageId::CantOpenPort, failure.detail));
}

std::string CheckFailureText(CheckFailure failure) {
    switch (failure) {
    case CheckFailure::NoAnswer:
        return "no answer within " + std::to_string(kNetworkReceiveLimit.count() / 1000) + " s";
    case CheckFailure::Closed:
        return "closed the connection";
    case CheckFailure::NotAPrinter:
        return "answered, but not as a printer";
    default:
        return {};
    }
}

std::string FailureSummary(CheckFailure failure, std::string said) {
    const std::string lead = CheckFailureText(failure);
    if (lead.empty()) return said;
    // The message or the link's own detail may say the same again.
    if (const std::string same = " (" + lead + ")"; said.ends_with(same))
        said.resize(said.size() - same.size());
    if (said.find(lead) != std::string::npos) return said;
    return said.empty() ? lead : lead + "; " + said;
}

namespace {

// Why a reply did not come as it should: what the link saw on its last read.
CheckFailure ReplyFailure(const PrinterLink& link) {
    switch (link.failure().kind) {
    case FailureKind::Timeout:
        return CheckFailure::NoAnswer;
    case FailureKind::Closed:
        return CheckFailure::Closed;
    // Neither a timeout nor a hang-up was recorded, so the trouble is taken to be in the bytes
    // that came.
    default:
        return CheckFailure::NotAPrinter;
    }
}

} // namespace

bool CheckCommunication(PrinterLink& link, const LinkSettings& settings, Pauser& pauser,
                        MessageSink& messages, CheckFailure* failure) {
    if (!link.Configure(settings)) {
        if (failure) *failure = CheckFailure::NotConfigured;
        messages.ShowMessage(MessageFor(MessageId::PortConfigurationError));
        return false;
    }
    if (!link.Open()) {
        if (failure) *failure = CheckFailure::NotOpened;
        ShowOpenFailure(link, messages);
        return false;
    }
    return CheckOpenLink(link, pauser, messages, failure);
}

bool CheckOpenLink(PrinterLink& link, Pauser& pauser, MessageSink& messages, CheckFailure* failure) {
    if (failure) *failure = CheckFailure::None;
    // A printer that said nothing or hung up is named under the fixed message.
    auto fail = [&](MessageId id, CheckFailure why) {
        if (failure) *failure = why;
        messages.ShowMessage(MessageFor(id, link.failure().detail));
        link.Close();
        return false;
    };

    ReplyReader reader(link, pauser);
    reader.FlushUntilQuiet();
    if (WriteCommand(link, CmdInitialize) != CmdInitialize.size())
        return fail(MessageId::PortError, link.failure().kind == FailureKind::Closed
                                              ? CheckFailure::Closed
                                              : CheckFailure::PortError);
    WriteCommand(link, CmdSelectPrinter);
    WriteCommand(link, CmdAsbOff);
    reader.ClearBuffer();
    reader.FlushFixed();

    WriteCommand(link, CmdReadRomVersion);
    if (!reader.ReadVersionReply()) {
        const CheckFailure why = ReplyFailure(link);
        // A network printer that took the connection and says nothing, or closes it, is most
        // likely serving another program (the next connection waits, or is turned away), not
        // running old firmware.
        if (link.interfaceType() == InterfaceType::Ethernet && why == CheckFailure::NoAnswer)
            return fail(MessageId::NetworkPrinterSilent, why);
        if (link.interfaceType() == InterfaceType::Ethernet && why == CheckFailure::Closed)
            return fail(MessageId::NetworkPrinterClosed, why);
        return fail(MessageId::FirmwareNotSupported, why);
    }

    WriteCommand(link, CmdReadMaker);
    if (reader.ReadTextReply(16) != kMakerName) return fail(MessageId::WrongMaker, CheckFailure::Unsupported);

    WriteCommand(link, CmdReadModel);
    const std::string model = reader.ReadTextReply(16);
    if (model != kModelK510 && model != kModelK512)
        return fail(MessageId::WrongModel, CheckFailure::Unsupported);

    messages.ShowMessage(MessageFor(MessageId::PrinterConnected));
    return true;
}

CheckFailure QueryRealTimeStatus(PrinterLink& link) {
    if (WriteCommand(link, CmdRealTimeStatus) != CmdRealTimeStatus.size()) return ReplyFailure(link);
    uint8_t reply[16] = {};
    const int32_t n = link.Read(reply, sizeof reply);
    if (n <= 0)
        return link.failure().kind == FailureKind::Closed ? CheckFailure::Closed : CheckFailure::NoAnswer;
    return n == 1 && (reply[0] & kRealTimeStatusMask) == kRealTimeStatusForm ? CheckFailure::None
                                                                             : CheckFailure::NotAPrinter;
}

void SelfTest(PrinterLink& link, Pauser& pauser, const std::function<void(bool)>& launchButtons) {
    if (launchButtons) launchButtons(false);
    WriteCommand(link, CmdTestPrintStatus);
    pauser.Pause(kSelfTestWait);
    // Runs whether or not the command was written, so a dead link does not leave the buttons
    // disabled.
    if (launchButtons) launchButtons(true);
}

std::string_view TestPrintString() {
    static constexpr char kText[] = "Command Test String Line1\r\nCommand Test String Line2";
    // The view leaves out the closing NUL, which must not reach the printer, and stays valid after
    // the return because the text is static.
    return {kText, sizeof kText - 1};
}

void PrintTestString(PrinterLink& link) {
    const std::string_view text = TestPrintString();
    link.Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    // The text does not end with a line break, so this command is what prints its second line.
    WriteCommand(link, CmdPrintAndFeed);
}

} // namespace tarnwell
