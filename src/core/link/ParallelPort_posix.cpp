#include "link/ParallelPort.h"

#include "link/PortNames.h"
#include "link/PosixIo.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnwell {

uint8_t ParallelStatusFromLp(int lp) {
    uint8_t status = 0;
    if (lp & LP_PSELECD) status |= ParallelSelected;
    if (!(lp & LP_PBUSY)) status |= ParallelBusy; // the busy line is inverted
    if (lp & LP_POUTPA) status |= ParallelPaperEmpty;
    if (!(lp & LP_PERRORP)) status |= ParallelOffLine; // the error line is active low
    return status;
}

ParallelPort::ParallelPort(const LinkContext& context) : context_(context) {}

ParallelPort::~ParallelPort() {
    Close();
}

int ParallelPort::Configure(const LinkSettings& settings) {
    readLimits_ = settings.readLimits;
    writePerByte_ = settings.writePerByte;
    if (settings.portName.empty() ||
        !(settings.portName.starts_with("LPT") || IsParallelDevicePath(settings.portName) ||
          settings.kind == InterfaceType::Parallel))
        return 0;
    device_ = DevicePathForPort(settings.portName);
    return 1;
}

int ParallelPort::FailOpen(LinkFailure failure) {
    fd_.reset();
    return Fail(failure.kind, std::move(failure.detail));
}

int ParallelPort::Open() {
    if (fd_) return open_ ? 1 : 0;
    ClearFailure();
    if (device_.empty())
        return FailOpen({FailureKind::WrongDevice,
                         "the port names no parallel port (LPT1 to LPT3, or the path of a "
                         "parallel device)."});
    if (LinkFailure wrong = posix::CheckDeviceNode(device_, posix::DeviceClass::ParallelPrinter))
        return FailOpen(std::move(wrong));
    fd_.reset(::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_) return FailOpen(posix::FailureFromErrno(device_, errno, "lp"));
    if (const int e = posix::LockExclusive(fd_.get(), false); e != 0)
        return FailOpen(posix::FailureFromErrno(device_, e, "lp"));
    int lp = 0;
    if (::ioctl(fd_.get(), LPGETSTATUS, &lp) != 0)
        return FailOpen({FailureKind::WrongDevice, device_ + ": the printer's status cannot be read."});
    const uint8_t status = ParallelStatusFromLp(lp);
    if (status != ParallelSelected) {
        std::string why = device_ + ": the printer is not ready (";
        if (status & ParallelBusy) why += "busy, ";
        if (status & ParallelOffLine) why += "off line, ";
        if (status & ParallelPaperEmpty) why += "out of paper, ";
        if (!(status & ParallelSelected)) why += "not selected, ";
        why.resize(why.size() - 2);
        return FailOpen({FailureKind::NotReady, why + ")."});
    }
    open_ = true;
    return 1;
}

void ParallelPort::Close() {
    fd_.reset();
    open_ = false;
}

uint32_t ParallelPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!open_ || !bytes || count == 0) return 0;
    const uint32_t done = posix::TimedWrite(fd_.get(), bytes, count, kWriteConstant + writePerByte_ * count);
    if (done < count)
        Fail(FailureKind::Timeout, device_ + ": the printer took no data within the write limit.");
    return done;
}

int32_t ParallelPort::Read(uint8_t* buffer, uint32_t size) {
    if (!open_ || !buffer || size == 0) return 0;
    // A read of n bytes gives up after constant + n * multiplier ms (10 + 10 n as the window sets them).
    const auto total = readLimits_.constant + readLimits_.perByte * size;
    const auto interval = readLimits_.interval.count() ? readLimits_.interval : readLimits_.constant;
    const uint32_t got = posix::TimedRead(fd_.get(), buffer, size, total, interval);
    if (got > 0)
        ClearFailure();
    else
        Fail(FailureKind::Timeout, "the printer did not answer");
    return static_cast<int32_t>(got);
}

} // namespace tarnwell
