// The simulated printer's framer against print data: the input fills the data of well-formed
// commands (images, barcodes, graphics, codes, text), which it then feeds in pieces. Whatever the
// data spells, nothing may come back and nothing may change.

#include "PrinterModel.h"
#include "SimJobs.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte picks the sizes of the pieces; the rest is the job's recipe and data.
    const unsigned pieces = data[0];
    qtxsim::testing::ByteSource source(data + 1, size - 1);
    const std::vector<uint8_t> job = qtxsim::testing::MakeJob(source, 1 << 20);

    qtxsim::PrinterModel model;
    const auto switches = model.switches();
    for (size_t at = 0, i = 0; at < job.size(); ++i) {
        const size_t n = std::min<size_t>(1 + (pieces * (i + 1)) % 97, job.size() - at);
        model.Feed(job.data() + at, n);
        at += n;
    }
    if (model.PendingOutput() != 0 || model.unknownCommands() != 0 || model.switches() != switches ||
        model.inUserMode() || model.restarts() != 0 || model.asbMask() != 0)
        std::abort();
    for (const std::string& e : model.events())
        if (e.rfind("request", 0) == 0 || e.rfind("write-switch", 0) == 0 || e.rfind("asb", 0) == 0)
            std::abort();
    return 0;
}
