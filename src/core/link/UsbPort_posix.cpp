#include "link/UsbPort.h"

#include "link/PosixIo.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tarnwell {

UsbPort::UsbPort(const LinkContext& context) : context_(context) {}

UsbPort::~UsbPort() {
    Close();
}

int UsbPort::Configure(const LinkSettings& settings) {
    if (settings.portName.empty()) return 0;
    path_ = settings.portName;
    return 1;
}

bool UsbPort::OpenDevice() {
    CloseDevice();
    if (LinkFailure wrong = posix::CheckDeviceNode(path_, posix::DeviceClass::UsbPrinter)) {
        Fail(wrong.kind, std::move(wrong.detail));
        return false;
    }
    fd_.reset(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_) {
        const LinkFailure f = posix::FailureFromErrno(path_, errno, "lp");
        Fail(f.kind, f.detail);
        return false;
    }
    if (const int e = posix::LockExclusive(fd_.get(), false); e != 0) {
        const LinkFailure f = posix::FailureFromErrno(path_, e, "lp");
        Fail(f.kind, f.detail);
        CloseDevice();
        return false;
    }
    return true;
}

void UsbPort::CloseDevice() {
    fd_.reset();
}

int UsbPort::Open() {
    if (fd_) return open_ ? 1 : 0;
    ClearFailure();
    if (!OpenDevice()) return 0;
    if (!watcher_) watcher_ = MakeUsbWatcher();
    if (!watcher_) {
        Fail(FailureKind::Resources, "device changes cannot be watched (udev is not available)");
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
    if (!fd_) return 0;
    std::lock_guard lock(ioLock_);
    const uint32_t done =
        posix::TimedWrite(fd_.get(), bytes, count, kWriteStallLimit, posix::WriteLimit::WithoutProgress);
    if (done < count)
        Fail(FailureKind::Timeout, path_ + ": the printer took no data for " +
                                       std::to_string(kWriteStallLimit.count() / 1000) +
                                       " s; is it out of paper?");
    return done;
}

int32_t UsbPort::Read(uint8_t* buffer, uint32_t size) {
    if (!open_ || !buffer || size == 0) return 0;
    HandleDeviceEvents();
    if (!fd_) return 0;
    std::lock_guard lock(ioLock_);
    pollfd p{fd_.get(), POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, static_cast<int>(kReadLimit.count()));
    } while (r < 0 && errno == EINTR);
    const ssize_t n = r > 0 ? ::read(fd_.get(), buffer, size) : 0;
    if (n > 0) {
        ClearFailure();
        return static_cast<int32_t>(n);
    }
    Fail(FailureKind::Timeout, "no answer within " + std::to_string(kReadLimit.count() / 1000) + " s");
    return 0;
}

} // namespace tarnwell
