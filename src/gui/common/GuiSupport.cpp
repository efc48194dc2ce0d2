#include "GuiSupport.h"

#include "util/DialogFolder.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

namespace tarnwell::gui {

void MessageBoxSink::ShowMessage(const Message& m) {
    QMessageBox box(owner_);
    box.setWindowTitle(Q(m.caption));
    box.setText(Q(m.text));
    if (!m.detail.empty()) box.setInformativeText(Q(m.detail));
    switch (m.icon) {
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// Timers and repainting go on during the pause, while key presses and mouse clicks are held back
// until a later event loop takes them. A duration of zero or less returns at once, without running
// any events.
void EventLoopPauser::Pause(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

FileRequest FromCore(const tarnwell::FileRequest& c) {
    FileRequest r;
    r.mode = c.mode == tarnwell::FileRequest::Save ? FileRequest::Save : FileRequest::Open;
    r.title = Q(c.title);
    r.initialName = Q(c.initialName);
    for (const auto& f : c.filters)
        r.filters.push_back({Q(f.description), Q(f.pattern)});
    r.defaultSuffix = Q(c.defaultSuffix);
    r.confirmOverwrite = c.confirmOverwrite;
    r.confirmCreate = c.confirmCreate;
    return r;
}

// As a wildcard "*.*" matches only names that contain a dot, so a file such as "README" would be
// hidden. Only this exact pattern is replaced; others pass unchanged.
QString SystemPattern(const QString& pattern) {
    return pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
}

QStringList DialogFilters(const std::vector<FileFilter>& filters) {
    // The dialog shows the text before the last parenthesis when details are hidden, so the
    // description may carry a parenthesis of its own.
    QStringList out;
    for (const FileFilter& f : filters)
        out << f.description + QStringLiteral(" (") + SystemPattern(f.pattern) + ')';
    return out;
}

// With the suffix "bin", "/tmp/logo" becomes "/tmp/logo.bin", but stays as typed if something of
// that name already exists. A dot anywhere in the file name, even at its end, also keeps the name;
// dots in the folder part do not count.
QString ResolveTypedName(const QString& path, const QString& defaultSuffix) {
    const QFileInfo info(path);
    if (defaultSuffix.isEmpty() || info.fileName().contains('.') || info.exists()) return path;
    return path + '.' + defaultSuffix;
}

namespace {

// No is the default button, so pressing Enter without reading does not agree to the question.
bool Ask(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// The file the dialog gave; the next dialog opens in its folder.
QString Chosen(const QString& path) {
    RememberDialogChoice(path.toStdString());
    return path;
}

} // namespace

FileChooser NativeFileChooser() {
    return [](QWidget* parent, const FileRequest& r) -> QString {
        const bool save = r.mode == FileRequest::Save;
        QString directory = Q(DialogStartFolder());
        QString name = r.initialName;
        for (;;) {
            QFileDialog dialog(parent, r.title);
            dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            // The existence of a name without extension is judged after the default suffix is
            // settled, so the dialog itself takes any name and asks nothing.
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
            dialog.setOption(QFileDialog::HideNameFilterDetails);
            dialog.setNameFilters(DialogFilters(r.filters));
            if (!directory.isEmpty()) dialog.setDirectory(directory);
            if (!name.isEmpty()) dialog.selectFile(name);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};

            const QString path = ResolveTypedName(dialog.selectedFiles().front(), r.defaultSuffix);
            const QFileInfo info(path);
            directory = info.absolutePath();
            name = info.fileName();
            const QString title = r.title.isEmpty() ? dialog.windowTitle() : r.title;
            if (info.isDir()) continue;
            if (!save) {
                if (info.exists()) return Chosen(path);
                QMessageBox::warning(
                    parent, title,
                    QObject::tr("%1\nFile not found.\nPlease verify the correct file name was given.")
                        .arg(name));
                continue;
            }
            if (info.exists() && r.confirmOverwrite &&
                !Ask(parent, title, QObject::tr("%1 already exists.\nDo you want to replace it?").arg(name)))
                continue;
            if (!info.exists() && r.confirmCreate &&
                !Ask(parent, title, QObject::tr("%1 does not exist.\nDo you want to create it?").arg(name)))
                continue;
            return Chosen(path);
        }
    };
}

void SelectQuietly(QComboBox* combo, int index) {
    // Blocks the combo's signals until the function returns, so a selection made by code does not
    // run the handlers meant for the user's changes. An index outside the list, such as 3 among
    // three entries, clears the selection.
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void WidenPopupToEntries(QComboBox* combo) {
    QAbstractItemView* view = combo->view();
    const QFontMetrics fm(view->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
    // Room for the item's margins, the frame and a scroll bar.
    const int margins = 4 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 8;
    view->setMinimumWidth(widest + margins + view->verticalScrollBar()->sizeHint().width() +
                          2 * view->frameWidth());
}

int ComboWidthFor(const QComboBox* combo, const QStringList& texts) {
    const QFontMetrics fm(combo->font());
    int widest = 0;
    for (const QString& t : texts)
        widest = std::max(widest, fm.horizontalAdvance(t));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QSize content(widest, fm.height());
    return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, combo).width();
}

QStringList Q(const std::vector<std::string>& list) {
    QStringList out;
    for (const auto& s : list)
        out << Q(s);
    return out;
}

} // namespace tarnwell::gui
