/*
 * Holds the platform-independent half of a parallel link: when a port counts as open, and what is
 * reported when it does not. Open has the platform's OpenLine fetch a handle and a status byte,
 * judges that byte, and only then prepares the line and sets open_, which Write and Read require.
 */
#include "link/ParallelPort.h"

namespace tarnwell {

std::string ParallelStatusProblem(uint8_t status) {
    // Ready is exactly 0x80. So 0xC8 gives "busy, off line", and 0x81 gives "an unexpected
    // status", as no word fits its extra bit.
    if (status == ParallelSelected) return {};
    std::string why;
    auto add = [&](const char* word) { why += (why.empty() ? "" : ", ") + std::string(word); };
    if (status & ParallelBusy) add("busy");
    if (status & ParallelOffLine) add("off line");
    if (status & ParallelPaperEmpty) add("out of paper");
    if (status & ParallelPowerOff) add("switched off");
    if (status & ParallelNotConnected) add("not connected");
    if (!(status & ParallelSelected)) add("not selected");
    if (why.empty()) add("an unexpected status"); // only the driver's own flags are set
    return why;
}

ParallelPort::ParallelPort(const LinkContext& context) : context_(context) {}

ParallelPort::~ParallelPort() {
    Close();
}

int ParallelPort::Configure(const LinkSettings& settings) {
    const ParallelLink* port = settings.as<ParallelLink>();
    if (!port || port->device.empty()) return 0;
    device_ = port->device;
    return 1;
}

int ParallelPort::FailOpen(LinkFailure failure) {
    // OpenLine may have stored a line before it failed; dropping it lets the next Open start anew.
    line_.reset();
    return Fail(failure.kind, std::move(failure.detail));
}

int ParallelPort::Open() {
    if (line_) return open_ ? 1 : 0;
    ClearFailure();
    if (device_.empty())
        return FailOpen({FailureKind::WrongDevice, "no parallel port was set up for the link."});
    uint8_t status = 0;
    openLines_.reset();
    if (LinkFailure failed = OpenLine(status)) return FailOpen(std::move(failed));
    // Kept before the status is judged, so PortStatusLines can still tell why a printer was turned
    // down.
    openLines_ = status;
    if (const std::string why = ParallelStatusProblem(status); !why.empty())
        return FailOpen({FailureKind::NotReady, device_ + ": the printer is not ready (" + why + ")."});
    PrepareLine();
    open_ = true;
    return 1;
}

void ParallelPort::Close() {
    if (line_) {
        // Must come before the reset, as the platform's CloseLine works on the open handle.
        CloseLine();
        line_.reset();
    }
    open_ = false;
}

uint32_t ParallelPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!open_ || !bytes || count == 0) return 0;
    uint32_t written = 0;
    // A short write is recorded as a failure, yet the bytes that did go out are still returned.
    if (!WriteLine(bytes, count, written) || written < count)
        Fail(FailureKind::Timeout, device_ + ": the printer took no data within the write limit.");
    return written;
}

std::optional<uint8_t> ParallelPort::PortStatusLines() {
    if (!open_) return openLines_;
    uint8_t status = 0;
    if (!ReadLines(status)) return std::nullopt;
    return status;
}

int32_t ParallelPort::Read(uint8_t* buffer, uint32_t size) {
    if (!open_ || !buffer || size == 0) return 0;
    return ReadEnded(ReadLine(buffer, size));
}

} // namespace tarnwell
