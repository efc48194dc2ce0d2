/*
 * Gives the integration tests a simulated printer behind a real PrinterLink, without a device. The
 * link's factory and Attach both build a SimTransport on the same model and wire, so a test sets
 * up the model, runs a conversation over the link, and reads the result from the wire, pauser and
 * view.
 */
#pragma once

#include "PrinterModel.h"
#include "link/PrinterLink.h"
#include "protocol/Commands.h"

#include "Recorders.h"
#include "SimTransport.h"

#include <vector>

namespace tarnwell::testing {

using Bytes = std::vector<uint8_t>;

template <typename Range> Bytes B(const Range& r) {
    return Bytes(std::begin(r), std::end(r));
}

// The simulated printer on an in-process link of one interface type.
struct SimPrinter {
    // The factory captures this and the link is given the pauser's address, so a SimPrinter has to
    // stay where it was built.
    explicit SimPrinter(InterfaceType type)
        : type(type), link(LinkContext{&pauser}, [this](InterfaceType, const LinkContext&) {
              ++transportsMade;
              return std::make_unique<SimTransport>(model, wire);
          }) {
        wire->connections = !ReadsBytewise(type);
    }

    // Puts an open link in place, as Check Communication leaves it.
    void Attach() { link.Attach(std::make_unique<SimTransport>(model, wire), type); }

    LinkSettings Settings() const {
        switch (type) {
        case InterfaceType::Serial:
            // The factory ignores what it is passed, so these paths and addresses only have to
            // form valid settings.
            return SerialLink{"/dev/ttyS0", {}};
        case InterfaceType::Parallel:
            return ParallelLink{"/dev/lp0"};
        case InterfaceType::Usb:
            return UsbLink{&kUsbModels[1], UsbNode{"/dev/usb/lp0"}};
        case InterfaceType::Ethernet:
            return NetworkLink{Ipv4Address{0x7F000001}, 9100};
        }
        return {};
    }

    bool bytewise() const { return ReadsBytewise(type); }
    const std::vector<Bytes>& Writes() const { return wire->writes; }
    void Fault(const std::string& text) {
        std::string error;
        // Throws, so that a misspelt fault ends the test.
        if (!qtxsim::ParseFault(text, model.faults, error)) throw std::runtime_error(error);
    }

    InterfaceType type;
    qtxsim::PrinterModel model;
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    int transportsMade = 0;
    RecordingPauser pauser;
    RecordingView view;
    // Declared last, so it is destroyed before the pauser, model and wire it works with.
    PrinterLink link;
};

// One byte-by-byte link and one block link.
inline std::vector<InterfaceType> BothStyles() {
    return {InterfaceType::Serial, InterfaceType::Usb};
}
inline std::vector<InterfaceType> AllInterfaces() {
    return {InterfaceType::Serial, InterfaceType::Parallel, InterfaceType::Usb, InterfaceType::Ethernet};
}

// Used in test names and table keys.
inline std::string Name(InterfaceType t) {
    switch (t) {
    case InterfaceType::Serial:
        return "serial";
    case InterfaceType::Parallel:
        return "parallel";
    case InterfaceType::Usb:
        return "usb";
    case InterfaceType::Ethernet:
        return "ethernet";
    }
    return "?";
}

} // namespace tarnwell::testing
