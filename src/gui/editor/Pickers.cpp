#include "Pickers.h"

#include "CommandTestEditorIds.h"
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

using namespace picker_ids;

Picker::Picker(QWidget* parent) : Dialog(parent) {}

QPushButton* Picker::AddOkButton() {
    QPushButton* ok = AddButton(QStringLiteral("OK"), kIdOk);
    setDefaultButton(ok);
    // accept() is virtual, so naming QDialog::accept here still runs the override of the derived
    // picker, which stores the choice first.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    return ok;
}

SelectRangeDialog::SelectRangeDialog(QWidget* parent) : Picker(parent) {
    setWindowTitle(QStringLiteral("Select Range(0~255)"));
    useDefaultBox_ = new QCheckBox(QStringLiteral("Default Line Spacing"), this);
    SetControlId(useDefaultBox_, kIdDefaultLineSpacing);
    // The value changes only through the arrows and wraps from 255 to 0 and back.
    spin_ = new QSpinBox(this);
    SetControlId(spin_, kIdRangeSpin);
    spin_->setRange(0, 255);
    spin_->setWrapping(true);
    spin_->setValue(0);
    // Read-only is set on the inner text field and not on the spin box, because a read-only spin
    // box would not step with its arrows either.
    if (auto* valueText = spin_->findChild<QLineEdit*>()) {
        valueText->setReadOnly(true);
        SetControlId(valueText, kIdRangeValue);
    }
    connect(useDefaultBox_, &QCheckBox::toggled, spin_, [this](bool ticked) { spin_->setEnabled(!ticked); });
    auto* row = new QHBoxLayout;
    row->addWidget(spin_, 1);
    row->addWidget(AddOkButton());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(useDefaultBox_);
    layout->addLayout(row);
    FixSize();
}

// The number is stored even when the default is ticked and the spin box is disabled, so
// useDefault() decides whether value() counts.
void SelectRangeDialog::accept() {
    value_ = spin_->value();
    useDefault_ = useDefaultBox_->isChecked();
    QDialog::accept();
}

SelectCodepageDialog::SelectCodepageDialog(QWidget* parent) : Picker(parent) {
    setWindowTitle(QStringLiteral("Select Codepage"));
    list_ = new QComboBox(this);
    SetControlId(list_, kIdCodepageList);
    for (const auto& entry : CodepagePickerEntries())
        list_->addItem(Q(entry.name));
    list_->setCurrentIndex(0);
    list_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(AddOkButton());
    FixSize();
}

void SelectCodepageDialog::accept() {
    index_ = list_->currentIndex();
    QDialog::accept();
}

SelectAddressDialog::SelectAddressDialog(QWidget* parent) : Picker(parent) {
    setWindowTitle(QStringLiteral("Select Address"));
    list_ = new QComboBox(this);
    SetControlId(list_, kIdAddressList);
    list_->setEditable(true);
    list_->setInsertPolicy(QComboBox::NoInsert);
    // The text is returned as typed: no entry completes it ("0" stays "0", not "01").
    list_->setCompleter(nullptr);
    list_->addItems(Q(AddressPickerEntries()));
    list_->setCurrentIndex(0);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(AddOkButton());
    FixSize();
}

void SelectAddressDialog::accept() {
    // For an editable box this is the text in the field, whether picked or typed.
    text_ = list_->currentText();
    QDialog::accept();
}

} // namespace tarnwell::gui
