#include "NetworkSearch.h"

#include "ConnectionWindowIds.h"
#include "common/Controls.h"
#include "common/GuiSupport.h"
#include "util/VisibleText.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnwell::gui {

SearchProgress::SearchProgress(const QString& range, QWidget* parent) : Dialog(parent) {
    using namespace search_ids;
    setWindowTitle(QStringLiteral("Search"));
    setWindowModality(Qt::ApplicationModal);
    auto* heading = new QLabel(QStringLiteral("Searching %1 for printers...").arg(range), this);
    // Sized for the longest text it will show, so the box never changes size.
    text_ = new QLabel(QStringLiteral("Tried 65534 of 65534 addresses; 65534 printers found"), this);
    text_->setMinimumWidth(text_->sizeHint().width());
    text_->setText(QStringLiteral("Trying the addresses..."));
    bar_ = new QProgressBar(this);
    SetControlId(bar_, kIdProgress);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    cancel_ = AddButton(QStringLiteral("Cancel"), kIdCancel);
    setDefaultButton(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &SearchProgress::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(bar_);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    FixSize();
}

bool SearchProgress::Progress(uint64_t done, uint64_t total, size_t found) {
    if (!cancelled_) {
        bar_->setValue(total == 0 ? 100 : static_cast<int>(done * 100 / total));
        text_->setText(QStringLiteral("Tried %1 of %2 addresses; %3 printer%4 found")
                           .arg(done)
                           .arg(total)
                           .arg(found)
                           .arg(found == 1 ? QString() : QStringLiteral("s")));
    }
    QCoreApplication::processEvents();
    return !cancelled_;
}

void SearchProgress::reject() {
    if (cancelled_) return;
    cancelled_ = true;
    cancel_->setEnabled(false);
    text_->setText(QStringLiteral("Stopping..."));
}

PrinterChooser::PrinterChooser(const std::vector<FoundPrinter>& printers, QWidget* parent) : Dialog(parent) {
    using namespace search_ids;
    setWindowTitle(QStringLiteral("Printers Found"));
    auto* heading = new QLabel(QStringLiteral("These printers answered. Choose one:"), this);
    list_ = new QListWidget(this);
    SetControlId(list_, kIdFoundList);
    int widest = 0;
    for (const FoundPrinter& p : printers) {
        const QString line = QStringLiteral("%1:%2   %3   %4")
                                 .arg(Q(AddressText(p.address)))
                                 .arg(p.tcpPort)
                                 .arg(Q(VisibleText(p.model)), Q(VisibleText(p.firmware)));
        list_->addItem(line);
        widest = std::max(widest, list_->fontMetrics().horizontalAdvance(line));
    }
    list_->setCurrentRow(0);
    // Every line in full; a few rows, then the list scrolls.
    const int rows = std::clamp(static_cast<int>(printers.size()), 3, 8);
    list_->setFixedSize(widest + 40, rows * list_->sizeHintForRow(0) + 2 * list_->frameWidth() + 4);
    QPushButton* ok = AddButton(QStringLiteral("OK"), kIdOk);
    QPushButton* cancel = AddButton(QStringLiteral("Cancel"), kIdCancel);
    setDefaultButton(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    FixSize();
}

int PrinterChooser::chosen() const {
    return list_->currentRow();
}

} // namespace tarnwell::gui
