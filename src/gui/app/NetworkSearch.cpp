/*
 * Shows how a printer search is getting on and lets the user pick from the printers that answered.
 * SearchBoxes opens the progress box without blocking, and the search then calls Progress()
 * between its rounds; each call lets waiting events run and returns whether to go on. Cancelling
 * only sets a flag that Progress() hands back, so the box stays up until CloseProgress().
 * ChoosePrinter() instead blocks in a modal box and gives an index into the lines it was passed.
 */
#include "NetworkSearch.h"

#include "ConnectionWindowIds.h"
#include "common/Controls.h"
#include "common/GuiSupport.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnwell::gui {

SearchProgress::SearchProgress(const QString& heading, QWidget* parent) : Dialog(parent) {
    using namespace search_ids;
    setWindowTitle(QStringLiteral("Search"));
    setWindowModality(Qt::ApplicationModal);
    auto* headingLabel = new QLabel(heading, this);
    // Sized for the longest text it will show, so the box never changes size.
    text_ = new QLabel(Q(WidestSearchProgressText()), this);
    text_->setMinimumWidth(text_->sizeHint().width());
    text_->setText(QString::fromLatin1(kSearchStartingText));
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
    layout->addWidget(headingLabel);
    layout->addWidget(bar_);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    FixSize();
}

bool SearchProgress::Progress(uint64_t done, uint64_t total, size_t found) {
    // After a cancel the stopping text has to stay, so later counts no longer overwrite it.
    if (!cancelled_) {
        bar_->setValue(SearchPercent(done, total));
        text_->setText(Q(SearchProgressText(done, total, found)));
    }
    // A click on Cancel is delivered inside this call and runs reject(), so the flag is read
    // afterwards and this same round already returns false.
    QCoreApplication::processEvents();
    return !cancelled_;
}

void SearchProgress::reject() {
    if (cancelled_) return;
    cancelled_ = true;
    cancel_->setEnabled(false);
    text_->setText(QString::fromLatin1(kSearchStoppingText));
}

PrinterChooser::PrinterChooser(const std::vector<std::string>& lines, QWidget* parent) : Dialog(parent) {
    using namespace search_ids;
    setWindowTitle(QStringLiteral("Printers Found"));
    auto* heading = new QLabel(QStringLiteral("These printers answered. Choose one:"), this);
    list_ = new QListWidget(this);
    SetControlId(list_, kIdFoundList);
    int widest = 0;
    for (const std::string& text : lines) {
        const QString line = Q(text);
        list_->addItem(line);
        widest = std::max(widest, list_->fontMetrics().horizontalAdvance(line));
    }
    list_->setCurrentRow(0);
    // Every line in full; a few rows, then the list scrolls.
    const int rows = std::clamp(static_cast<int>(lines.size()), 3, 8);
    // Two printers still get the height of 3 rows, and twelve get 8 rows with scrolling.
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

// The items were added in the order of `lines` and are not sorted, so the row is also the index
// into that vector.
int PrinterChooser::chosen() const {
    return list_->currentRow();
}

SearchBoxes::SearchBoxes(QWidget* owner, std::function<void(QDialog*)> launched)
    : owner_(owner), launched_(std::move(launched)) {}

SearchBoxes::~SearchBoxes() = default;

DiscoveryWatcher& SearchBoxes::OpenProgress(const std::string& heading) {
    progress_ = std::make_unique<SearchProgress>(Q(heading), owner_);
    progress_->show();
    if (launched_) launched_(progress_.get());
    return *progress_;
}

void SearchBoxes::CloseProgress() {
    // done() is used because reject() is overridden to set the flag only and would leave the box
    // open. The reset then destroys the box, so the reference from OpenProgress() must not be used
    // after this.
    if (progress_) progress_->done(QDialog::Accepted);
    progress_.reset();
}

std::optional<size_t> SearchBoxes::ChoosePrinter(const std::vector<std::string>& lines) {
    PrinterChooser chooser(lines, owner_);
    // exec() returns only once the box has closed, so the callback has to come first.
    if (launched_) launched_(&chooser);
    // The row is checked as well as the result, since -1 cast to size_t would become a huge index.
    if (chooser.exec() != QDialog::Accepted || chooser.chosen() < 0) return std::nullopt;
    return static_cast<size_t>(chooser.chosen());
}

} // namespace tarnwell::gui
