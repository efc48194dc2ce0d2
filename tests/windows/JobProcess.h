// A program started in a job of its own, so that it is waited for with every process it starts, as
// a deployment tool waits for a setup program (an uninstaller goes on in a copy of itself after the
// one started has returned).
#pragma once

#include <windows.h>

#include <set>
#include <string>

namespace tarnwell::testing {

class JobProcess {
  public:
    // Starts the command line; nullptr, or the step that failed (GetLastError tells why).
    const char* Start(std::wstring command) {
        job_ = CreateJobObjectW(nullptr, nullptr);
        port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        if (!job_ || !port_) return "making the job";
        JOBOBJECT_ASSOCIATE_COMPLETION_PORT link{job_, port_};
        if (!SetInformationJobObject(job_, JobObjectAssociateCompletionPortInformation, &link, sizeof link))
            return "SetInformationJobObject";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                            nullptr, &startup, &process_))
            return "CreateProcess";
        if (!AssignProcessToJobObject(job_, process_.hProcess)) {
            TerminateProcess(process_.hProcess, 125);
            return "AssignProcessToJobObject";
        }
        ids_.insert(process_.dwProcessId);
        ResumeThread(process_.hThread);
        CloseHandle(process_.hThread);
        return nullptr;
    }

    // Takes what the job reported, waiting up to `waitMs` for the first report.
    void Update(DWORD waitMs = 0) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED overlapped = nullptr;
        while (!allEnded_ && GetQueuedCompletionStatus(port_, &message, &key, &overlapped, waitMs)) {
            if (message == JOB_OBJECT_MSG_NEW_PROCESS)
                ids_.insert(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(overlapped)));
            if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) allEnded_ = true;
        }
    }

    // Whether a window belongs to one of the job's processes.
    bool Owns(HWND window) {
        Update();
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        return ids_.count(id) != 0;
    }

    // Waits until every process of the job, also those started later, has ended; the exit code of
    // the one started.
    DWORD WaitForAll() {
        while (!allEnded_)
            Update(INFINITE);
        DWORD code = 125;
        WaitForSingleObject(process_.hProcess, INFINITE);
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

    void Terminate() { TerminateJobObject(job_, 125); }

  private:
    HANDLE job_ = nullptr;
    HANDLE port_ = nullptr;
    PROCESS_INFORMATION process_{};
    std::set<DWORD> ids_;
    bool allEnded_ = false;
};

} // namespace tarnwell::testing
