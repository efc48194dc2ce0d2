/*
 * Holds the parts of the USB link that are the same on every platform: setting up and closing the
 * port, and wording its two timeout failures.
 */
#include "link/UsbPort.h"

namespace tarnwell {

UsbPort::UsbPort(const LinkContext& context) : context_(context), system_(MakeSystem(*this)) {}

UsbPort::~UsbPort() {
    // Closes while system_ still exists, since its deleter frees only the struct.
    Close();
}

void UsbPort::FailStalled() {
    Fail(FailureKind::Timeout, path_ + ": the printer took no data for " +
                                   std::to_string(kWriteStallLimit.count() / 1000) +
                                   " s; is it out of paper?");
}

void UsbPort::FailNoAnswer() {
    Fail(FailureKind::Timeout, "no answer within " + std::to_string(kReadLimit.count() / 1000) + " s");
}

} // namespace tarnwell
