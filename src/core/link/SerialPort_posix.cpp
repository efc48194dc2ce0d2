#include "link/SerialPort.h"

#include "link/PortNames.h"
#include "link/PosixIo.h"
#include "util/Pauser.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnwell {
namespace {

speed_t SpeedFor(uint32_t baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
    }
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
    switch (s.parity & 0xFF) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    default: break;
    }
    // One and a half stop bits exist only for five data bits; the nearest for 7 and 8 is two.
    if ((s.stopBits & 0xFF) != 0) t.c_cflag |= CSTOPB;
    // Output waits for CTS. Linux has no DSR gating of output; DSR is checked when opening.
    t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.flowControl != 0) t.c_iflag |= IXON | IXOFF;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return true;
}

SerialPort::SerialPort(const LinkContext& context) : context_(context) {}

SerialPort::~SerialPort() { Close(); }

int SerialPort::Configure(const LinkSettings& settings) {
    if (settings.portName.empty()) return 0;
    portName_ = settings.portName;
    device_ = DevicePathForPort(portName_);
    settings_ = settings;
    return 1;
}

int SerialPort::Fail(int error, std::string reason) {
    reason_ = reason.empty() ? posix::OpenFailureReason(device_, error, "dialout") : std::move(reason);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return 0;
}

int SerialPort::Open() {
    if (open_) return 1;
    reason_.clear();
    if (device_.empty()) return Fail(ENOENT);
    fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int openError = errno;
    (context_.pauser ? *context_.pauser : DefaultPauser()).Pause(kOpenSettle);
    if (fd_ < 0) return Fail(openError);
    if (const int e = posix::LockExclusive(fd_, true); e != 0) return Fail(e);
    if (::tcgetattr(fd_, &original_) != 0) return Fail(errno);
    termios line = original_;
    if (!MakeLineSettings(settings_, line))
        return Fail(EINVAL, device_ + ": the speed " + std::to_string(settings_.baudRate) + " is not supported.");
    if (::tcsetattr(fd_, TCSANOW, &line) != 0) return Fail(errno);
    // DTR and RTS are held on while the port is open.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &lines);
    int status = 0;
    if (::ioctl(fd_, TIOCMGET, &status) != 0) {
        const int e = errno;
        ::tcsetattr(fd_, TCSANOW, &original_);
        return Fail(e, device_ + ": the modem lines cannot be read, so the printer's presence cannot be checked.");
    }
    if (!(status & TIOCM_DSR)) {
        ::tcsetattr(fd_, TCSANOW, &original_);
        return Fail(0, device_ + ": the printer does not signal DSR. Is it switched on and connected with a cable "
                                 "that carries DSR?");
    }
    ::tcflush(fd_, TCIOFLUSH);
    open_ = true;
    return 1;
}

void SerialPort::Close() {
    if (fd_ >= 0) {
        ::tcflush(fd_, TCIOFLUSH);
        ::tcsetattr(fd_, TCSANOW, &original_);
        ::close(fd_);
    }
    fd_ = -1;
    open_ = false;
}

uint32_t SerialPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!open_ || !bytes || count == 0) return 0;
    std::lock_guard lock(ioLock_);
    const auto limit = kWriteConstant + kWritePerByte * count;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    uint32_t done = posix::TimedWrite(fd_, bytes, count, limit);
    // The write is done when the line has sent it; what is still queued at the limit (the printer
    // held CTS low) counts as not written and is dropped.
    for (;;) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::tcflush(fd_, TCOFLUSH);
            done -= std::min<uint32_t>(done, static_cast<uint32_t>(queued));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done;
}

int32_t SerialPort::Read(uint8_t* buffer, uint32_t size) {
    if (!open_ || !buffer || size == 0) return 0;
    std::lock_guard lock(ioLock_);
    return static_cast<int32_t>(
        posix::TimedRead(fd_, buffer, size, kReadConstant + kReadPerByte * size, kReadInterval));
}

} // namespace tarnwell
