// The network search's boxes: its progress while it runs, and the printers found to choose from.
#pragma once

#include "session/NetworkSearch.h"

#include <windows.h>

namespace tarnwell::win {

// The boxes of a search started from a window. The progress box is modeless over a disabled
// owner: the search runs on the window's thread and hands control back here between its rounds,
// so the windows keep painting and only Cancel takes input meanwhile.
class SearchBoxes final : public SearchView, private DiscoveryWatcher {
  public:
    explicit SearchBoxes(HWND owner) : owner_(owner) {}
    ~SearchBoxes() override;
    SearchBoxes(const SearchBoxes&) = delete;
    SearchBoxes& operator=(const SearchBoxes&) = delete;

    DiscoveryWatcher& OpenProgress(const std::string& heading) override;
    void CloseProgress() override;
    std::optional<size_t> ChoosePrinter(const std::vector<std::string>& lines) override;

  private:
    bool Progress(uint64_t done, uint64_t total, size_t found) override;
    // Cancel, Escape and the close box: no address more is tried; the box stays until the search
    // has stopped.
    void Stop();
    static INT_PTR CALLBACK ProgressProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam);

    HWND owner_;
    HWND box_ = nullptr;
    bool cancelled_ = false;
};

} // namespace tarnwell::win
