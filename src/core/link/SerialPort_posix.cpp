#include "link/SerialPort.h"

#include "link/PortNames.h"
#include "link/PosixIo.h"
#include "util/Pauser.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace tarnwell {
namespace {

using Clock = std::chrono::steady_clock;

speed_t SpeedFor(uint32_t baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return 0;
    }
}

int Queued(int fd) {
    int queued = 0;
    return ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? std::max(queued, 0) : 0;
}

} // namespace

bool MakeLineSettings(const LinkSettings& s, termios& t) {
    const speed_t speed = SpeedFor(s.baudRate);
    if (speed == 0) return false;
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= (s.dataBits & 0xFF) == 7 ? CS7 : CS8;
    switch (s.parity) {
    case Parity::Odd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case Parity::Even:
        t.c_cflag |= PARENB;
        break;
    case Parity::None:
        break;
    }
    // One and a half stop bits exist only for five data bits; the nearest for 7 and 8 is two.
    if (s.stopBits != StopBits::One) t.c_cflag |= CSTOPB;
    // Output waits for CTS. Linux has no DSR gating of output; DSR is checked when opening.
    t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.flowControl != FlowControl::Hardware) t.c_iflag |= IXON | IXOFF;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return true;
}

std::chrono::microseconds LineTime(const LinkSettings& s, uint32_t bytes) {
    // A start bit, the data bits, a parity bit if any and the stop bits (1.5 rounded up).
    const uint64_t bitsPerByte = 1 + ((s.dataBits & 0xFF) == 7 ? 7 : 8) + (s.parity == Parity::None ? 0 : 1) +
                                 (s.stopBits == StopBits::One ? 1 : 2);
    const uint64_t baud = s.baudRate ? s.baudRate : 9600;
    return std::chrono::microseconds((bytes * bitsPerByte * 1'000'000 + baud - 1) / baud);
}

SerialPort::SerialPort(const LinkContext& context) : context_(context) {}

SerialPort::~SerialPort() {
    Close();
}

int SerialPort::Configure(const LinkSettings& settings) {
    if (settings.portName.empty()) return 0;
    device_ = DevicePathForPort(settings.portName);
    settings_ = settings;
    return 1;
}

int SerialPort::FailOpen(LinkFailure failure) {
    ForgetCleanup();
    fd_.reset();
    Fail(failure.kind, std::move(failure.detail));
    return 0;
}

int SerialPort::Open() {
    if (open_) return 1;
    ClearFailure();
    // A termination request waits until the port is open and its give-back registered.
    const Uninterrupted opening;
    if (!opening.began()) return FailOpen({FailureKind::Other, device_ + ": the program is ending."});
    if (device_.empty())
        return FailOpen({FailureKind::WrongDevice, "\"" + settings_.portName +
                                                       "\" names no serial port (COM1 to COM14, "
                                                       "or the path of a serial device)."});
    // Nothing is opened that is not a serial line; /etc/passwd named as a port stays untouched.
    if (LinkFailure wrong = posix::CheckDeviceNode(device_, posix::DeviceClass::SerialLine))
        return FailOpen(std::move(wrong));
    fd_.reset(::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const int openError = errno;
    (context_.pauser ? *context_.pauser : DefaultPauser()).Pause(kOpenSettle);
    if (!fd_) return FailOpen(posix::FailureFromErrno(device_, openError, "dialout"));
    if (!::isatty(fd_.get()))
        return FailOpen({FailureKind::WrongDevice, device_ + " is a character device, not a serial line."});
    if (const int e = posix::LockExclusive(fd_.get(), true); e != 0)
        return FailOpen(posix::FailureFromErrno(device_, e, "dialout"));
    if (::tcgetattr(fd_.get(), &original_) != 0)
        return FailOpen(posix::FailureFromErrno(device_, errno, "dialout"));
    termios line = original_;
    if (!MakeLineSettings(settings_, line))
        return FailOpen({FailureKind::Other, device_ + ": the speed " + std::to_string(settings_.baudRate) +
                                                 " is not supported."});
    // From here on the line's own settings are given back however the program ends.
    cleanup_ = ExitCleanup::Add([this] { GiveLineBack(); });
    if (::tcsetattr(fd_.get(), TCSANOW, &line) != 0)
        return FailOpen(posix::FailureFromErrno(device_, errno, "dialout"));
    // DTR and RTS are held on while the port is open.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_.get(), TIOCMBIS, &lines);
    int status = 0;
    if (::ioctl(fd_.get(), TIOCMGET, &status) != 0) {
        ::tcsetattr(fd_.get(), TCSANOW, &original_);
        return FailOpen(
            {FailureKind::NotReady,
             device_ + ": the modem lines cannot be read, so the printer's presence cannot be checked."});
    }
    if (!(status & TIOCM_DSR)) {
        ::tcsetattr(fd_.get(), TCSANOW, &original_);
        return FailOpen(
            {FailureKind::NotReady, device_ + ": the printer does not signal DSR. Is it switched on and "
                                              "connected with a cable that carries DSR?"});
    }
    ::tcflush(fd_.get(), TCIOFLUSH);
    open_ = true;
    return 1;
}

void SerialPort::ForgetCleanup() {
    if (cleanup_) ExitCleanup::Remove(*cleanup_);
    cleanup_.reset();
}

// On the termination thread: a read or write under way ends first, then the line gets its settings
// back and is closed, and the port does nothing more.
void SerialPort::GiveLineBack() {
    std::lock_guard lock(ioLock_);
    if (!fd_) return;
    ::tcsetattr(fd_.get(), TCSANOW, &original_);
    fd_.reset();
    open_ = false;
}

int SerialPort::WaitForLineToDrain(Clock::time_point deadline) {
    // Sleeps for as long as the queued characters need on the line, then looks again; a printer
    // that holds CTS low keeps them queued until the deadline.
    for (int queued = Queued(fd_.get()); queued > 0; queued = Queued(fd_.get())) {
        const auto now = Clock::now();
        if (now >= deadline) return queued;
        const auto need = std::max<Clock::duration>(LineTime(settings_, static_cast<uint32_t>(queued)),
                                                    std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::min<Clock::duration>(need, deadline - now));
    }
    return 0;
}

void SerialPort::Close() {
    // A termination request waits until the line is given back; one that came earlier may be giving
    // it back now, and that ends before the clean-up is forgotten.
    const Uninterrupted closing;
    ForgetCleanup();
    std::lock_guard lock(ioLock_);
    if (fd_) {
        // What was written is sent before the line is given back: dropping it would lose the
        // last command of a conversation.
        const int queued = Queued(fd_.get());
        if (queued > 0) {
            const auto limit = kWriteConstant + kWritePerByte * queued;
            if (WaitForLineToDrain(Clock::now() + limit) > 0) ::tcflush(fd_.get(), TCOFLUSH);
        }
        ::tcflush(fd_.get(), TCIFLUSH);
        ::tcsetattr(fd_.get(), TCSANOW, &original_);
        fd_.reset();
    }
    open_ = false;
}

uint32_t SerialPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!bytes || count == 0) return 0;
    std::lock_guard lock(ioLock_);
    if (!open_ || !fd_) return 0;
    const auto limit = kWriteConstant + kWritePerByte * count;
    const auto deadline = Clock::now() + limit;
    uint32_t done = posix::TimedWrite(fd_.get(), bytes, count, limit);
    // The write is done when the line has sent it; what is still queued at the limit (the printer
    // held CTS low) counts as not written and is dropped.
    if (const int queued = WaitForLineToDrain(deadline); queued > 0) {
        ::tcflush(fd_.get(), TCOFLUSH);
        done -= std::min<uint32_t>(done, static_cast<uint32_t>(queued));
    }
    if (done < count)
        Fail(FailureKind::Timeout, device_ + ": the printer took no data within the write limit.");
    return done;
}

int32_t SerialPort::Read(uint8_t* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    std::lock_guard lock(ioLock_);
    if (!open_ || !fd_) return 0;
    int ended = 0;
    const uint32_t got =
        posix::TimedRead(fd_.get(), buffer, size, kReadConstant + kReadPerByte * size, kReadInterval, &ended);
    if (got > 0)
        ClearFailure();
    else if (ended > 0)
        Fail(posix::FailureFromErrno(device_, ended, "dialout").kind, device_ + ": read failed.");
    else
        Fail(FailureKind::Timeout, "the printer did not answer");
    return static_cast<int32_t>(got);
}

} // namespace tarnwell
