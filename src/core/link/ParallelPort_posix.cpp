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

ParallelPort::~ParallelPort() { Close(); }

int ParallelPort::Configure(const LinkSettings& settings) {
    timeouts_ = settings.timeouts;
    timeouts_[4] = kWriteConstant;
    if (settings.portName.empty() || !(settings.portName.starts_with("LPT") || IsParallelDevicePath(settings.portName)))
        return 0;
    device_ = DevicePathForPort(settings.portName);
    return 1;
}

int ParallelPort::Fail(int error, std::string reason) {
    reason_ = reason.empty() ? posix::OpenFailureReason(device_, error, "lp") : std::move(reason);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return 0;
}

int ParallelPort::Open() {
    if (fd_ >= 0) return open_ ? 1 : 0;
    reason_.clear();
    if (device_.empty()) return Fail(ENOENT);
    fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return Fail(errno);
    if (const int e = posix::LockExclusive(fd_, false); e != 0) return Fail(e);
    int lp = 0;
    if (::ioctl(fd_, LPGETSTATUS, &lp) != 0) return Fail(errno, device_ + ": the printer's status cannot be read.");
    const uint8_t status = ParallelStatusFromLp(lp);
    if (status != ParallelSelected) {
        std::string why = device_ + ": the printer is not ready (";
        if (status & ParallelBusy) why += "busy, ";
        if (status & ParallelOffLine) why += "off line, ";
        if (status & ParallelPaperEmpty) why += "out of paper, ";
        if (!(status & ParallelSelected)) why += "not selected, ";
        why.resize(why.size() - 2);
        return Fail(0, why + ").");
    }
    open_ = true;
    return 1;
}

void ParallelPort::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    open_ = false;
}

uint32_t ParallelPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!open_ || !bytes || count == 0) return 0;
    const auto limit = std::chrono::milliseconds(timeouts_[4]) + std::chrono::milliseconds(timeouts_[3]) * count;
    return posix::TimedWrite(fd_, bytes, count, limit);
}

int32_t ParallelPort::Read(uint8_t* buffer, uint32_t size) {
    if (!open_ || !buffer || size == 0) return 0;
    // A read of n bytes gives up after constant + n * multiplier ms (10 + 10 n as the window sets them).
    const auto total = std::chrono::milliseconds(timeouts_[2]) + std::chrono::milliseconds(timeouts_[1]) * size;
    const auto interval = std::chrono::milliseconds(timeouts_[0] ? timeouts_[0] : timeouts_[2]);
    return static_cast<int32_t>(posix::TimedRead(fd_, buffer, size, total, interval));
}

} // namespace tarnwell
