/*
 * Drives a Linux line-printer node for ParallelPort. OpenLine checks, opens and locks the device,
 * then reads its status; the descriptor is non-blocking, so the time limits are kept by the timed
 * read and write helpers on each call.
 */
#include "link/ParallelPort_posix.h"

#include "link/PosixIo.h"
#include "util/Fd.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnwell {

struct ParallelPort::Line {
    Fd fd;
};

// Defined here because Line is complete only in the platform file; deleting it destroys the Fd
// that owns the descriptor.
void ParallelPort::LineCloser::operator()(Line* line) const {
    delete line;
}

uint8_t ParallelStatusFromLp(int lp) {
    // Selected, not busy and no error give 0x80, the ready value. A register of 0 gives busy and
    // off line, since those two lines are read inverted.
    uint8_t status = 0;
    if (lp & LP_PSELECD) status |= ParallelSelected;
    if (!(lp & LP_PBUSY)) status |= ParallelBusy; // the busy line is inverted
    if (lp & LP_POUTPA) status |= ParallelPaperEmpty;
    if (!(lp & LP_PERRORP)) status |= ParallelOffLine; // the error line is active low
    return status;
}

LinkFailure ParallelPort::OpenLine(uint8_t& status) {
    if (LinkFailure wrong = posix::CheckDeviceNode(device_, posix::DeviceClass::ParallelPrinter))
        return wrong;
    Fd fd(::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return posix::FailureFromErrno(device_, errno, "lp");
    // Stored before the lock and the status read, which use it; if either fails, Open's FailOpen
    // drops it.
    line_.reset(new Line{std::move(fd)});
    if (const int e = posix::LockExclusive(line_->fd.get(), false); e != 0)
        return posix::FailureFromErrno(device_, e, "lp");
    if (!ReadLines(status))
        return {FailureKind::WrongDevice, device_ + ": the printer's status cannot be read."};
    return {};
}

bool ParallelPort::ReadLines(uint8_t& status) {
    int lp = 0;
    if (::ioctl(line_->fd.get(), LPGETSTATUS, &lp) != 0) return false;
    status = ParallelStatusFromLp(lp);
    return true;
}

void ParallelPort::PrepareLine() {}

void ParallelPort::CloseLine() {}

bool ParallelPort::WriteLine(const uint8_t* bytes, uint32_t count, uint32_t& written) {
    written = posix::TimedWrite(line_->fd.get(), bytes, count, kWriteConstant);
    // A refused write shows only as a short count, which Write checks as well.
    return true;
}

uint32_t ParallelPort::ReadLine(uint8_t* buffer, uint32_t size) {
    // A read of n bytes gives up after constant + n * multiplier ms (10 + 10 n).
    const auto total = kReadLimits.constant + kReadLimits.perByte * size;
    return posix::TimedRead(line_->fd.get(), buffer, size, total, kReadLimits.interval);
}

} // namespace tarnwell
