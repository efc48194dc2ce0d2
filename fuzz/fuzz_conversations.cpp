// Every conversation against a printer that answers with arbitrary bytes, on both link styles.

#include "FuzzTransport.h"
#include "link/PrinterLink.h"
#include "protocol/Conversations.h"
#include "protocol/ReplyReader.h"
#include "status/StatusSession.h"
#include "util/Pauser.h"

#include <chrono>

namespace {

// Returns at once, so the conversations' fixed waits cost no run time.
struct NoWait final : tarnwell::Pauser {
    void Pause(std::chrono::milliseconds) override {}
};
struct Quiet final : tarnwell::StatusView {
    void ShowMessage(const tarnwell::Message&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    if (size < 1) return 0;
    const InterfaceType type = (data[0] & 1) ? InterfaceType::Serial : InterfaceType::Usb;
    // The first byte picks both: 0x07 has its low bit set, so a serial link, and 7 >> 1 = 3 reads
    // and then sets the status; 0x0A gives 5 % 5 = 0, the check alone.
    const int which = (data[0] >> 1) % 5;
    ++data;
    --size;
    NoWait pauser;
    Quiet view;
    // Captures data and size by reference, after the selector byte is dropped; each transport made
    // here starts again at the first reply byte.
    PrinterLink link(LinkContext{&pauser}, [&](InterfaceType, const LinkContext&) {
        return std::make_unique<fuzzing::FuzzTransport>(data, size);
    });
    // The link's kind decides how replies are read; the stand-in printer takes any settings.
    const LinkSettings settings = type == InterfaceType::Serial
                                      ? LinkSettings{SerialLink{"/dev/ttyS0", {}}}
                                      : LinkSettings{UsbLink{&kUsbModels[1], UsbNode{"/dev/usb/lp0"}}};
    if (which == 0) {
        CheckCommunication(link, settings, pauser, view);
        return 0;
    }
    link.Configure(settings);
    link.Open();
    if (which == 1) {
        // The reads share one stream: each starts where the one before stopped, and once the bytes
        // run out they get 0.
        ReplyReader reader(link, pauser);
        reader.ReadVersionReply();
        reader.ReadTextReply(64);
        reader.ReadSwitchReply(true);
        reader.ReadSwitchReply(false);
        reader.FlushUntilQuiet();
        return 0;
    }
    StatusSession session(link, pauser, view);
    session.Open();
    // The result is ignored, so the steps below also run after a failed handshake.
    session.StartupHandshake();
    if (which == 2) session.GetStatus();
    if (which == 3) {
        session.GetStatus();
        session.SetStatus();
    }
    if (which == 4) session.PrintStatus();
    return 0;
}
