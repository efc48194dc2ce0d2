#pragma once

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
    void setOwner(QWidget* owner) { owner_ = owner; }

private:
    QWidget* owner_;
};

// Waits while the window goes on painting; input that comes meanwhile is held back until the
// conversation is over.
class EventLoopPauser final : public Pauser {
public:
    void Pause(std::chrono::milliseconds duration) override;
};

// What a file dialog asks for.
struct FileRequest {
    enum Mode { Open, Save } mode = Open;
    QString title;
    QString initialName;
    QString filter;           // in the toolkit's form: "Status Files (*.sts)"
    QString defaultSuffix;    // added to a name typed without one, if not empty
    bool confirmOverwrite = true;
};

// Asks the user for a file; an empty answer means the user cancelled.
using FileChooser = std::function<QString(QWidget* parent, const FileRequest&)>;
FileChooser NativeFileChooser();

// Selects entry `index` of a list (no entry when it is outside the list) without telling anyone:
// selections the program makes itself are not the user's.
void SelectQuietly(QComboBox* combo, int index);

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QStringList Q(const std::vector<std::string>& list);

} // namespace tarnwell::gui
