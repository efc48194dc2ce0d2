#pragma once

#include "status/StatusSession.h"
#include "util/Pauser.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tarnwell::testing {

// Records every wait instead of sleeping; `onPause` runs inside each wait.
class RecordingPauser final : public Pauser {
  public:
    void Pause(std::chrono::milliseconds d) override {
        waits.push_back(static_cast<int>(d.count()));
        if (onPause) onPause(d);
    }
    int Total() const;
    std::vector<int> waits;
    std::function<void(std::chrono::milliseconds)> onPause;
};

// Records what a conversation shows: messages and the progress, buttons and pages it changes.
class RecordingView : public StatusView {
  public:
    void ShowMessage(const Message& m) override {
        messages.push_back(m);
        events.push_back("message " + m.text);
        if (onMessage) onMessage();
    }
    void ProgressSet(int p) override { events.push_back("pos " + std::to_string(p)); }
    void ProgressStepSet(int s) override { events.push_back("stepsize " + std::to_string(s)); }
    void ProgressStepped(int p) override { events.push_back("step " + std::to_string(p)); }
    void CloseWaitBox() override { events.push_back("wait box closed"); }
    void CloseWindow() override { events.push_back("window closed"); }
    void TakeKeyboard() override { events.push_back("keyboard taken"); }

    // Only the progress events, in order.
    std::vector<std::string> Progress() const;
    int CountSteps() const;
    std::vector<std::string> MessageTexts() const;

    std::vector<Message> messages;
    std::vector<std::string> events;
    // Runs as each message is shown, while the window is as it was then.
    std::function<void()> onMessage;
};

} // namespace tarnwell::testing
