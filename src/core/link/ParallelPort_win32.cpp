#include "link/ParallelPort_win32.h"

#include "link/DeviceIo_win32.h"
#include "link/PortNames.h"

namespace tarnwell {
namespace {

using win32::Device;

DWORD Millis(std::chrono::milliseconds d) {
    return static_cast<DWORD>(d.count());
}

} // namespace

COMMTIMEOUTS ParallelTimeLimits(const ReadLimits& read, std::chrono::milliseconds writePerByte) {
    return {Millis(read.interval), Millis(read.perByte), Millis(read.constant), Millis(writePerByte),
            Millis(ParallelPort::kWriteConstant)};
}

std::string ParallelStatusProblem(uint8_t status) {
    if (status == win32::ParallelSelected) return {};
    std::string why;
    auto add = [&](const char* word) { why += (why.empty() ? "" : ", ") + std::string(word); };
    if (status & win32::ParallelBusy) add("busy");
    if (status & win32::ParallelOffLine) add("off line");
    if (status & win32::ParallelPaperEmpty) add("out of paper");
    if (status & win32::ParallelPowerOff) add("switched off");
    if (status & win32::ParallelNotConnected) add("not connected");
    if (!(status & win32::ParallelSelected)) add("not selected");
    if (why.empty()) add("an unexpected status"); // only the driver's own flags are set
    return why;
}

ParallelPort::ParallelPort(const LinkContext& context) : context_(context) {}

ParallelPort::~ParallelPort() {
    Close();
}

int ParallelPort::Configure(const LinkSettings& settings) {
    readLimits_ = settings.readLimits;
    writePerByte_ = settings.writePerByte;
    if (settings.portName.empty() ||
        !(settings.portName.starts_with("LPT") || IsParallelDevicePath(settings.portName) ||
          settings.kind == InterfaceType::Parallel))
        return 0;
    device_ = DevicePathForPort(settings.portName);
    return 1;
}

int ParallelPort::FailOpen(LinkFailure failure) {
    if (handle_ != INVALID_HANDLE_VALUE) Device().closeHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return Fail(failure.kind, std::move(failure.detail));
}

int ParallelPort::Open() {
    if (handle_ != INVALID_HANDLE_VALUE) return open_ ? 1 : 0;
    ClearFailure();
    if (device_.empty())
        return FailOpen(
            {FailureKind::WrongDevice, "the port names no parallel port (LPT1, LPT2, LPT3, ...)."});
    handle_ = Device().createFile(device_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return FailOpen(win32::FailureFromError(device_, GetLastError()));
    BYTE status = 0;
    DWORD returned = 0;
    if (!Device().deviceIoControl(handle_, win32::kIoctlParQueryInformation, nullptr, 0, &status, 1,
                                  &returned, nullptr) ||
        returned < 1)
        return FailOpen({FailureKind::WrongDevice, device_ + ": the printer's status cannot be read."});
    if (const std::string why = ParallelStatusProblem(status); !why.empty())
        return FailOpen({FailureKind::NotReady, device_ + ": the printer is not ready (" + why + ")."});
    COMMTIMEOUTS limits = ParallelTimeLimits(readLimits_, writePerByte_);
    Device().setCommTimeouts(handle_, &limits);
    Device().purgeComm(handle_, win32::kPurgeAll);
    Device().flushFileBuffers(handle_);
    open_ = true;
    return 1;
}

void ParallelPort::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        Device().cancelIo(handle_);
        Device().closeHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    open_ = false;
}

uint32_t ParallelPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!open_ || !bytes || count == 0) return 0;
    DWORD written = 0;
    if (!Device().writeFile(handle_, bytes, count, &written, nullptr) || written < count)
        Fail(FailureKind::Timeout, device_ + ": the printer took no data within the write limit.");
    return written;
}

int32_t ParallelPort::Read(uint8_t* buffer, uint32_t size) {
    if (!open_ || !buffer || size == 0) return 0;
    DWORD got = 0;
    if (!Device().readFile(handle_, buffer, size, &got, nullptr)) got = 0;
    if (got > 0)
        ClearFailure();
    else
        Fail(FailureKind::Timeout, "the printer did not answer");
    return static_cast<int32_t>(got);
}

} // namespace tarnwell
