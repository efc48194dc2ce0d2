#include "CommandTestEditor.h"

#include "editor/CommandFile.h"
#include "editor/CommandText.h"
#include "link/PrinterLink.h"
#include "protocol/Conversations.h"
#include "resource.h"

#include <commctrl.h>

#include <optional>

namespace tarnwell::win {
namespace {

INT_PTR CALLBACK RangeProcedure(HWND picker, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* chosen = reinterpret_cast<std::string*>(GetWindowLongPtrA(picker, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(picker, DWLP_USER, lParam);
        SendDlgItemMessageA(picker, IDC_RANGESPIN, UDM_SETRANGE32, 0, 255);
        SendDlgItemMessageA(picker, IDC_RANGESPIN, UDM_SETPOS32, 0, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_DEFAULTSPACING && HIWORD(wParam) == BN_CLICKED) {
            const bool useDefault = IsDlgButtonChecked(picker, IDC_DEFAULTSPACING) == BST_CHECKED;
            EnableControl(picker, IDC_RANGEVALUE, !useDefault);
            EnableControl(picker, IDC_RANGESPIN, !useDefault);
        } else if (LOWORD(wParam) == IDOK) {
            const bool useDefault = IsDlgButtonChecked(picker, IDC_DEFAULTSPACING) == BST_CHECKED;
            const int value = static_cast<int>(GetDlgItemInt(picker, IDC_RANGEVALUE, nullptr, FALSE));
            *chosen = LineSpacingText(useDefault, value);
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
    auto* chosen = reinterpret_cast<std::string*>(GetWindowLongPtrA(picker, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(picker, DWLP_USER, lParam);
        std::vector<std::string> names;
        for (const auto& e : CodepagePickerEntries())
            names.emplace_back(e.name);
        FillCombo(picker, IDC_CODEPAGELIST, names);
        SelectCombo(picker, IDC_CODEPAGELIST, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const int index = ReadCombo(picker, IDC_CODEPAGELIST).index;
            if (index >= 0) *chosen = SelectCodepageText(index);
            EndDialog(picker, index >= 0 ? IDOK : IDCANCEL);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(picker, IDCANCEL);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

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
            *chosen = PrintNvImageText(ControlText(picker, IDC_ADDRESSLIST));
            EndDialog(picker, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(picker, IDCANCEL);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// Runs a picker; the text to append when it ended with OK.
std::optional<std::string> Pick(int templateId, HWND parent, DLGPROC procedure) {
    std::string chosen;
    if (RunModal(templateId, parent, procedure, &chosen) != IDOK) return std::nullopt;
    return chosen;
}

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

CommandTestEditor::CommandTestEditor(PrinterLink& link) : link_(link) {}

void CommandTestEditor::Run(HWND parent) {
    RunModal(IDD_EDITOR, parent, &CommandTestEditor::Procedure, this);
}

INT_PTR CALLBACK CommandTestEditor::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        auto* self = reinterpret_cast<CommandTestEditor*>(lParam);
        self->window_ = window;
        self->messages_.SetOwner(window);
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
        // Every change of the edit box is the text, except the editor's own showing of it.
        if (code == EN_CHANGE && !showing_) commandText_ = ControlText(window_, IDC_COMMANDEDIT);
        return;
    }
    if (code != BN_CLICKED) return;
    if (const auto command = OneClickCommand(id)) {
        Append(EditorCommandText(*command));
        return;
    }
    switch (id) {
    case IDC_BOLD:
        Append(EditorCommandText(IsDlgButtonChecked(window_, IDC_BOLD) == BST_CHECKED
                                     ? EditorCommand::BoldOn
                                     : EditorCommand::BoldOff));
        return;
    case IDC_UNDERLINE:
        Append(EditorCommandText(IsDlgButtonChecked(window_, IDC_UNDERLINE) == BST_CHECKED
                                     ? EditorCommand::UnderlineOn
                                     : EditorCommand::UnderlineOff));
        return;
    case IDC_LINESPACING:
    case IDC_SELECTCODEPAGE:
    case IDC_NVIMAGE: {
        const int templateId = id == IDC_LINESPACING      ? IDD_RANGE
                               : id == IDC_SELECTCODEPAGE ? IDD_CODEPAGE
                                                          : IDD_ADDRESS;
        const DLGPROC procedure = id == IDC_LINESPACING      ? RangeProcedure
                                  : id == IDC_SELECTCODEPAGE ? CodepageProcedure
                                                             : AddressProcedure;
        if (const auto text = Pick(templateId, window_, procedure)) commandText_ += *text;
        ShowText();
        return;
    }
    case IDC_WRITECOMMAND:
        WriteCommand();
        return;
    case IDC_PRINTTESTSTRING:
        PrintTestString(link_);
        return;
    case IDC_CLEAR:
        commandText_.clear();
        ShowText();
        return;
    case IDC_SAVE:
        Save();
        return;
    case IDC_LOAD:
        Load();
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

void CommandTestEditor::ShowText() {
    showing_ = true;
    if (ControlText(window_, IDC_COMMANDEDIT) != commandText_)
        SetDlgItemTextA(window_, IDC_COMMANDEDIT, commandText_.c_str());
    showing_ = false;
    // The end of the text in view, nothing selected.
    const auto end = static_cast<WPARAM>(GetWindowTextLengthA(GetDlgItem(window_, IDC_COMMANDEDIT)));
    SendDlgItemMessageA(window_, IDC_COMMANDEDIT, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendDlgItemMessageA(window_, IDC_COMMANDEDIT, EM_SCROLLCARET, 0, 0);
}

void CommandTestEditor::Append(std::string_view text) {
    commandText_ += text;
    ShowText();
}

void CommandTestEditor::WriteCommand() {
    commandText_ = ControlText(window_, IDC_COMMANDEDIT);
    if (commandText_.empty()) return;
    const std::vector<uint8_t> bytes = CommandTextToBytes(commandText_);
    link_.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CommandTestEditor::Save() {
    if (commandText_.empty()) {
        messages_.ShowMessage(MessageFor(MessageId::NoDataToWrite));
        return;
    }
    const std::string path = AskForFile(window_, SaveCommandRequest());
    if (path.empty()) {
        messages_.ShowMessage(MessageFor(MessageId::NoSaveFileChosen));
        return;
    }
    commandText_ = ControlText(window_, IDC_COMMANDEDIT);
    SaveCommandFile(path, commandText_, messages_);
}

void CommandTestEditor::Load() {
    commandText_.clear();
    ShowText();
    const std::string path = AskForFile(window_, LoadCommandRequest());
    if (path.empty()) {
        messages_.ShowMessage(MessageFor(MessageId::NoLoadFileChosen));
        return;
    }
    if (const auto text = LoadCommandFile(path, messages_)) Append(*text);
}

} // namespace tarnwell::win
