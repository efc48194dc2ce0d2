#include "IpAddressEdit.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace tarnwell::gui {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (size_t i = 0; i < fields_.size(); ++i) {
        auto* f = new QLineEdit(this);
        f->setValidator(new QIntValidator(0, 255, f));
        f->setMaxLength(3);
        f->setAlignment(Qt::AlignCenter);
        f->setAccessibleName(tr("IP address, part %1").arg(i + 1));
        const int width = f->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12;
        f->setFixedWidth(width);
        fields_[i] = f;
        row->addWidget(f);
        if (i < 3) row->addWidget(new QLabel(QStringLiteral("."), this));
        // A full field or a typed dot moves on to the next field.
        if (i > 0) {
            QLineEdit* previous = fields_[i - 1];
            connect(previous, &QLineEdit::textEdited, f, [previous, f](const QString& text) {
                if (text.endsWith('.')) {
                    previous->setText(text.chopped(1));
                    f->setFocus();
                    f->selectAll();
                } else if (text.size() == 3) {
                    f->setFocus();
                    f->selectAll();
                }
            });
        }
    }
    // A dot typed in a field is a cue to move on, so let it in before the validator sees it.
    for (size_t i = 0; i < 3; ++i)
        fields_[i]->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("([01]?\\d?\\d|2[0-4]\\d|25[0-5])\\.?")), fields_[i]));
}

std::array<int, 4> IpAddressEdit::address() const {
    std::array<int, 4> parts{};
    for (size_t i = 0; i < fields_.size(); ++i)
        parts[i] = fields_[i]->text().toInt(); // blank reads 0
    return parts;
}

void IpAddressEdit::setAddress(const std::array<int, 4>& parts) {
    for (size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->setText(QString::number(parts[i]));
}

} // namespace tarnwell::gui
