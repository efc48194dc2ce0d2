#include "GuiSupport.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

namespace tarnwell::gui {

void MessageBoxSink::ShowMessage(const Message& m) {
    QMessageBox box(owner_);
    box.setWindowTitle(Q(m.caption));
    box.setText(Q(m.text));
    if (!m.detail.empty()) box.setInformativeText(Q(m.detail));
    switch (m.icon) {
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void EventLoopPauser::Pause(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

FileChooser NativeFileChooser() {
    return [](QWidget* parent, const FileRequest& r) -> QString {
        QFileDialog dialog(parent, r.title, QString(), r.filter);
        dialog.setAcceptMode(r.mode == FileRequest::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(r.mode == FileRequest::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!r.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!r.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(r.defaultSuffix);
        if (!r.initialName.isEmpty()) dialog.selectFile(r.initialName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().front();
    };
}

void SelectQuietly(QComboBox* combo, int index) {
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

QStringList Q(const std::vector<std::string>& list) {
    QStringList out;
    for (const auto& s : list) out << Q(s);
    return out;
}

} // namespace tarnwell::gui
