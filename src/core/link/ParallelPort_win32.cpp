/*
 * Drives a Windows parallel port for ParallelPort through the call table that Device() returns.
 * The time limits are given to the port once, in PrepareLine, and the system applies them to the
 * plain blocking reads and writes that follow.
 */
#include "link/ParallelPort_win32.h"

#include "link/DeviceIo_win32.h"

namespace tarnwell {
namespace {

using win32::Device;

DWORD Millis(std::chrono::milliseconds d) {
    return static_cast<DWORD>(d.count());
}

} // namespace

struct ParallelPort::Line {
    HANDLE handle;
};

void ParallelPort::LineCloser::operator()(Line* line) const {
    // A unique_ptr calls its deleter only for a non-null line, and OpenLine stores no invalid
    // handle, so there is a real handle to close.
    Device().closeHandle(line->handle);
    delete line;
}

COMMTIMEOUTS ParallelTimeLimits() {
    constexpr ReadLimits read = ParallelPort::kReadLimits;
    // The order is that of the COMMTIMEOUTS fields. The write's per-byte part is 0, so its limit
    // is 300000 ms whatever the count.
    return {Millis(read.interval), Millis(read.perByte), Millis(read.constant), 0,
            Millis(ParallelPort::kWriteConstant)};
}

LinkFailure ParallelPort::OpenLine(uint8_t& status) {
    // Share mode 0 keeps the port to this handle: a second open fails while it is held.
    const HANDLE handle = Device().createFile(device_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return win32::FailureFromError(device_, GetLastError());
    line_.reset(new Line{handle});
    if (!ReadLines(status))
        return {FailureKind::WrongDevice, device_ + ": the printer's status cannot be read."};
    return {};
}

bool ParallelPort::ReadLines(uint8_t& status) {
    BYTE answer = 0;
    DWORD returned = 0;
    // The answer is a single status byte; a call that succeeds but returns nothing counts as
    // unread, so the initial 0 is not taken for a status.
    if (!Device().deviceIoControl(line_->handle, win32::kIoctlParQueryInformation, nullptr, 0, &answer, 1,
                                  &returned, nullptr) ||
        returned < 1)
        return false;
    status = answer;
    return true;
}

void ParallelPort::PrepareLine() {
    // Set before the first Write or Read, which rely on these limits to return.
    COMMTIMEOUTS limits = ParallelTimeLimits();
    Device().setCommTimeouts(line_->handle, &limits);
    Device().purgeComm(line_->handle, win32::kPurgeAll);
    Device().flushFileBuffers(line_->handle);
}

void ParallelPort::CloseLine() {
    Device().cancelIo(line_->handle);
}

bool ParallelPort::WriteLine(const uint8_t* bytes, uint32_t count, uint32_t& written) {
    DWORD done = 0;
    const bool ok = Device().writeFile(line_->handle, bytes, count, &done, nullptr);
    written = done;
    return ok;
}

uint32_t ParallelPort::ReadLine(uint8_t* buffer, uint32_t size) {
    DWORD got = 0;
    // A failed read counts as no bytes, whatever the call left in got.
    if (!Device().readFile(line_->handle, buffer, size, &got, nullptr)) got = 0;
    return got;
}

} // namespace tarnwell
