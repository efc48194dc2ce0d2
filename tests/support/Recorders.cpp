/*
 * Answers a test's questions from what the recorders stored, leaving the stored waits, events and
 * messages unchanged.
 */
#include "Recorders.h"

#include <numeric>

namespace tarnwell::testing {

int RecordingPauser::Total() const {
    return std::accumulate(waits.begin(), waits.end(), 0);
}

std::vector<std::string> RecordingView::Progress() const {
    std::vector<std::string> out;
    // "step" without a space takes in both "step 5" and "stepsize 5"; CountSteps adds the space to
    // leave the latter out.
    for (const auto& e : events)
        if (e.rfind("pos ", 0) == 0 || e.rfind("step", 0) == 0) out.push_back(e);
    return out;
}

int RecordingView::CountSteps() const {
    int n = 0;
    for (const auto& e : events)
        n += e.rfind("step ", 0) == 0;
    return n;
}

std::vector<std::string> RecordingView::MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : messages)
        out.push_back(m.text);
    return out;
}

} // namespace tarnwell::testing
