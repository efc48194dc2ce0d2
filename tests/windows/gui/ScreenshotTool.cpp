// Not a test: takes the README's pictures of tarnwell.exe's windows on a Wine desktop
// (scripts/screenshots-windows.sh). Usage: windows_screenshots.exe OUTPUT_FOLDER
// TARNWELL_SIM_PORT names the simulated printer's TCP port.
#include "WindowDriver.h"
#include "resource.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tarnwell::testing;

namespace {

// Starts the program, walks through its main, About, status and editor windows, and has Capture
// save each as a BMP in this folder, which main sets before the first picture. The connection
// check comes before Run Manager because the status pictures need a connected printer. A missed
// picture is counted in failures and the walk goes on, but a missing main window ends it at once.
// The exit code is 2 without a folder argument, 1 after a failure and 0 otherwise.
std::string folder;
int failures = 0;

// The window as the screen shows it, written as a 24-bit BMP file.
void Capture(HWND window, const std::string& name) {
    // A null window counts as a failure here, so callers can pass on what WaitForDialog returned.
    if (!window) {
        std::fprintf(stderr, "screenshots: no window for %s\n", name.c_str());
        ++failures;
        return;
    }
    // The pixels are copied from the screen, so a window lying on top would end up in the picture.
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Sleep(700); // painting is done by the window's own thread
    RECT r;
    GetWindowRect(window, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height makes the rows run bottom-up, the order a BMP file uses, so the bits can
    // be written out unchanged.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    // The bitmap owns this memory, so the bits must be written before DeleteObject.
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    // Each BMP row is padded to a multiple of 4 bytes: a width of 101 needs 303 bytes and takes
    // 304.
    const DWORD stride = static_cast<DWORD>((width * 3 + 3) & ~3);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // At 24 bits there is no colour table, so the pixels start right after the two headers, at 14
    // + 40 = 54.
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + stride * static_cast<DWORD>(height);
    const std::string path = folder + "\\" + name + ".bmp";
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, 1, stride * static_cast<size_t>(height), out);
        std::fclose(out);
    } else {
        ++failures;
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    folder = argv[1];
    // The windows' places and sizes in the screen's own pixels, whatever its scale, or a picture
    // taken at 150% would cut the windows short.
    SetProcessDPIAware();
    // The pointer out of the way: a button under it is drawn as the pointer's.
    SetCursorPos(0, 0);
    const char* port = std::getenv("TARNWELL_SIM_PORT");
    Program program;
    const HWND main = WaitForDialog(program.id(), "QTX-K510/512 Tarnwell Manager");
    if (!main) return 1;
    Capture(main, "connection-window");

    PostMessageA(main, WM_SYSCOMMAND, IDM_ABOUT, 0);
    const HWND about = WaitForDialog(program.id(), "About Tarnwell");
    Capture(about, "about-box");
    PostClick(about, IDOK);
    WaitGone(about);

    Click(main, IDC_ETHERNET);
    SendMessageA(GetDlgItem(main, IDC_IPADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, 1));
    SetDlgItemTextA(main, IDC_TCPPORT, port ? port : "9100");
    PostClick(main, IDC_CHECK);
    AnswerMessageBox(program.id(), "Information");

    PostClick(main, IDC_RUNMANAGER);
    const HWND status = WaitForDialog(program.id(), "Printer Status of QTX-K510/K512");
    if (status && WaitEnabled(status, IDC_GETSTATUS)) {
        PostClick(status, IDC_GETSTATUS);
        AnswerMessageBox(program.id(), "Information");
        Capture(status, "status-memory-switch");
        SendMessageA(GetDlgItem(status, IDC_SETTINGSTAB), TCM_SETCURFOCUS, 1, 0);
        Capture(status, "status-printer-setting");
        PostClick(status, IDC_STATUSEXIT);
        WaitGone(status);
    } else {
        ++failures;
    }

    PostClick(main, IDC_EDITOR);
    const HWND editor = WaitForDialog(program.id(), "Command Test Editor");
    if (editor) {
        for (int id : {IDC_FONTB, IDC_BOLD, IDC_CENTERALIGN, IDC_FEED, IDC_PAPERCUT})
            Click(editor, id);
        Capture(editor, "command-test-editor");
        PostClick(editor, IDOK);
        WaitGone(editor);
    } else {
        ++failures;
    }
    PostClick(main, IDCANCEL);
    program.WaitForExit();
    return failures == 0 ? 0 : 1;
}
