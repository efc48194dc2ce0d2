/*
 * Holds what the serial port does alike on each platform: the line time arithmetic, taking over
 * the settings and the failure texts. Configure only stores the device and line settings; they
 * reach the hardware at the next Open that finds the port closed.
 */
#include "link/SerialPort.h"

namespace tarnwell {

std::chrono::microseconds LineTime(const LineSettings& s, uint32_t bytes) {
    // A start bit, the data bits, a parity bit if any and the stop bits (1.5 rounded up).
    const uint64_t bitsPerByte = 1 + ((s.dataBits & 0xFF) == 7 ? 7 : 8) + (s.parity == Parity::None ? 0 : 1) +
                                 (s.stopBits == StopBits::One ? 1 : 2);
    // A speed of 0 counts as 9600, which also keeps the division below from failing.
    const uint64_t baud = s.baudRate ? s.baudRate : 9600;
    // Rounds up to a whole microsecond: 10 bytes of 10 bits at 9600 baud take 10416.7, given as
    // 10417.
    return std::chrono::microseconds((bytes * bitsPerByte * 1'000'000 + baud - 1) / baud);
}

SerialPort::SerialPort(const LinkContext& context) : context_(context), line_(MakeLine()) {}

SerialPort::~SerialPort() {
    // The members still exist while this body runs, so Close can use line_ and ioLock_.
    Close();
}

int SerialPort::Configure(const LinkSettings& settings) {
    const SerialLink* serial = settings.as<SerialLink>();
    if (!serial || serial->device.empty()) return 0;
    device_ = serial->device;
    settings_ = serial->line;
    return 1;
}

void SerialPort::ForgetCleanup() {
    if (cleanup_) ExitCleanup::Remove(*cleanup_);
    cleanup_.reset();
}

LinkFailure SerialPort::NoPort() const {
    return {FailureKind::WrongDevice, "no serial port was set up for the link."};
}

LinkFailure SerialPort::NoModemLines() const {
    return {FailureKind::NotReady,
            Shown() + ": the modem lines cannot be read, so the printer's presence cannot be checked."};
}

LinkFailure SerialPort::NoDsr() const {
    return {FailureKind::NotReady, Shown() + ": the printer does not signal DSR. Is it switched on and "
                                             "connected with a cable that carries DSR?"};
}

void SerialPort::FailWriteLimit() {
    Fail(FailureKind::Timeout, Shown() + ": the printer took no data within the write limit.");
}

} // namespace tarnwell
