// A status file of any content, loaded and shown on both pages.

#include "settings/PrinterSettings.h"
#include "settings/StatusFile.h"
#include "settings/SwitchPage.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    MemorySwitchTable table;
    int32_t flag = 0;
    LoadStatusImage(data, size, table, flag);
    // An image the strict check accepts is one this program writes back byte for byte.
    if (StatusImageProblem(data, size).empty()) {
        const StatusImage again = MakeStatusImage(table, flag);
        if (size != again.size() || !std::equal(again.begin(), again.end(), data)) std::abort();
    }
    PrinterSettings page;
    page.hasData = true;
    page.Refresh(true, table);
    SwitchPageModel switches;
    switches.hasData = true;
    for (int p = 1; p <= 7; ++p)
        switches.Show(p, true, table);
    const StatusImage image = MakeStatusImage(table, flag);
    MemorySwitchTable again;
    int32_t flagAgain = 0;
    LoadStatusImage(image.data(), image.size(), again, flagAgain);
    for (int slot : {1, 2, 7, 8})
        if (again.Slot(slot) != table.Slot(slot)) std::abort();
    if (flagAgain != flag) std::abort();
    for (Selector s : AllSelectors)
        WriteSelection(s, table, page.Selection(s));
    return 0;
}
