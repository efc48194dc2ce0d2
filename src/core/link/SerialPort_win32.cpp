/*
 * Runs a serial port with blocking Windows comm calls made through Device(). Open takes the
 * device, remembers its settings and time limits, registers an exit clean-up, applies its own
 * settings and accepts the port only if DSR is on; a failure on the way goes through FailOpen,
 * which gives back what was changed. Write and Read share ioLock_ and rely on the time limits set
 * in Open to end. Close lets queued output drain, restores the line and releases the handle.
 */
#include "link/SerialPort_win32.h"

#include "link/DeviceIo_win32.h"
#include "util/Pauser.h"

#include <algorithm>
#include <thread>

namespace tarnwell {
namespace {

using Clock = std::chrono::steady_clock;
using win32::Device;

DWORD Millis(std::chrono::milliseconds d) {
    return static_cast<DWORD>(d.count());
}

// What the line still has to send; 0 when the port cannot say.
DWORD Queued(HANDLE h) {
    DWORD errors = 0;
    COMSTAT status{};
    return Device().clearCommError(h, &errors, &status) ? status.cbOutQue : 0;
}

BYTE ParityOf(Parity parity) {
    switch (parity) {
    case Parity::Odd:
        return ODDPARITY;
    case Parity::Even:
        return EVENPARITY;
    case Parity::None:
        break;
    }
    return NOPARITY;
}

BYTE StopBitsOf(StopBits stopBits) {
    switch (stopBits) {
    case StopBits::OneAndHalf:
        return ONE5STOPBITS;
    case StopBits::Two:
        return TWOSTOPBITS;
    case StopBits::One:
        break;
    }
    return ONESTOPBIT;
}

} // namespace

DCB MakeLineSettings(const LineSettings& s, DCB dcb) {
    dcb.BaudRate = s.baudRate;
    dcb.ByteSize = static_cast<BYTE>(s.dataBits & 0xFF);
    dcb.Parity = ParityOf(s.parity);
    dcb.StopBits = StopBitsOf(s.stopBits);
    dcb.fParity = s.parity != Parity::None;
    // Output waits for CTS and DSR; DTR and RTS are held on while the port is open.
    dcb.fOutxCtsFlow = 1;
    dcb.fOutxDsrFlow = 1;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 0;
    const bool xonXoff = s.flowControl != FlowControl::Hardware;
    // XON/XOFF comes on top of the CTS and DSR gating above; only the Hardware setting turns it
    // off.
    dcb.fOutX = xonXoff;
    dcb.fInX = xonXoff;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    return dcb;
}

COMMTIMEOUTS SerialTimeLimits() {
    // The order is that of the COMMTIMEOUTS fields: read interval, read per byte, read constant,
    // write per byte, write constant. A read of 50 bytes thus ends after 100 + 10 * 50 = 600 ms at
    // the latest, and a write of 200 bytes after 3000 + 5 * 200 = 4000 ms.
    return {Millis(SerialPort::kReadInterval), Millis(SerialPort::kReadPerByte),
            Millis(SerialPort::kReadConstant), Millis(SerialPort::kWritePerByte),
            Millis(SerialPort::kWriteConstant)};
}

struct SerialPort::Line {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Both stay empty until Open has read the values from the device, so GiveLineBack restores
    // only what was really found.
    std::optional<DCB> original;
    std::optional<COMMTIMEOUTS> originalLimits;
};

SerialPort::Line* SerialPort::MakeLine() {
    return new Line;
}

void SerialPort::LineDeleter::operator()(Line* line) const {
    delete line;
}

std::string SerialPort::Shown() const {
    constexpr std::string_view kDeviceNamespace = "\\\\.\\";
    // Shows \\.\COM10 as COM10.
    return device_.starts_with(kDeviceNamespace) ? device_.substr(kDeviceNamespace.size()) : device_;
}

// Needs the handle still open and leaves closing it to the caller. Emptying both values afterwards
// makes a second call do nothing.
void SerialPort::GiveLineBack() {
    if (line_->original) Device().setCommState(line_->handle, &*line_->original);
    if (line_->originalLimits) Device().setCommTimeouts(line_->handle, &*line_->originalLimits);
    line_->original.reset();
    line_->originalLimits.reset();
}

int SerialPort::FailOpen(LinkFailure failure) {
    // The clean-up holds its own copy of the handle, so it is removed before the handle is closed
    // below.
    ForgetCleanup();
    if (line_->handle != INVALID_HANDLE_VALUE) {
        GiveLineBack();
        Device().closeHandle(line_->handle);
    }
    line_->handle = INVALID_HANDLE_VALUE;
    return Fail(failure.kind, std::move(failure.detail));
}

int SerialPort::Open() {
    if (open_) return 1;
    ClearFailure();
    if (device_.empty()) return FailOpen(NoPort());
    // The share mode of 0 keeps others from opening the port while it is held, and makes this call
    // fail if someone already has it open.
    line_->handle = Device().createFile(device_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Taken before the pause, whose own system calls could overwrite the thread's last error.
    const DWORD openError = GetLastError();
    (context_.pauser ? *context_.pauser : DefaultPauser()).Pause(kOpenSettle);
    if (line_->handle == INVALID_HANDLE_VALUE) return FailOpen(win32::FailureFromError(Shown(), openError));

    DCB line{};
    line.DCBlength = sizeof line;
    if (!Device().getCommState(line_->handle, &line))
        return FailOpen({FailureKind::WrongDevice, Shown() + " is not a serial port."});
    // From this point FailOpen also puts the line settings back.
    line_->original = line;
    COMMTIMEOUTS limits{};
    if (Device().getCommTimeouts(line_->handle, &limits)) line_->originalLimits = limits;
    // From here on the line's own settings are given back however the program ends.
    const HANDLE h = line_->handle;
    const DCB originalLine = line;
    const std::optional<COMMTIMEOUTS> originalLimits = line_->originalLimits;
    // Captures copies rather than this object, so the clean-up depends neither on line_ nor on the
    // values that GiveLineBack empties.
    cleanup_ = ExitCleanup::Add([h, originalLine, originalLimits] {
        DCB back = originalLine;
        Device().setCommState(h, &back);
        if (originalLimits) {
            COMMTIMEOUTS limitsBack = *originalLimits;
            Device().setCommTimeouts(h, &limitsBack);
        }
        Device().closeHandle(h);
    });

    // Starts from the settings as found, so fields that MakeLineSettings does not touch keep the
    // values the device had.
    DCB wanted = MakeLineSettings(settings_, line);
    if (!Device().setCommState(line_->handle, &wanted))
        return FailOpen({FailureKind::Other, Shown() + ": the line settings were refused (" +
                                                 std::to_string(settings_.baudRate) + " bits per second, " +
                                                 std::to_string(settings_.dataBits & 0xFF) + " data bits)."});
    DWORD modem = 0;
    if (!Device().getCommModemStatus(line_->handle, &modem)) return FailOpen(NoModemLines());
    if (!(modem & MS_DSR_ON)) return FailOpen(NoDsr());
    COMMTIMEOUTS fixed = SerialTimeLimits();
    if (!Device().setCommTimeouts(line_->handle, &fixed))
        return FailOpen({FailureKind::Other, Shown() + ": the port's time limits were refused."});
    Device().purgeComm(line_->handle, win32::kPurgeAll);
    // Set last, so Write and Read return 0 until each step above has succeeded.
    open_ = true;
    return 1;
}

void SerialPort::Close() {
    if (line_->handle != INVALID_HANDLE_VALUE) {
        // What was written is sent before the line is given back: dropping it would lose the last
        // command of a conversation. A printer that holds CTS low keeps it queued until the limit.
        const DWORD queued = Queued(line_->handle);
        // Queued also gives 0 when the port cannot say, and then there is no wait.
        if (queued > 0) {
            // With 200 bytes queued the wait ends after 3000 + 5 * 200 = 4000 ms at the latest.
            const auto deadline = Clock::now() + kWriteConstant + kWritePerByte * queued;
            while (Queued(line_->handle) > 0 && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (Queued(line_->handle) > 0) Device().purgeComm(line_->handle, PURGE_TXABORT | PURGE_TXCLEAR);
        }
        Device().purgeComm(line_->handle, PURGE_RXABORT | PURGE_RXCLEAR);
        GiveLineBack();
        // Forgotten only once the settings are back, yet before the handle is closed, because the
        // clean-up would use that same handle.
        ForgetCleanup();
        Device().closeHandle(line_->handle);
        line_->handle = INVALID_HANDLE_VALUE;
    }
    open_ = false;
}

uint32_t SerialPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!open_ || !bytes || count == 0) return 0;
    // One lock serves both directions, so a write waits until a read under way has ended.
    std::lock_guard lock(ioLock_);
    DWORD written = 0;
    if (!Device().writeFile(line_->handle, bytes, count, &written, nullptr)) {
        const LinkFailure f = win32::FailureFromError(Shown(), GetLastError());
        Fail(f.kind, f.detail);
    } else if (written < count) {
        // The call succeeded but came up short, which is how a write that ran into its time limit
        // shows.
        FailWriteLimit();
    }
    return written;
}

int32_t SerialPort::Read(uint8_t* buffer, uint32_t size) {
    if (!open_ || !buffer || size == 0) return 0;
    std::lock_guard lock(ioLock_);
    DWORD got = 0;
    if (!Device().readFile(line_->handle, buffer, size, &got, nullptr)) {
        const LinkFailure f = win32::FailureFromError(Shown(), GetLastError());
        Fail(f.kind, Shown() + ": read failed.");
        return 0;
    }
    // Running into the read time limit is no error for the system call, so a silent printer
    // arrives here with a count of 0.
    return ReadEnded(got);
}

} // namespace tarnwell
