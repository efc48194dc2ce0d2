#include "CommandTestEditor.h"

#include "resource.h"

#include <commctrl.h>

#include <optional>

namespace tarnwell::win {
namespace {

// The editor's default command, which no control has: Enter is no command then (not Close, as the
// dialog manager would make it with no default at all), so typed text is not thrown away. On a
// push button Enter still presses that button; Escape and Close end the editor as before.
constexpr int kNoCommand = 1999;

INT_PTR CALLBACK RangeProcedure(HWND picker, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored it, and Windows sends some messages before that one, so
    // it is used in the OK branch alone.
    auto* chosen = reinterpret_cast<LineSpacingChoice*>(GetWindowLongPtrA(picker, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(picker, DWLP_USER, lParam);
        SendDlgItemMessageA(picker, IDC_RANGESPIN, UDM_SETRANGE32, 0, 255);
        SendDlgItemMessageA(picker, IDC_RANGESPIN, UDM_SETPOS32, 0, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_DEFAULTSPACING && HIWORD(wParam) == BN_CLICKED) {
            // Reads the state after the click: a ticked box greys the number and its arrows, an
            // unticked one brings them back.
            const bool useDefault = IsDlgButtonChecked(picker, IDC_DEFAULTSPACING) == BST_CHECKED;
            EnableControl(picker, IDC_RANGEVALUE, !useDefault);
            EnableControl(picker, IDC_RANGESPIN, !useDefault);
        } else if (LOWORD(wParam) == IDOK) {
            chosen->useDefault = IsDlgButtonChecked(picker, IDC_DEFAULTSPACING) == BST_CHECKED;
            // Read even when the default is ticked, so the receiver has to look at useDefault
            // first. Empty or non-numeric text gives 0, as no success flag is asked for.
            chosen->value = static_cast<int>(GetDlgItemInt(picker, IDC_RANGEVALUE, nullptr, FALSE));
            EndDialog(picker, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(picker, IDCANCEL);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK CodepageProcedure(HWND picker, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* chosen = reinterpret_cast<int*>(GetWindowLongPtrA(picker, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(picker, DWLP_USER, lParam);
        std::vector<std::string> names;
        // The answer is an index into the list, so the list has to keep the order of this table.
        for (const auto& e : CodepagePickerEntries())
            names.emplace_back(e.name);
        FillCombo(picker, IDC_CODEPAGELIST, names);
        SelectCombo(picker, IDC_CODEPAGELIST, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            *chosen = ReadCombo(picker, IDC_CODEPAGELIST).index;
            // With nothing selected the index is negative; the picker then ends as cancelled, and
            // Pick does not pass on an index that fits no entry.
            EndDialog(picker, *chosen >= 0 ? IDOK : IDCANCEL);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(picker, IDCANCEL);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// Answers with the text of the entry, where the code page picker answers with its index.
INT_PTR CALLBACK AddressProcedure(HWND picker, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* chosen = reinterpret_cast<std::string*>(GetWindowLongPtrA(picker, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(picker, DWLP_USER, lParam);
        FillCombo(picker, IDC_ADDRESSLIST, AddressPickerEntries());
        SelectCombo(picker, IDC_ADDRESSLIST, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            *chosen = ControlText(picker, IDC_ADDRESSLIST);
            EndDialog(picker, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(picker, IDCANCEL);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// Runs a picker; what it was given when it ended with OK.
template <typename Choice> std::optional<Choice> Pick(int templateId, HWND parent, DLGPROC procedure) {
    Choice chosen{};
    if (RunModal(templateId, parent, procedure, &chosen) != IDOK) return std::nullopt;
    return chosen;
}

// The buttons that stand for one fixed command. An empty result tells OnCommand to go on to its
// own switch.
std::optional<EditorCommand> OneClickCommand(int id) {
    switch (id) {
    case IDC_FONTA:
        return EditorCommand::FontA;
    case IDC_FONTB:
        return EditorCommand::FontB;
    case IDC_LEFTALIGN:
        return EditorCommand::LeftAlignment;
    case IDC_CENTERALIGN:
        return EditorCommand::CenterAlignment;
    case IDC_RIGHTALIGN:
        return EditorCommand::RightAlignment;
    case IDC_PAPERCUT:
        return EditorCommand::PaperCut;
    case IDC_FEED:
        return EditorCommand::Feed;
    case IDC_DRAWER1:
        return EditorCommand::OpenDrawer1;
    case IDC_DRAWER2:
        return EditorCommand::OpenDrawer2;
    default:
        return std::nullopt;
    }
}

} // namespace

// messages_ is declared before session_ and is therefore built when the session receives it;
// changing the order of the members would break that.
CommandTestEditor::CommandTestEditor(PrinterLink& link) : session_(*this, link, messages_) {}

void CommandTestEditor::Run(HWND parent) {
    RunModal(IDD_EDITOR, parent, &CommandTestEditor::Procedure, this);
}

INT_PTR CALLBACK CommandTestEditor::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        auto* self = reinterpret_cast<CommandTestEditor*>(lParam);
        self->window_ = window;
        self->messages_.SetOwner(window);
        SendMessageA(window, DM_SETDEFID, kNoCommand, 0);
        return TRUE;
    }
    auto* self = reinterpret_cast<CommandTestEditor*>(GetWindowLongPtrA(window, DWLP_USER));
    if (!self) return FALSE;
    switch (message) {
    case WM_COMMAND:
        self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        EndDialog(window, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

void CommandTestEditor::OnCommand(int id, int code) {
    if (id == IDC_COMMANDEDIT) {
        // Every change of the edit box is the user's, except the editor's own showing of the text.
        if (code == EN_CHANGE && !showing_) session_.TextEdited(ControlText(window_, IDC_COMMANDEDIT));
        return;
    }
    if (code != BN_CLICKED) return;
    if (const auto command = OneClickCommand(id)) {
        session_.Insert(*command);
        return;
    }
    switch (id) {
    case IDC_BOLD:
        session_.Insert(IsDlgButtonChecked(window_, IDC_BOLD) == BST_CHECKED ? EditorCommand::BoldOn
                                                                             : EditorCommand::BoldOff);
        return;
    case IDC_UNDERLINE:
        session_.Insert(IsDlgButtonChecked(window_, IDC_UNDERLINE) == BST_CHECKED
                            ? EditorCommand::UnderlineOn
                            : EditorCommand::UnderlineOff);
        return;
    case IDC_LINESPACING:
        session_.LineSpacing();
        return;
    case IDC_SELECTCODEPAGE:
        session_.SelectCodepage();
        return;
    case IDC_NVIMAGE:
        session_.PrintNvImage();
        return;
    case IDC_WRITECOMMAND:
        session_.WriteCommand();
        return;
    case IDC_PRINTTESTSTRING:
        session_.PrintTestString();
        return;
    case IDC_CLEAR:
        session_.Clear();
        return;
    case IDC_SAVE:
        session_.Save();
        return;
    case IDC_LOAD:
        session_.Load();
        return;
    case IDOK:
        EndDialog(window_, IDOK);
        return;
    case IDCANCEL:
        EndDialog(window_, IDCANCEL);
        return;
    default:
        return;
    }
}

void CommandTestEditor::ShowCommandText(const std::string& text) {
    showing_ = true;
    if (ControlText(window_, IDC_COMMANDEDIT) != text)
        SetDlgItemTextA(window_, IDC_COMMANDEDIT, text.c_str());
    showing_ = false;
    // The end of the text in view, nothing selected.
    const auto end = static_cast<WPARAM>(GetWindowTextLengthA(GetDlgItem(window_, IDC_COMMANDEDIT)));
    SendDlgItemMessageA(window_, IDC_COMMANDEDIT, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendDlgItemMessageA(window_, IDC_COMMANDEDIT, EM_SCROLLCARET, 0, 0);
}

std::string CommandTestEditor::ReadCommandText() const {
    return ControlText(window_, IDC_COMMANDEDIT);
}

std::string CommandTestEditor::AskForFile(const FileRequest& request) {
    return win::AskForFile(window_, request);
}

// Empty when the picker was cancelled, as with the two pickers below.
std::optional<LineSpacingChoice> CommandTestEditor::PickLineSpacing() {
    return Pick<LineSpacingChoice>(IDD_RANGE, window_, RangeProcedure);
}

std::optional<int> CommandTestEditor::PickCodepage() {
    return Pick<int>(IDD_CODEPAGE, window_, CodepageProcedure);
}

std::optional<std::string> CommandTestEditor::PickImageAddress() {
    return Pick<std::string>(IDD_ADDRESS, window_, AddressProcedure);
}

} // namespace tarnwell::win
