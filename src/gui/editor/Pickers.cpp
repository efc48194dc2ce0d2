#include "Pickers.h"

#include "common/Controls.h"
#include "common/GuiSupport.h"
#include "editor/CommandText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tarnwell::gui {
namespace {

QPushButton* OkButton(QDialog* dialog) {
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    SetControlId(ok, 1);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return ok;
}

} // namespace

SelectRangeDialog::SelectRangeDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Range(0~255)"));
    useDefaultBox_ = new QCheckBox(QStringLiteral("Default Line Spacing"), this);
    SetControlId(useDefaultBox_, 1014);
    // The value changes only through the arrows and wraps from 255 to 0 and back.
    spin_ = new QSpinBox(this);
    SetControlId(spin_, 1013);
    spin_->setRange(0, 255);
    spin_->setWrapping(true);
    spin_->setValue(0);
    if (auto* valueText = spin_->findChild<QLineEdit*>()) {
        valueText->setReadOnly(true);
        SetControlId(valueText, 1009);
    }
    connect(useDefaultBox_, &QCheckBox::toggled, spin_, [this](bool ticked) { spin_->setEnabled(!ticked); });
    auto* row = new QHBoxLayout;
    row->addWidget(spin_);
    row->addWidget(OkButton(this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(useDefaultBox_);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SelectRangeDialog::accept() {
    value_ = spin_->value();
    useDefault_ = useDefaultBox_->isChecked();
    QDialog::accept();
}

SelectCodepageDialog::SelectCodepageDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Codepage"));
    list_ = new QComboBox(this);
    SetControlId(list_, 11);
    for (const auto& entry : CodepagePickerEntries()) list_->addItem(Q(entry.name));
    list_->setCurrentIndex(0);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(OkButton(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SelectCodepageDialog::accept() {
    index_ = list_->currentIndex();
    QDialog::accept();
}

SelectAddressDialog::SelectAddressDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Address"));
    list_ = new QComboBox(this);
    SetControlId(list_, 1016);
    list_->setEditable(true);
    list_->setInsertPolicy(QComboBox::NoInsert);
    list_->addItems(Q(AddressPickerEntries()));
    list_->setCurrentIndex(0);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(OkButton(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SelectAddressDialog::accept() {
    text_ = list_->currentText();
    QDialog::accept();
}

} // namespace tarnwell::gui
