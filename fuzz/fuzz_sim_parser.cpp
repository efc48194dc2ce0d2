// The simulated printer's own parser, fed any byte stream in pieces.

#include "PrinterModel.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qtxsim::PrinterModel model;
    size_t pos = 0;
    while (pos < size) {
        const size_t piece = 1 + data[pos] % 17;
        const size_t n = std::min(piece, size - pos);
        model.Feed(data + pos, n);
        pos += n;
        uint8_t out[64];
        while (model.TakeOutput(out, sizeof out) > 0) {
        }
    }
    if (model.bytesReceived() != size) std::abort();
    return 0;
}
