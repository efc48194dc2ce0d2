#include "link/SerialPort_posix.h"

#include "link/PosixIo.h"
#include "util/Fd.h"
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

// Waits until the line has sent what is queued or `deadline` has passed; returns what is still
// queued.
int WaitForLineToDrain(int fd, const LineSettings& settings, Clock::time_point deadline) {
    // Sleeps for as long as the queued characters need on the line, then looks again; a printer
    // that holds CTS low keeps them queued until the deadline.
    for (int queued = Queued(fd); queued > 0; queued = Queued(fd)) {
        const auto now = Clock::now();
        if (now >= deadline) return queued;
        const auto need = std::max<Clock::duration>(LineTime(settings, static_cast<uint32_t>(queued)),
                                                    std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::min<Clock::duration>(need, deadline - now));
    }
    return 0;
}

} // namespace

bool MakeLineSettings(const LineSettings& s, termios& t) {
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

struct SerialPort::Line {
    Fd fd;
    termios original{};
};

SerialPort::Line* SerialPort::MakeLine() {
    return new Line;
}

void SerialPort::LineDeleter::operator()(Line* line) const {
    delete line;
}

std::string SerialPort::Shown() const {
    return device_;
}

int SerialPort::FailOpen(LinkFailure failure) {
    ForgetCleanup();
    line_->fd.reset();
    Fail(failure.kind, std::move(failure.detail));
    return 0;
}

int SerialPort::Open() {
    if (open_) return 1;
    ClearFailure();
    // A termination request waits until the port is open and its give-back registered.
    const Uninterrupted opening;
    if (!opening.began()) return FailOpen({FailureKind::Other, device_ + ": the program is ending."});
    if (device_.empty()) return FailOpen(NoPort());
    // Nothing is opened that is not a serial line; /etc/passwd named as a port stays untouched.
    if (LinkFailure wrong = posix::CheckDeviceNode(device_, posix::DeviceClass::SerialLine))
        return FailOpen(std::move(wrong));
    line_->fd.reset(::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const int openError = errno;
    (context_.pauser ? *context_.pauser : DefaultPauser()).Pause(kOpenSettle);
    if (!line_->fd) return FailOpen(posix::FailureFromErrno(device_, openError, "dialout"));
    if (!::isatty(line_->fd.get()))
        return FailOpen({FailureKind::WrongDevice, device_ + " is a character device, not a serial line."});
    if (const int e = posix::LockExclusive(line_->fd.get(), true); e != 0)
        return FailOpen(posix::FailureFromErrno(device_, e, "dialout"));
    if (::tcgetattr(line_->fd.get(), &line_->original) != 0)
        return FailOpen(posix::FailureFromErrno(device_, errno, "dialout"));
    termios line = line_->original;
    if (!MakeLineSettings(settings_, line))
        return FailOpen({FailureKind::Other, device_ + ": the speed " + std::to_string(settings_.baudRate) +
                                                 " is not supported."});
    // From here on the line's own settings are given back however the program ends.
    cleanup_ = ExitCleanup::Add([this] { GiveLineBack(); });
    if (::tcsetattr(line_->fd.get(), TCSANOW, &line) != 0)
        return FailOpen(posix::FailureFromErrno(device_, errno, "dialout"));
    // DTR and RTS are held on while the port is open.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(line_->fd.get(), TIOCMBIS, &lines);
    int status = 0;
    if (::ioctl(line_->fd.get(), TIOCMGET, &status) != 0) {
        ::tcsetattr(line_->fd.get(), TCSANOW, &line_->original);
        return FailOpen(NoModemLines());
    }
    if (!(status & TIOCM_DSR)) {
        ::tcsetattr(line_->fd.get(), TCSANOW, &line_->original);
        return FailOpen(NoDsr());
    }
    ::tcflush(line_->fd.get(), TCIOFLUSH);
    open_ = true;
    return 1;
}

// On the termination thread: a read or write under way ends first, then the line gets its settings
// back and is closed, and the port does nothing more.
void SerialPort::GiveLineBack() {
    std::lock_guard lock(ioLock_);
    if (!line_->fd) return;
    ::tcsetattr(line_->fd.get(), TCSANOW, &line_->original);
    line_->fd.reset();
    open_ = false;
}

void SerialPort::Close() {
    // A termination request waits until the line is given back; one that came earlier may be giving
    // it back now, and that ends before the clean-up is forgotten.
    const Uninterrupted closing;
    ForgetCleanup();
    std::lock_guard lock(ioLock_);
    if (line_->fd) {
        // What was written is sent before the line is given back: dropping it would lose the
        // last command of a conversation.
        const int queued = Queued(line_->fd.get());
        if (queued > 0) {
            const auto limit = kWriteConstant + kWritePerByte * queued;
            if (WaitForLineToDrain(line_->fd.get(), settings_, Clock::now() + limit) > 0)
                ::tcflush(line_->fd.get(), TCOFLUSH);
        }
        ::tcflush(line_->fd.get(), TCIFLUSH);
        ::tcsetattr(line_->fd.get(), TCSANOW, &line_->original);
        line_->fd.reset();
    }
    open_ = false;
}

uint32_t SerialPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!bytes || count == 0) return 0;
    std::lock_guard lock(ioLock_);
    if (!open_ || !line_->fd) return 0;
    const auto limit = kWriteConstant + kWritePerByte * count;
    const auto deadline = Clock::now() + limit;
    uint32_t done = posix::TimedWrite(line_->fd.get(), bytes, count, limit);
    // The write is done when the line has sent it; what is still queued at the limit (the printer
    // held CTS low) counts as not written and is dropped.
    if (const int queued = WaitForLineToDrain(line_->fd.get(), settings_, deadline); queued > 0) {
        ::tcflush(line_->fd.get(), TCOFLUSH);
        done -= std::min<uint32_t>(done, static_cast<uint32_t>(queued));
    }
    if (done < count) FailWriteLimit();
    return done;
}

int32_t SerialPort::Read(uint8_t* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    std::lock_guard lock(ioLock_);
    if (!open_ || !line_->fd) return 0;
    int ended = 0;
    const uint32_t got = posix::TimedRead(line_->fd.get(), buffer, size, kReadConstant + kReadPerByte * size,
                                          kReadInterval, &ended);
    if (got == 0 && ended > 0) {
        Fail(posix::FailureFromErrno(device_, ended, "dialout").kind, device_ + ": read failed.");
        return 0;
    }
    return ReadEnded(got);
}

} // namespace tarnwell
