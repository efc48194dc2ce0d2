#pragma once

#include "util/FileRequest.h"
#include "util/Messages.h"
#include "util/Pauser.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QComboBox;

namespace tarnwell::gui {

// Shows messages as modal message boxes over `owner`; the detail goes under the text.
class MessageBoxSink final : public MessageSink {
  public:
    explicit MessageBoxSink(QWidget* owner = nullptr) : owner_(owner) {}
    void ShowMessage(const Message& message) override;

  private:
    QWidget* owner_;
};

// Waits while the window goes on painting; input that comes meanwhile is held back until the
// conversation is over.
class EventLoopPauser final : public Pauser {
  public:
    void Pause(std::chrono::milliseconds duration) override;
};

// One entry of a file dialog's filter, as the program spells it: a description and a pattern
// ("Binary files(*.bin)", "*.bin").
struct FileFilter {
    QString description;
    QString pattern;
    bool operator==(const FileFilter&) const = default;
};

// What a file dialog asks for.
struct FileRequest {
    enum Mode { Open, Save } mode = Open;
    QString title;
    QString initialName;
    std::vector<FileFilter> filters;
    QString defaultSuffix;        // added to a name typed without one, unless a file of that name exists
    bool confirmOverwrite = true; // Save: ask before replacing a file
    bool confirmCreate = false;   // Save: ask before creating a file
};

// The core's description of a dialog, as the windows show it.
FileRequest FromCore(const tarnwell::FileRequest& request);

// Asks the user for a file; an empty answer means the user cancelled.
using FileChooser = std::function<QString(QWidget* parent, const FileRequest&)>;
// The desktop's file dialog, with the confirmations the request asks for. An open dialog takes
// only a file that exists. It opens where DialogStartFolder says.
FileChooser NativeFileChooser();

// The pattern as this system's file dialog matches it: "*.*" means every file, also one without
// an extension.
QString SystemPattern(const QString& pattern);
// The filter strings of a file dialog that shows each description exactly as given.
QStringList DialogFilters(const std::vector<FileFilter>& filters);
// The file a typed name stands for: as typed when it has an extension or a file of that name
// exists, else with the default suffix added (if there is one).
QString ResolveTypedName(const QString& path, const QString& defaultSuffix);

// Selects entry `index` of a list (no entry when it is outside the list) without telling anyone:
// selections the program makes itself are not the user's.
void SelectQuietly(QComboBox* combo, int index);
// Lets the open list of a combo box show its longest entry in full, however narrow the box.
void WidenPopupToEntries(QComboBox* combo);
// The width a combo box needs to show `texts` in full.
int ComboWidthFor(const QComboBox* combo, const QStringList& texts);

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
QStringList Q(const std::vector<std::string>& list);

} // namespace tarnwell::gui
