// Runs a command line and waits until it and every process it started have ended, as a deployment
// tool waits for a setup program: an uninstaller that copies itself away and returns at once is
// waited for in its copy. Exits with the first process's exit code; 125 when it cannot be run.
// Usage: run_and_wait.exe PROGRAM [ARGUMENTS...]   (the rest of the command line, as given)
#include "JobProcess.h"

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
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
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
    tarnwell::testing::JobProcess program;
    if (const char* failed = program.Start(command)) return Fail(failed);
    return static_cast<int>(program.WaitForAll());
}
