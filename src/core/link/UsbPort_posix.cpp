#include "link/UsbPort_posix.h"

#include "link/PosixIo.h"
#include "link/UsbDirect.h"
#include "util/Fd.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace tarnwell {

// A printer node, or a USB device reached with libusb; udev tells of devices coming and going.
struct UsbPort::System {
    UsbPort& port;
    std::optional<UsbDeviceName> name; // the printer as named by its USB port
    // Set only on the libusb route; the other methods test it to choose between the two routes.
    std::unique_ptr<UsbDirectPort> direct;
    Fd fd;
    std::unique_ptr<DeviceWatcher> watcher;

    bool OpenDevice();
    int OpenNamed();
    void TakeFailure();
    // Closes the node only; direct is left to its own reset.
    void CloseDevice() { fd.reset(); }
};

UsbPort::System* UsbPort::MakeSystem(UsbPort& port) {
    return new System{port, {}, {}, {}, {}};
}

void UsbPort::SystemDeleter::operator()(System* system) const {
    delete system;
}

bool UsbPortIsDirect(const UsbPort& port) {
    return port.system().direct != nullptr;
}

int UsbPort::Configure(const LinkSettings& settings) {
    const UsbLink* usb = settings.as<UsbLink>();
    if (!usb) return 0;
    system_->name.reset();
    if (const auto* node = std::get_if<UsbNode>(&usb->device)) {
        path_ = node->path;
        return path_.empty() ? 0 : 1;
    }
    system_->name = std::get<UsbDeviceName>(usb->device);
    path_ = UsbDeviceNameText(*system_->name); // what the messages call it until its node is known
    return 1;
}

// Copies the inner port's outcome to this one, success included, because callers look for failures
// on the outer port.
void UsbPort::System::TakeFailure() {
    if (direct->failure().kind == FailureKind::None)
        port.ClearFailure();
    else
        port.Fail(direct->failure().kind, direct->failure().detail);
}

int UsbPort::System::OpenNamed() {
    std::string why;
    const auto where = LocateUsbDevice(*name, &why);
    if (!where) return port.Fail(FailureKind::Missing, why);
    if (!where->printerNode.empty()) {
        // The kernel's printer driver serves it: its node is the way, as for a printer listed by it.
        port.path_ = where->printerNode;
        name.reset();
        return OpenDevice() ? 1 : 0;
    }
    direct = std::make_unique<UsbDirectPort>();
    direct->Configure(UsbLink{nullptr, *name});
    const int opened = direct->Open();
    TakeFailure();
    if (!opened) direct.reset();
    return opened;
}

bool UsbPort::System::OpenDevice() {
    CloseDevice();
    const std::string& path = port.path_;
    if (LinkFailure wrong = posix::CheckDeviceNode(path, posix::DeviceClass::UsbPrinter)) {
        port.Fail(wrong.kind, std::move(wrong.detail));
        return false;
    }
    // Non-blocking, so that a read cannot hang and the waiting is left to poll with its limit.
    fd.reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        const LinkFailure f = posix::FailureFromErrno(path, errno, "lp");
        port.Fail(f.kind, f.detail);
        return false;
    }
    // The lock's error comes back as a value, so e is reported rather than errno. A printer that
    // cannot be locked is closed again.
    if (const int e = posix::LockExclusive(fd.get(), false); e != 0) {
        const LinkFailure f = posix::FailureFromErrno(path, e, "lp");
        port.Fail(f.kind, f.detail);
        CloseDevice();
        return false;
    }
    return true;
}

int UsbPort::Open() {
    System& s = *system_;
    // After a loss on the node route fd is empty though open_ is still true, so Open then goes on
    // and tries the device again.
    if (s.fd || s.direct) return open_ ? 1 : 0;
    ClearFailure();
    if (s.name ? !s.OpenNamed() : !s.OpenDevice()) return 0;
    // The watcher outlives a loss, as it is what tells of the printer's return; only Close drops
    // it. If none can be made, whichever route was just opened is undone.
    if (!s.watcher) s.watcher = MakeUsbWatcher();
    if (!s.watcher) {
        Fail(FailureKind::Resources, "device changes cannot be watched (udev is not available)");
        s.CloseDevice();
        s.direct.reset();
        return 0;
    }
    open_ = true;
    state_ = Present;
    return 1;
}

void UsbPort::Close() {
    system_->watcher.reset();
    system_->CloseDevice();
    system_->direct.reset();
    open_ = false;
}

void UsbPort::HandleDeviceEvents() {
    System& s = *system_;
    if (!s.watcher) return;
    // A printer that went away during a transfer is lost, whether or not its removal was seen yet.
    if (s.direct && state_ == Present && !s.direct->isOpen()) state_ = Lost;
    for (const DeviceEvent& e : s.watcher->TakeEvents()) {
        if (s.direct) {
            if (e.action == "remove" && state_ == Present && e.syspath == s.direct->syspath()) {
                s.direct->MarkGone();
                state_ = Lost;
            }
            // Its return is seen by its port, whatever address the system gives it now.
            if (state_ == Lost && s.direct->Open()) state_ = Present;
            continue;
        }
        // Any change while the printer is lost is a cue to try its path again.
        if (state_ == Lost && s.OpenDevice()) state_ = Present;
        // Comes after the reopening attempt, so the removal that marks the printer lost is not
        // itself taken as a cue to reopen it.
        if (e.action == "remove" && state_ == Present && !e.devnode.empty() && e.devnode == path_) {
            if (open_) s.CloseDevice();
            state_ = Lost;
        }
    }
}

uint32_t UsbPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!open_ || !bytes || count == 0) return 0;
    HandleDeviceEvents();
    System& s = *system_;
    if (s.direct) {
        const uint32_t done = s.direct->Write(bytes, count);
        s.TakeFailure();
        return done;
    }
    if (!s.fd) return 0;
    std::lock_guard lock(ioLock_);
    const uint32_t done =
        posix::TimedWrite(s.fd.get(), bytes, count, kWriteStallLimit, posix::WriteLimit::WithoutProgress);
    // A short count is told as a stall, and the caller still learns how many bytes were taken.
    if (done < count) FailStalled();
    return done;
}

int32_t UsbPort::Read(uint8_t* buffer, uint32_t size) {
    if (!open_ || !buffer || size == 0) return 0;
    HandleDeviceEvents();
    System& s = *system_;
    if (s.direct) {
        const int32_t got = s.direct->Read(buffer, size);
        s.TakeFailure();
        return got;
    }
    if (!s.fd) return 0;
    std::lock_guard lock(ioLock_);
    pollfd p{s.fd.get(), POLLIN, 0};
    int r;
    // A signal can end poll early; without the retry that would be told as a missing answer.
    do {
        r = ::poll(&p, 1, static_cast<int>(kReadLimit.count()));
    } while (r < 0 && errno == EINTR);
    // A timeout, an end of file and a failed read all leave n at 0 or below and end as "no
    // answer".
    const ssize_t n = r > 0 ? ::read(s.fd.get(), buffer, size) : 0;
    if (n > 0) {
        ClearFailure();
        return static_cast<int32_t>(n);
    }
    FailNoAnswer();
    return 0;
}

} // namespace tarnwell
