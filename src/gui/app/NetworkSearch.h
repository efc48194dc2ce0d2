#pragma once

#include "common/Dialog.h"
#include "session/NetworkSearch.h"

#include <functional>
#include <memory>

#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;

namespace tarnwell::gui {

// What a network search shows while it runs: a progress bar and Cancel. The search runs on the
// window's own thread and hands control back here between its rounds, so the windows keep painting;
// the box is modal, so only Cancel takes input meanwhile.
class SearchProgress final : public Dialog, public DiscoveryWatcher {
    Q_OBJECT
  public:
    explicit SearchProgress(const QString& heading, QWidget* parent = nullptr);

    bool Progress(uint64_t done, uint64_t total, size_t found) override;
    bool cancelled() const { return cancelled_; }

    // Cancel, Escape and the close box stop the search; the box stays until it has stopped.
    void reject() override;

  private:
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool cancelled_ = false;
};

// The printers that answered, to choose one from.
class PrinterChooser final : public Dialog {
    Q_OBJECT
  public:
    PrinterChooser(const std::vector<std::string>& lines, QWidget* parent = nullptr);
    // The row chosen, or -1.
    int chosen() const;

  private:
    QListWidget* list_ = nullptr;
};

// The search's boxes, owned by a window; `launched` is told of each box before it runs.
class SearchBoxes final : public SearchView {
  public:
    SearchBoxes(QWidget* owner, std::function<void(QDialog*)> launched);
    ~SearchBoxes() override;
    DiscoveryWatcher& OpenProgress(const std::string& heading) override;
    void CloseProgress() override;
    std::optional<size_t> ChoosePrinter(const std::vector<std::string>& lines) override;

  private:
    QWidget* owner_;
    std::function<void(QDialog*)> launched_;
    std::unique_ptr<SearchProgress> progress_;
};

} // namespace tarnwell::gui
