/*
 * Shows the about dialog modally over its parent, with a procedure that keeps no state and merely
 * closes the dialog.
 */
#include "AboutBox.h"

#include "WinSupport.h"
#include "resource.h"

namespace tarnwell::win {
namespace {

INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        // Escape arrives here as IDCANCEL as well.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(window, LOWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        EndDialog(window, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void AboutBox::Run(HWND parent) {
    RunModal(IDD_ABOUT, parent, Procedure, nullptr);
}

} // namespace tarnwell::win
