#include "Dialog.h"

#include "Controls.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>

// Outside any namespace, as the resource macro requires.
static void InitTarnwellResources() { Q_INIT_RESOURCE(tarnwell); }

namespace tarnwell::gui {

void InitResources() { InitTarnwellResources(); }

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/tarnwell/tarnwell.png")); }

Dialog::Dialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowIcon(ProgramIcon());
}

void Dialog::setDefaultButton(QPushButton* button) {
    defaultButton_ = button;
    button->setDefault(true);
}

void Dialog::FixSize() {
    if (layout()) layout()->activate();
    setFixedSize(sizeHint());
}

QPushButton* Dialog::AddButton(const QString& text, int id, QWidget* parent) {
    auto* b = new QPushButton(text, parent ? parent : this);
    SetControlId(b, id);
    // Qt would otherwise hand the default role to whichever button last had the focus.
    b->setAutoDefault(false);
    return b;
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || mods != Qt::NoModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    QPushButton* target = qobject_cast<QPushButton*>(focusWidget());
    if (!target) target = defaultButton_;
    if (target && target->isVisible() && target->isEnabled()) target->click();
}

} // namespace tarnwell::gui
