#pragma once

#include "settings/MemorySwitchTable.h"
#include "status/StatusSession.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnwell::cli {

// Messages go to standard error as "Caption: text", with any detail on the next line; progress
// is drawn there too when it is a terminal.
class CliView final : public StatusView {
  public:
    void ShowMessage(const Message& m) override;
    void ProgressSet(int position) override { Draw(position); }
    void ProgressStepped(int position) override { Draw(position); }

    bool showProgress = false;

  private:
    void Draw(int position);
};

std::string JsonString(std::string_view text);

// "on", "off", "no change" for the pin values of the table.
std::string PinWord(int32_t value);

// The switches of the given table slots, one line each: "Memory switch 5: 1=on 2=off ...".
void PrintSwitches(const MemorySwitchTable& table, std::initializer_list<int> slots);

// What Get Status read, as text or as one JSON object.
void PrintText(const StatusSession& session);
void PrintJson(const StatusSession& session);

// The text of list entry `index` of a selector, or "" outside the list.
std::string EntryText(Selector selector, int index);

} // namespace tarnwell::cli
