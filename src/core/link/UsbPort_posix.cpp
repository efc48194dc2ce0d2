#include "link/UsbPort.h"

#include "link/PosixIo.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tarnwell {

UsbPort::UsbPort(const LinkContext& context) : context_(context) {}

UsbPort::~UsbPort() { Close(); }

int UsbPort::Configure(const LinkSettings& settings) {
    if (settings.portName.empty()) return 0;
    path_ = settings.portName;
    return 1;
}

bool UsbPort::OpenDevice() {
    CloseDevice();
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        reason_ = posix::OpenFailureReason(path_, errno, "lp");
        return false;
    }
    if (const int e = posix::LockExclusive(fd_, false); e != 0) {
        reason_ = posix::OpenFailureReason(path_, e, "lp");
        CloseDevice();
        return false;
    }
    return true;
}

void UsbPort::CloseDevice() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int UsbPort::Open() {
    if (fd_ >= 0) return open_ ? 1 : 0;
    reason_.clear();
    if (!OpenDevice()) return 0;
    if (!watcher_) watcher_ = MakeUsbWatcher();
    if (!watcher_) {
        reason_ = "device changes cannot be watched (udev is not available)";
        CloseDevice();
        return 0;
    }
    open_ = true;
    state_ = Present;
    return 1;
}

void UsbPort::Close() {
    watcher_.reset();
    CloseDevice();
    open_ = false;
}

void UsbPort::HandleDeviceEvents() {
    if (!watcher_) return;
    for (const DeviceEvent& e : watcher_->TakeEvents()) {
        // Any change while the printer is lost is a cue to try its path again.
        if (state_ == Lost && OpenDevice()) state_ = Present;
        if (e.action == "remove" && state_ == Present && !e.devnode.empty() && e.devnode == path_) {
            if (open_) CloseDevice();
            state_ = Lost;
        }
    }
}

uint32_t UsbPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!open_ || !bytes || count == 0) return 0;
    HandleDeviceEvents();
    if (fd_ < 0) return 0;
    std::lock_guard lock(ioLock_);
    return posix::TimedWrite(fd_, bytes, count, kWriteStallLimit);
}

int32_t UsbPort::Read(uint8_t* buffer, uint32_t size) {
    if (!open_ || !buffer || size == 0) return 0;
    HandleDeviceEvents();
    if (fd_ < 0) return 0;
    std::lock_guard lock(ioLock_);
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, static_cast<int>(kReadLimit.count()));
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return 0;
    const ssize_t n = ::read(fd_, buffer, size);
    return n > 0 ? static_cast<int32_t>(n) : 0;
}

} // namespace tarnwell
