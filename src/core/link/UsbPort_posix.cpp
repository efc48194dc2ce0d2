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
    name_.reset();
    path_ = settings.portName;
    if (!path_.starts_with('/')) {
        name_ = ParseUsbDeviceName(path_);
        if (!name_) return Fail(FailureKind::WrongDevice, "'" + path_ + "' names no USB printer");
    }
    return 1;
}

void UsbPort::TakeFailure() {
    if (direct_->failure().kind == FailureKind::None)
        ClearFailure();
    else
        Fail(direct_->failure().kind, direct_->failure().detail);
}

int UsbPort::OpenNamed() {
    std::string why;
    const auto where = LocateUsbDevice(*name_, &why);
    if (!where) return Fail(FailureKind::Missing, why);
    if (!where->printerNode.empty()) {
        // The kernel's printer driver serves it: its node is the way, as for a printer listed by it.
        path_ = where->printerNode;
        name_.reset();
        return OpenDevice() ? 1 : 0;
    }
    direct_ = std::make_unique<UsbDirectPort>();
    LinkSettings s;
    s.portName = UsbDeviceNameText(*name_);
    direct_->Configure(s);
    const int opened = direct_->Open();
    TakeFailure();
    if (!opened) direct_.reset();
    return opened;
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
    if (fd_ || direct_) return open_ ? 1 : 0;
    ClearFailure();
    if (name_ ? !OpenNamed() : !OpenDevice()) return 0;
    if (!watcher_) watcher_ = MakeUsbWatcher();
    if (!watcher_) {
        Fail(FailureKind::Resources, "device changes cannot be watched (udev is not available)");
        CloseDevice();
        direct_.reset();
        return 0;
    }
    open_ = true;
    state_ = Present;
    return 1;
}

void UsbPort::Close() {
    watcher_.reset();
    CloseDevice();
    direct_.reset();
    open_ = false;
}

void UsbPort::HandleDeviceEvents() {
    if (!watcher_) return;
    // A printer that went away during a transfer is lost, whether or not its removal was seen yet.
    if (direct_ && state_ == Present && !direct_->isOpen()) state_ = Lost;
    for (const DeviceEvent& e : watcher_->TakeEvents()) {
        if (direct_) {
            if (e.action == "remove" && state_ == Present && e.syspath == direct_->syspath()) {
                direct_->MarkGone();
                state_ = Lost;
            }
            // Its return is seen by its port, whatever address the system gives it now.
            if (state_ == Lost && direct_->Open()) state_ = Present;
            continue;
        }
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
    if (direct_) {
        const uint32_t done = direct_->Write(bytes, count);
        TakeFailure();
        return done;
    }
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
    if (direct_) {
        const int32_t got = direct_->Read(buffer, size);
        TakeFailure();
        return got;
    }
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
