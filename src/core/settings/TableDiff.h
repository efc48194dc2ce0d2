#pragma once

#include "settings/MemorySwitchTable.h"
#include "settings/PrinterSettings.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwell {

// One way in which two descriptions of a printer's settings differ, by name.
struct SettingDifference {
    // "Print Speed (printSpeed)" for a setting; "Memory switch 5, [PIN 1] Auto Cutter Function" for
    // a pin of no setting.
    std::string name;
    std::string left, right; // "220 mm/s", "on (Full Cutting)", or the pins where no entry fits
    std::optional<Selector> selector;
    int switchNumber = 0, pin = 0; // for a pin of no setting
};

// Compares two tables where both say something (PinOn or PinOff) about a pin. A setting whose
// pins differ is one difference, named by the setting; a pin of no setting is one by itself.
// Settings first, in their usual order, then pins in switch order.
std::vector<SettingDifference> CompareTables(const MemorySwitchTable& left, const MemorySwitchTable& right);

// How many pins both tables say something about.
int PinsInCommon(const MemorySwitchTable& left, const MemorySwitchTable& right);

// A setting as a table holds it: its entry's text, or its pins ("1.1=on 1.2=off 1.3=?") where no
// entry fits.
std::string SettingText(Selector selector, const MemorySwitchTable& table);

// "on (Full Cutting)", "off (Partial Cutting)", "on", "not named".
std::string PinText(int switchNumber, int pin, int32_t value);

// "Memory switch 5, [PIN 1] Auto Cutter Function", "Memory switch 12, pin 3".
std::string PinName(int switchNumber, int pin);

} // namespace tarnwell
