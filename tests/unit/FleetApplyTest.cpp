// Where a printer of a fleet run stands when the program is told to end.

#include "fleet/FleetApply.h"

#include <gtest/gtest.h>

namespace {

using tarnwell::FleetPrinter;
using tarnwell::FleetResult;
using tarnwell::FleetStage;

TEST(FleetState, EachPrinterIsChangedUnchangedFailedOrNotReached) {
    struct Case {
        FleetStage stage;
        FleetResult result;
        const char* says;
    };
    const Case cases[] = {
        {FleetStage::Waiting, FleetResult::Pending, "not reached"},
        {FleetStage::Connecting, FleetResult::Pending, "unchanged"},
        {FleetStage::Reading, FleetResult::Pending, "unchanged"},
        // Reading with no result: also a printer refused its setting mode because the program was ending.
        // Writing with no result: the program was made to end (told twice) while the printer was set.
        {FleetStage::Writing, FleetResult::Pending,
         "being set when the program ended: it may hold part of the change, or still be in its setting mode, "
         "where it prints nothing (switch it off and on to end it)"},
        {FleetStage::Writing, FleetResult::Changed, "changed"},
        {FleetStage::Done, FleetResult::Changed, "changed"},
        {FleetStage::Done, FleetResult::Unchanged, "unchanged"},
        {FleetStage::Done, FleetResult::WouldChange, "unchanged"},
        {FleetStage::Done, FleetResult::Failed, "failed: the printer did not answer"},
    };
    for (const Case& c : cases) {
        FleetPrinter p;
        p.failure = "the printer did not answer";
        p.stage = c.stage;
        p.result = c.result;
        EXPECT_EQ(InterruptedStateText(p), c.says)
            << static_cast<int>(c.stage) << " " << static_cast<int>(c.result);
    }
}

} // namespace
