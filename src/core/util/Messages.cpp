/*
 * Turns a message id, plus whatever a printer, a file or the system adds to it, into the finished
 * text, caption and icon of a message box. The wordings sit in one constant table; MessageFor()
 * copies a row out of it, and the other builders start from its result and fill the places marked
 * in the text. Text from outside goes through VisibleText() on the way in. Nothing here displays a
 * message or keeps state between calls.
 */
#include "util/Messages.h"

#include "util/VisibleText.h"

#include <array>
#include <cstdio>
#include <utility>

namespace tarnwell {
namespace {

struct Entry {
    MessageId id;
    // May hold places to fill: "%s" for MessageWith(), two "%d" for SocketLayerMessage().
    // MessageFor() alone leaves them standing.
    const char* text;
    // Kept apart from the icon because the two need not agree: OtherCompanyProduct is captioned
    // "Information" but carries the warning icon.
    const char* caption;
    MessageIcon icon;
};

// A detail may carry a long path and the system's reason after it.
constexpr size_t kDetailLimit = 1024;

constexpr auto W = MessageIcon::Warning;
constexpr auto I = MessageIcon::Information;
constexpr auto E = MessageIcon::Error;

// The texts are the program's own and are kept exactly, spelling included.
constexpr std::array kMessages{
    Entry{MessageId::SocketLayerError, "Soket Create Error! : %d, %d", "Warning", W},
    Entry{MessageId::PortConfigurationError, "Port Configuration Set Error!", "Warning", W},
    Entry{MessageId::CantOpenPort, "Can't open port and Printer is disconnected", "Warning", W},
    Entry{MessageId::PortError, "Port error! Check printer's port, please.", "Warning", W},
    Entry{MessageId::FirmwareNotSupported,
          "This F/W version is not supported!!!\n Please update printer F/W!!", "Information", I},
    Entry{MessageId::WrongMaker, "This printer don't match our company name.", "Warning", W},
    Entry{MessageId::WrongModel, "The connected printer has different Model name.", "Warning", W},
    Entry{MessageId::PrinterConnected, "Printer is connected.", "Information", I},
    Entry{MessageId::NoUsbPrinter, "Printer is not connected by USB.\nPlease, turn on the printer!!",
          "Information", I},
    Entry{MessageId::SocketCreateFailed, "Error : Failed to Create socket!", "Error", E},
    Entry{MessageId::SocketConnectFailed,
          "Error : Failed to connected \r\nPlease, check IP port configuration in printer control pannel "
          "\"PORT\"",
          "Error", E},
    Entry{MessageId::WrongPrinterName, "This printer don't match our printer name.", "Warning", W},
    Entry{MessageId::OtherCompanyProduct, "Don't use this program for other company product.", "Information",
          W},
    Entry{MessageId::CantConnectPrinter, "Can't connect printer. Please restart printer.", "Information", I},
    Entry{MessageId::GetStatusSucceeded, "Success to get status of printer.", "Information", I},
    Entry{MessageId::SetStatusSucceeded, "Success to set status of printer", "Information", I},
    Entry{MessageId::WrongStatusFormat, "Wrong format files loaded.", "Warning", W},
    Entry{MessageId::FontDownloadSucceeded, "Success to Download Font!, And Reboot Printer", "Information",
          I},
    Entry{MessageId::FontDownloadFailed, "Fail to download Font!", "Warning", W},
    Entry{MessageId::NoDataToWrite, "No data to write", "Warning", W},
    Entry{MessageId::NoSaveFileChosen, "Don't select save file", "Warning", W},
    Entry{MessageId::NoLoadFileChosen, "Don't select load file", "warning", W},
    Entry{MessageId::SwitchesDidNotAnswer,
          "These memory switches did not answer: %s.\nTheir pins are shown as \"No Change\".", "Warning", W},
    Entry{MessageId::SetStatusFailed, "Failed to set status of printer: %s.", "Warning", W},
    Entry{MessageId::FileWriteFailed, "The file could not be written; nothing was changed.", "Warning", W},
    Entry{MessageId::FileReadFailed, "The file could not be read; nothing was changed.", "Warning", W},
    Entry{MessageId::NotAFontStream, "This file is not a font stream for this printer.", "Warning", W},
    Entry{MessageId::NotAnInteger, "Please enter an integer.", "QTX-K510/512 Tarnwell Manager", W},
    Entry{MessageId::CommandFileTooLarge, "This command file is larger than %s and was not loaded.",
          "Warning", W},
    Entry{MessageId::NoNetworkPrinter, "No supported printer answered on %s.", "Information", I},
    Entry{MessageId::QueuesGivenBack, "Printer queues held by an earlier run were given back: %s.",
          "Information", I},
    Entry{MessageId::SettingModeMayRemain,
          "The printer may still be in its setting mode, where it prints nothing: switch it off and on to "
          "end it.",
          "Warning", W},
    Entry{MessageId::NetworkPrinterSilent,
          "The printer did not answer. Another program may be using it: a network printer serves one "
          "connection at a time. Try again when that program is done.",
          "Warning", W},
    Entry{MessageId::NetworkPrinterClosed,
          "The printer closed the connection without answering. Another program may be using it: a network "
          "printer serves one connection at a time. Try again when that program is done.",
          "Warning", W},
};

} // namespace

// The detail may change on the way: a line feed becomes a backslash and an n, and input over 1024
// bytes is cut with its full length appended.
Message MessageFor(MessageId id, std::string detail) {
    // A detail names what came from outside (a path, a printer's answer, the system's reason).
    detail = VisibleText(detail, kDetailLimit);
    // The search goes by id, so the rows need not follow the order of the enum.
    for (const auto& e : kMessages) {
        if (e.id == id) return Message{e.text, e.caption, e.icon, std::move(detail), id};
    }
    // An id without a row gives an empty text and caption, so a new MessageId needs its row in the
    // table.
    return Message{"", "", MessageIcon::Warning, std::move(detail), id};
}

Message MessageWith(MessageId id, std::string_view argument, std::string detail) {
    Message m = MessageFor(id, std::move(detail));
    // Just the first "%s" is filled; a text without one stays unchanged. With the argument "64
    // KB", CommandFileTooLarge reads "larger than 64 KB and was not loaded". The argument is cut
    // at VisibleText()'s default of 256 bytes, not at the 1024 of a detail.
    if (const auto at = m.text.find("%s"); at != std::string::npos)
        m.text.replace(at, 2, VisibleText(argument));
    return m;
}

Message SocketLayerMessage(int socketError, int systemError) {
    Message m = MessageFor(MessageId::SocketLayerError);
    char text[128];
    // The table's text is the format, so its row must keep exactly two int conversions. The fixed
    // part takes 24 characters and each int at most 11, 46 in all, which fits the buffer. Codes -1
    // and 5 end the text with "-1, 5".
    std::snprintf(text, sizeof text, m.text.c_str(), socketError, systemError);
    m.text = text;
    return m;
}

Message QueuesGivenBackMessage(const std::vector<std::string>& queues) {
    std::string names;
    // The comma goes in front of a name once something precedes it: "A" and "B" give "A, B".
    for (const auto& q : queues)
        names += (names.empty() ? "" : ", ") + q;
    return MessageWith(MessageId::QueuesGivenBack, names);
}

} // namespace tarnwell
