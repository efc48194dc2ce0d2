#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

enum class MessageIcon { Information, Warning, Error };
enum class MessageId;

// What a message box shows. `detail` is optional extra context (an informative text under the
// message in a window, a second line on the command line); the fixed texts never change.
struct Message {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::Information;
    std::string detail;
    // Which of the fixed messages this is, so that callers tell them apart without their texts;
    // none for a text of its own. What is shown does not depend on it.
    std::optional<MessageId> id{};

    bool operator==(const Message& other) const {
        return text == other.text && caption == other.caption && icon == other.icon && detail == other.detail;
    }
    bool Is(MessageId which) const { return id == which; }
};

// Every fixed message of the program, used by both front ends.
enum class MessageId : int {
    SocketLayerError, // "Soket Create Error! : %d, %d"
    PortConfigurationError,
    CantOpenPort,
    PortError,
    FirmwareNotSupported,
    WrongMaker,
    WrongModel,
    PrinterConnected,
    NoUsbPrinter,
    SocketCreateFailed,
    SocketConnectFailed,
    WrongPrinterName,
    OtherCompanyProduct,
    CantConnectPrinter,
    GetStatusSucceeded,
    SetStatusSucceeded,
    WrongStatusFormat,
    FontDownloadSucceeded,
    FontDownloadFailed,
    NoDataToWrite,
    NoSaveFileChosen,
    NoLoadFileChosen,
    // Messages this program adds where the original reports nothing.
    SwitchesDidNotAnswer,
    SetStatusFailed, // "%s": what went wrong
    FileWriteFailed,
    FileReadFailed,
    NotAFontStream,
    NotAnInteger,
    CommandFileTooLarge, // "%s": the limit
    NoNetworkPrinter,    // "%s": the range searched
    QueuesGivenBack,     // "%s": the queues
    SettingModeMayRemain,
    NetworkPrinterSilent,
    // A network printer that took the connection and closed it without an answer.
    NetworkPrinterClosed,
};

// The message for `id`; `detail` is attached as given.
Message MessageFor(MessageId id, std::string detail = {});

// The message for `id` with its "%s" replaced by `argument`.
Message MessageWith(MessageId id, std::string_view argument, std::string detail = {});

// "Soket Create Error! : %d, %d" with the socket layer's error code and the system's.
Message SocketLayerMessage(int socketError, int systemError);

// The queues an earlier run left held that this start gave back, named in one message.
Message QueuesGivenBackMessage(const std::vector<std::string>& queues);

// Where conversations and transports report what the user must see.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(const Message& message) = 0;
};

} // namespace tarnwell
