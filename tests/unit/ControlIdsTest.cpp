// The control ids the core names for the status window's buttons are the ids both window sets
// give those buttons: the Win32 resource script's and the Qt window's.
#include "status/StatusSession.h"

#include "gui/status/StatusWindowIds.h"
#include "win/resource.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnwell {
namespace {

namespace ids = gui::status_ids;

struct ButtonIds {
    StatusButton button;
    int resource; // src/win/resource.h
    int qt;       // src/gui/status/StatusWindowIds.h
};

constexpr ButtonIds kButtons[] = {
    {StatusButton::GetStatus, IDC_GETSTATUS, ids::kIdGetStatus},
    {StatusButton::SetStatus, IDC_SETSTATUS, ids::kIdSetStatus},
    {StatusButton::SaveStatus, IDC_SAVESTATUS, ids::kIdSaveStatus},
    {StatusButton::LoadStatus, IDC_LOADSTATUS, ids::kIdLoadStatus},
    {StatusButton::InitializeStatus, IDC_INITSTATUS, ids::kIdInitializeStatus},
    {StatusButton::Exit, IDC_STATUSEXIT, ids::kIdExit},
    {StatusButton::PrintFullCodepage, IDC_PRINTCODEPAGE, ids::kIdPrintFullCodepage},
    {StatusButton::PrintStatus, IDC_PRINTSTATUS, ids::kIdPrintStatus},
};

constexpr bool AllAgree() {
    for (const ButtonIds& b : kButtons)
        if (static_cast<int>(b.button) != b.resource || b.resource != b.qt) return false;
    return true;
}
static_assert(AllAgree(), "a status button's id differs between the core and a window set");

TEST(ControlIds, EveryStatusButtonHasTheCoresIdInBothWindowSets) {
    for (const ButtonIds& b : kButtons) {
        EXPECT_EQ(static_cast<int>(b.button), b.resource) << b.resource;
        EXPECT_EQ(static_cast<int>(b.button), b.qt) << b.qt;
    }
    // Every button the core names is in the table once: a new one needs its ids here too.
    for (StatusButton button : AllStatusButtons)
        EXPECT_EQ(std::count_if(std::begin(kButtons), std::end(kButtons),
                                [&](const ButtonIds& b) { return b.button == button; }),
                  1)
            << static_cast<int>(button);
    EXPECT_EQ(std::size(kButtons), AllStatusButtons.size());
    // The buttons are told apart by their ids, and Download Font is none of them.
    for (const ButtonIds& b : kButtons) {
        EXPECT_EQ(std::count_if(std::begin(kButtons), std::end(kButtons),
                                [&](const ButtonIds& o) { return o.resource == b.resource; }),
                  1);
        EXPECT_NE(b.resource, IDC_DOWNLOADFONT);
        EXPECT_NE(b.qt, ids::kIdDownloadFont);
    }
    EXPECT_EQ(IDC_DOWNLOADFONT, ids::kIdDownloadFont);
    EXPECT_EQ(IDC_SETTINGSTAB, ids::kIdSettingsTab);
}

} // namespace
} // namespace tarnwell
