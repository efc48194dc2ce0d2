#include "Dialog.h"

#include "Controls.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

// Outside any namespace, as the resource macro requires.
static void InitTarnwellResources() {
    Q_INIT_RESOURCE(tarnwell);
}

namespace tarnwell::gui {

void InitResources() {
    InitTarnwellResources();
}

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/tarnwell/tarnwell.png"));
}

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
    // Activating the layout first makes it take in the controls just added, so that sizeHint() is
    // current.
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

void Dialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous() && !testAttribute(Qt::WA_Moved)) {
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (owner && !owner->isVisible()) owner = nullptr;
        const QScreen* screen = owner ? owner->screen() : this->screen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const QRect around = owner ? owner->frameGeometry() : area;
        if (around.isValid()) {
            const QSize size = frameGeometry().size();
            QPoint at(around.center().x() - size.width() / 2, around.center().y() - size.height() / 2);
            if (area.isValid()) {
                // On an area from 0 to 1919, a dialog 800 wide that would start at 1500 is moved
                // to 1120. The outer max wins for a dialog wider than the area, which keeps its
                // left edge in view.
                at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
                at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height())));
            }
            // move() sets WA_Moved, so a dialog shown again skips this block and keeps its place.
            move(at);
        }
    }
    QDialog::showEvent(event);
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier, which must not count as a held modifier.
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
