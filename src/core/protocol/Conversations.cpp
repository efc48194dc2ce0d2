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
        const MessageId id =
            failure.kind == FailureKind::Resources ? MessageId::SocketCreateFailed : MessageId::SocketConnectFailed;
        messages.ShowMessage(MessageFor(id, failure.detail));
        messages.ShowMessage(MessageFor(MessageId::CantOpenPort));
        return;
    }
    messages.ShowMessage(MessageFor(MessageId::CantOpenPort, failure.detail));
}

bool CheckCommunication(PrinterLink& link, const LinkSettings& settings, InterfaceType readStyle, Pauser& pauser,
                        MessageSink& messages) {
    if (!link.Configure(settings)) {
        messages.ShowMessage(MessageFor(MessageId::PortConfigurationError));
        return false;
    }
    if (!link.Open()) {
        ShowOpenFailure(link, messages);
        return false;
    }
    // A printer that said nothing or hung up is named under the fixed message.
    auto fail = [&](MessageId id) {
        messages.ShowMessage(MessageFor(id, link.failure().detail));
        link.Close();
        return false;
    };

    ReplyReader reader(link, readStyle, pauser);
    reader.FlushUntilQuiet();
    if (WriteCommand(link, CmdInitialize) != CmdInitialize.size()) return fail(MessageId::PortError);
    WriteCommand(link, CmdSelectPrinter);
    WriteCommand(link, CmdAsbOff);
    reader.ClearBuffer();
    reader.FlushFixed();

    WriteCommand(link, CmdReadRomVersion);
    if (!reader.ReadVersionReply()) return fail(MessageId::FirmwareNotSupported);

    WriteCommand(link, CmdReadMaker);
    if (reader.ReadTextReply(16) != kMakerName) return fail(MessageId::WrongMaker);

    WriteCommand(link, CmdReadModel);
    const std::string model = reader.ReadTextReply(16);
    if (model != kModelK510 && model != kModelK512) return fail(MessageId::WrongModel);

    messages.ShowMessage(MessageFor(MessageId::PrinterConnected));
    return true;
}

void SelfTest(PrinterLink& link, Pauser& pauser, const std::function<void(bool)>& launchButtons) {
    if (launchButtons) launchButtons(false);
    WriteCommand(link, CmdTestPrintStatus);
    pauser.Pause(kSelfTestWait);
    if (launchButtons) launchButtons(true);
}

std::string_view TestPrintString() {
    static constexpr char kText[] = "Command Test String Line1\r\nCommand Test String Line2";
    return {kText, sizeof kText - 1};
}

void PrintTestString(PrinterLink& link) {
    const std::string_view text = TestPrintString();
    link.Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    WriteCommand(link, CmdPrintAndFeed);
}

} // namespace tarnwell
