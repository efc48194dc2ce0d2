#include "SimFiles.h"

#include <windows.h>
// The system's ReplaceFile is a macro that would rename ours; ours does not use it.
#undef ReplaceFile

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <utility>

namespace qtxsim {
namespace {

// Windows ends a program this long after a closed console window's handler was called; the main
// loop saves the state well within it.
constexpr std::chrono::milliseconds kCloseGrace{5000};

std::string Reason(const std::string& path, DWORD code) {
    char text[256] = {};
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                     code, 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return path + ": " + (s.empty() ? "system error " + std::to_string(code) : s);
}

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
    bool Close() {
        const bool closed = !ok() || ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE h_;
};

// Only files on a disk are written: a device ("NUL", "COM1"), a pipe or a folder named by mistake is
// left alone.
bool IsRegular(HANDLE h, const std::string& path, std::string& error) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = path + ": not a regular file";
        return false;
    }
    return true;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens without reading or writing, to see what the path names; folders too.
HANDLE OpenToLookAt(const std::string& path) {
    return ::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                         nullptr);
}

bool WriteAll(HANDLE h, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
        if (!::WriteFile(h, text.data() + done, want, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

// A C stream on an open handle, which it then owns; null (and the handle closed) on failure.
std::FILE* Stream(Handle& h, const std::string& path, int flags, const char* mode, std::string& error) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h.get()), flags);
    if (fd < 0) {
        error = path + ": cannot be opened as a stream";
        return nullptr;
    }
    h.release();
    std::FILE* f = ::_fdopen(fd, mode);
    if (!f) {
        error = path + ": cannot be opened as a stream";
        ::_close(fd);
    }
    return f;
}

std::atomic<bool>* stopFlag = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (stopFlag) stopFlag->store(true);
    // A closed window, a log-off or a shutdown ends the process when this returns: wait for the main
    // loop to save the state and end it first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::Sleep(static_cast<DWORD>(kCloseGrace.count()));
    return TRUE;
}

} // namespace

bool ReadWholeFile(const std::string& path, std::string& text, bool& exists, std::string& error) {
    exists = false;
    // Folders open too, to be told apart from files that cannot be read.
    Handle h(::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.ok()) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true; // written at start
        exists = true;
        error = Reason(path, code);
        return false;
    }
    exists = true;
    if (!IsRegular(h.get(), path, error)) return false;
    char buf[4096];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) {
            error = Reason(path, ::GetLastError());
            return false;
        }
        if (n == 0) return true;
        text.append(buf, n);
    }
}

bool ReplaceFile(const std::string& path, const std::string& text, std::string& error) {
    {
        Handle existing(OpenToLookAt(path));
        if (existing.ok() && !IsRegular(existing.get(), path, error)) return false;
    }
    const std::string temp = path + ".tmp";
    ::DeleteFileA(temp.c_str()); // left by a run that was killed while writing
    Handle h(
        ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) {
        error = Reason(temp, ::GetLastError());
        return false;
    }
    const bool written = WriteAll(h.get(), text) && ::FlushFileBuffers(h.get());
    const DWORD writeError = ::GetLastError();
    if (!h.Close() || !written) {
        error = Reason(temp, written ? ::GetLastError() : writeError);
        ::DeleteFileA(temp.c_str());
        return false;
    }
    if (!::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = Reason(path, ::GetLastError());
        ::DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

std::FILE* OpenForAppend(const std::string& path, std::string& error) {
    Handle h(::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) {
        const DWORD code = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        error = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? path + ": not a regular file"
                    : Reason(path, code);
        return nullptr;
    }
    if (!IsRegular(h.get(), path, error)) return nullptr;
    return Stream(h, path, _O_APPEND | _O_BINARY, "ab", error);
}

std::FILE* CreateNewFile(const std::string& path, bool& taken, std::string& error) {
    taken = false;
    Handle h(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) {
        const DWORD code = ::GetLastError();
        taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        error = Reason(path, code);
        return nullptr;
    }
    // Binary: the receipt is kept as the printer got it, line ends included.
    return Stream(h, path, _O_BINARY, "wb", error);
}

bool IsWritableDirectory(const std::string& path, std::string& error) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = Reason(path, ::GetLastError());
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = path + ": not a directory";
        return false;
    }
    // Windows tells whether a folder takes new files only by trying: a probe that is gone when closed.
    const std::string probe = path + "/.qtx-printer-sim-" + std::to_string(::GetCurrentProcessId());
    Handle h(::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!h.ok()) {
        error = Reason(path, ::GetLastError());
        return false;
    }
    return true;
}

char32_t SystemCodePageChar(const char*, unsigned windowsCodePage, const uint8_t* bytes, size_t count) {
    if (count == 0 || count > 4) return 0;
    wchar_t out[4] = {};
    const int n =
        ::MultiByteToWideChar(windowsCodePage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                              static_cast<int>(count), out, 4);
    if (n == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return static_cast<char32_t>(out[0]);
    // One character beyond the first plane comes as a surrogate pair.
    if (n == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF)
        return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(out[1]) - 0xDC00);
    return 0;
}

void StopWhenAsked(std::atomic<bool>& stop) {
    stopFlag = &stop;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

} // namespace qtxsim
