#include "Pages.h"

#include "common/Controls.h"
#include "common/GuiSupport.h"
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

constexpr std::array<int, 8> kPinListIds{1017, 1026, 1027, 1028, 1029, 1030, 1031, 1032};

// Selector order of the session; the page's list ids.
constexpr std::array<int, 6> kSelectorIds{11, 1018, 1019, 1020, 1022, 1021};

} // namespace

MemorySwitchPage::MemorySwitchPage(StatusSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    auto* group = new QGroupBox(QStringLiteral("Tarnwell Status Display"), this);
    auto* grid = new QGridLayout(group);
    for (int k = 0; k < 8; ++k) {
        labels_[k] = new QLabel(group);
        SetControlId(labels_[k], 1063 + k);
        pins_[k] = new QComboBox(group);
        SetControlId(pins_[k], kPinListIds[k]);
        pins_[k]->setEnabled(false);
        pins_[k]->setMinimumContentsLength(16);
        labels_[k]->setBuddy(pins_[k]);
        grid->addWidget(labels_[k], k, 0);
        grid->addWidget(pins_[k], k, 1);
        connect(pins_[k], &QComboBox::activated, this, [this, k](int index) { session_.StorePinChoice(k + 1, index); });
    }
    grid->setColumnStretch(0, 1);
    statusLine_ = new QLabel(this);
    SetControlId(statusLine_, 1001);
    number_ = new QLabel(this);
    SetControlId(number_, 1000);
    number_->setAlignment(Qt::AlignCenter);
    number_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    number_->setMinimumWidth(number_->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 8);
    back_ = new QPushButton(QStringLiteral("< &Back"), this);
    SetControlId(back_, 1009);
    next_ = new QPushButton(QStringLiteral("&Next >"), this);
    SetControlId(next_, 1010);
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
        for (int i = 0; i < combo->count(); ++i) current << combo->itemText(i);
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
    auto* identity = new QGroupBox(this);
    auto* rows = new QFormLayout(identity);
    auto text = [&](int id, const QString& caption) {
        auto* label = new QLabel(identity);
        SetControlId(label, id);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addRow(caption, label);
        return label;
    };
    model_ = text(1061, QStringLiteral("Printer Model :"));
    firmware_ = text(1059, QStringLiteral("Firmware Version :"));
    language_ = text(1060, QStringLiteral("Language :"));

    auto* grid = new QGridLayout;
    for (size_t i = 0; i < AllSelectors.size(); ++i) {
        const Selector s = AllSelectors[i];
        auto* box = new QGroupBox(Q(SelectorCaption(s)), this);
        auto* inner = new QVBoxLayout(box);
        auto* combo = new QComboBox(box);
        SetControlId(combo, kSelectorIds[i]);
        combo->addItems(Q(SelectorEntries(s)));
        combo->setEnabled(false);
        combo->setCurrentIndex(0);
        inner->addWidget(combo);
        selectors_[i] = combo;
        grid->addWidget(box, static_cast<int>(i / 2), static_cast<int>(i % 2));
        connect(combo, &QComboBox::activated, this, [this, s](int index) { session_.ChangeSetting(s, index); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(identity);
    layout->addLayout(grid);
    layout->addStretch();
}

void PrinterSettingPage::Render() {
    const PrinterSettings& s = session_.settings();
    model_->setText(Q(s.modelText));
    firmware_->setText(Q(s.firmwareText));
    language_->setText(Q(s.languageText));
    for (size_t i = 0; i < AllSelectors.size(); ++i) {
        SelectQuietly(selectors_[i], s.Selection(AllSelectors[i]));
        selectors_[i]->setEnabled(s.selectorsEnabled);
    }
}

} // namespace tarnwell::gui
