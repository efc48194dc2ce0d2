#include "Pages.h"

#include "StatusWindowIds.h"

#include "common/Controls.h"
#include "common/GuiSupport.h"
#include "settings/PinCatalogue.h"
#include "status/StatusSession.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarnwell::gui {
namespace {

// Every label and every choice any page of the catalogue shows, so that the page is laid out once
// for the widest of them and keeps its size from switch to switch.
QStringList AllPinLabels() {
    QStringList out;
    for (int k = 1; k <= 8; ++k)
        out << Q(ReservedLabel(k));
    for (const SwitchPageEntry& page : PinCatalogue())
        for (const PinEntry& pin : page.pins)
            out << Q(pin.label);
    return out;
}

QStringList AllPinChoices() {
    QStringList out{Q(kNoChangeChoice)};
    for (const SwitchPageEntry& page : PinCatalogue())
        for (const PinEntry& pin : page.pins)
            out << Q(pin.firstChoice) << Q(pin.secondChoice);
    return out;
}

} // namespace

MemorySwitchPage::MemorySwitchPage(StatusSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    using namespace switch_page_ids;
    auto* group = new QGroupBox(QStringLiteral("Tarnwell Status Display"), this);
    auto* grid = new QGridLayout(group);
    const QStringList labels = AllPinLabels();
    const QStringList choices = AllPinChoices();
    int labelWidth = 0;
    for (const QString& l : labels)
        labelWidth = std::max(labelWidth, fontMetrics().horizontalAdvance(l));
    grid->setColumnMinimumWidth(0, labelWidth);
    for (size_t k = 0; k < 8; ++k) {
        labels_[k] = new QLabel(group);
        SetControlId(labels_[k], kIdPinLabels[k]);
        pins_[k] = new QComboBox(group);
        SetControlId(pins_[k], kIdPinLists[k]);
        pins_[k]->setEnabled(false);
        pins_[k]->setFixedWidth(ComboWidthFor(pins_[k], choices));
        labels_[k]->setBuddy(pins_[k]);
        grid->addWidget(labels_[k], static_cast<int>(k), 0);
        grid->addWidget(pins_[k], static_cast<int>(k), 1);
        connect(pins_[k], &QComboBox::activated, this,
                [this, k](int index) { session_.StorePinChoice(static_cast<int>(k) + 1, index); });
    }
    grid->setColumnStretch(0, 1);
    statusLine_ = new QLabel(this);
    SetControlId(statusLine_, kIdStatusLine);
    statusLine_->setMinimumWidth(fontMetrics().horizontalAdvance(Q(kAfterCuttingNote)));
    number_ = new QLabel(this);
    SetControlId(number_, kIdSwitchNumber);
    number_->setAlignment(Qt::AlignCenter);
    number_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    number_->setMinimumWidth(number_->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 8);
    back_ = new QPushButton(QStringLiteral("< &Back"), this);
    SetControlId(back_, kIdBack);
    back_->setAutoDefault(false);
    next_ = new QPushButton(QStringLiteral("&Next >"), this);
    SetControlId(next_, kIdNext);
    next_->setAutoDefault(false);
    back_->setEnabled(false);
    next_->setEnabled(false);
    connect(back_, &QPushButton::clicked, this, [this] { session_.BackPage(); });
    connect(next_, &QPushButton::clicked, this, [this] { session_.NextPage(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("MSW :"), this));
    bottom->addWidget(number_);
    bottom->addStretch();
    bottom->addWidget(back_);
    bottom->addWidget(next_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(statusLine_);
    layout->addLayout(bottom);
    Render();
}

void MemorySwitchPage::Render() {
    const SwitchPageModel& m = session_.switchPage();
    for (size_t k = 0; k < 8; ++k) {
        labels_[k]->setText(Q(m.labels[k]));
        const QStringList choices = Q(m.choices[k]);
        QComboBox* combo = pins_[k];
        const QSignalBlocker quiet(combo);
        QStringList current;
        for (int i = 0; i < combo->count(); ++i)
            current << combo->itemText(i);
        if (current != choices) {
            combo->clear();
            combo->addItems(choices);
        }
        SelectQuietly(combo, m.selections[k]);
        combo->setEnabled(m.enabled[k]);
    }
    statusLine_->setText(Q(m.statusLine));
    number_->setText(Q(m.numberText));
    back_->setEnabled(m.backEnabled);
    next_->setEnabled(m.nextEnabled);
}

PrinterSettingPage::PrinterSettingPage(StatusSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    using namespace setting_page_ids;
    auto* identity = new QGroupBox(this);
    auto* rows = new QFormLayout(identity);
    auto text = [&](int id, const QString& caption) {
        auto* label = new QLabel(identity);
        SetControlId(label, id);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Whatever the printer answers, the page keeps its size.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        rows->addRow(caption, label);
        return label;
    };
    model_ = text(kIdModelText, QStringLiteral("Printer Model :"));
    firmware_ = text(kIdFirmwareText, QStringLiteral("Firmware Version :"));
    language_ = text(kIdLanguageText, QStringLiteral("Language :"));

    auto* grid = new QGridLayout;
    for (size_t i = 0; i < AllSelectors.size(); ++i) {
        const Selector s = AllSelectors[i];
        auto* box = new QGroupBox(Q(SelectorCaption(s)), this);
        auto* inner = new QVBoxLayout(box);
        auto* combo = new QComboBox(box);
        SetControlId(combo, kIdSelectors[i]);
        combo->addItems(Q(SelectorEntries(s)));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo->setEnabled(false);
        combo->setCurrentIndex(0);
        inner->addWidget(combo);
        selectors_[i] = combo;
        grid->addWidget(box, static_cast<int>(i / 2), static_cast<int>(i % 2));
        connect(combo, &QComboBox::activated, this,
                [this, s](int index) { session_.ChangeSetting(s, index); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(identity);
    layout->addLayout(grid);
    layout->addStretch();
}

// The constructor does not call this, so until the first call the texts are empty and the lists
// are disabled at their first entry.
void PrinterSettingPage::Render() {
    const PrinterSettings& s = session_.settings();
    model_->setText(Q(s.modelText));
    firmware_->setText(Q(s.firmwareText));
    language_->setText(Q(s.languageText));
    for (size_t i = 0; i < AllSelectors.size(); ++i) {
        // Selecting quietly keeps a value that came from the session from being taken for a choice
        // of the user.
        SelectQuietly(selectors_[i], s.Selection(AllSelectors[i]));
        selectors_[i]->setEnabled(s.selectorsEnabled);
    }
}

} // namespace tarnwell::gui
