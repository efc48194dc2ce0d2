// Runs a command line and waits until it and every process it started have ended, as a deployment
// tool waits for a setup program: an uninstaller that copies itself away and returns at once is
// waited for in its copy. Exits with the first process's exit code; 125 when it cannot be run.
// Usage: run_and_wait.exe PROGRAM [ARGUMENTS...]   (the rest of the command line, as given)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The command line after this program's own name.
const wchar_t* CommandAfterProgram() {
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        line = std::wcschr(line + 1, L'"');
        line = line ? line + 1 : L"";
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

int Fail(const char* what) {
    std::fprintf(stderr, "run_and_wait: %s failed (error %lu)\n", what, GetLastError());
    return 125;
}

} // namespace

int main() {
    std::wstring command = CommandAfterProgram();
    if (command.empty()) {
        std::fputs("usage: run_and_wait.exe PROGRAM [ARGUMENTS...]\n", stderr);
        return 125;
    }
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (!job || !port) return Fail("making the job");
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT link{job, port};
    if (!SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &link, sizeof link))
        return Fail("SetInformationJobObject");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process))
        return Fail("CreateProcess");
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        TerminateProcess(process.hProcess, 125);
        return Fail("AssignProcessToJobObject");
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    // Every process of the job, also those started later, has ended.
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED overlapped = nullptr;
    while (GetQueuedCompletionStatus(port, &message, &key, &overlapped, INFINITE)) {
        if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) break;
    }
    DWORD code = 125;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}
