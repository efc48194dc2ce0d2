/*
 * Turns messages, progress and the settings read from a printer into terminal text or JSON.
 * Messages and the progress bar go to standard error, which leaves standard output to the
 * settings, so a program can read the JSON from there undisturbed. PrintText passes the printer's
 * own strings through VisibleText, while PrintJson passes them through JsonString. Both take list
 * texts from EntryText.
 */
#include "Output.h"

#include "Terminal.h"
#include "util/VisibleText.h"

#include <cstdio>

namespace tarnwell::cli {

// Line ends become a bare '\n' before VisibleLines sees them. Only spaces before "\r\n" are
// dropped: "a  \r\nb" loses both spaces and the '\r', and the next pass copies the '\n', giving
// "a\nb". A '\r' without '\n' after it is copied like any other character.
std::string ForStandardStream(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            while (!lines.empty() && lines.back() == ' ')
                lines.pop_back(); // "connected \r\n": the line ends at its last word
            continue;
        }
        lines += text[i];
    }
    return VisibleLines(lines);
}

void CliView::ShowMessage(const Message& m) {
    // The text is the program's own (with its line ends as they are); what came from outside is
    // escaped where the message was made.
    std::fprintf(stderr, "%s: %s\n", m.caption.c_str(), ForStandardStream(m.text).c_str());
    // Each line of the detail is set in under the message.
    const std::string detail = VisibleLines(m.detail);
    // For "a\nb" the pieces start at 0 and 2, and start = 4 ends the loop. An empty detail prints
    // nothing, and a final '\n' adds no blank line.
    for (size_t start = 0; start < detail.size();) {
        size_t end = detail.find('\n', start);
        if (end == std::string::npos) end = detail.size();
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(end - start), detail.data() + start);
        start = end + 1;
    }
}

void CliView::Draw(int position) {
    if (!showProgress) return;
    // The position is a percentage, scaled to 40 cells and rounded down: 50 fills 20, and 99 fills
    // 39, so the bar is full only at 100.
    const int filled = position * 40 / 100;
    std::fprintf(stderr, "\r[%-40s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(), position);
    // Between the ends, '\r' lets each bar overwrite the last; 0 and 100 finish their line.
    if (position == 0 || position == 100) std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    // The unsigned type matters: as negative chars, bytes from 0x80 up would pass the < 0x20 test
    // and be escaped instead of copied.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string EntryText(Selector s, int index) {
    const auto& entries = SelectorEntries(s);
    return index >= 0 && static_cast<size_t>(index) < entries.size() ? entries[static_cast<size_t>(index)]
                                                                     : "";
}

std::string PinWord(int32_t v) {
    return v == PinOn ? "on" : v == PinOff ? "off" : v == PinNoChange ? "no change" : "?";
}

void PrintSwitches(const MemorySwitchTable& table, std::initializer_list<int> slots) {
    for (int slot : slots) {
        // Slots count from 1 but MemorySwitchNumbers from 0. Within a slot, the switches sit at
        // indexes 1 to 8.
        std::printf("Memory switch %d:", MemorySwitchNumbers[static_cast<size_t>(slot - 1)]);
        for (int k = 1; k <= 8; ++k)
            std::printf(" %d=%s", k, PinWord(table.Slot(slot)[static_cast<size_t>(k)]).c_str());
        std::printf("\n");
    }
}

void PrintText(const StatusSession& session) {
    const PrinterSettings& s = session.settings();
    std::printf("Printer Model : %s\nFirmware Version : %s\nLanguage : %s\n",
                VisibleText(s.modelText).c_str(), VisibleText(s.firmwareText).c_str(),
                VisibleText(s.languageText).c_str());
    PrintSwitches(session.table(), {1, 2, 3, 4, 5, 6, 7, 8});
    for (Selector sel : AllSelectors)
        std::printf("%s: %s\n", std::string(SelectorCaption(sel)).c_str(),
                    EntryText(sel, s.Selection(sel)).c_str());
}

void PrintJson(const StatusSession& session) {
    const PrinterSettings& s = session.settings();
    std::string out = "{\"identity\": {\"firmware\": " + JsonString(s.firmwareText) +
                      ", \"model\": " + JsonString(s.modelText) +
                      ", \"language\": " + JsonString(s.languageText) + "}, \"switches\": {";
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        out += (slot > 1 ? ", \"" : "\"") +
               std::to_string(MemorySwitchNumbers[static_cast<size_t>(slot - 1)]) + "\": [";
        // Pins are written as their raw numbers, not as the words of PinWord.
        for (int k = 1; k <= 8; ++k)
            out += (k > 1 ? ", " : "") + std::to_string(session.table().Slot(slot)[static_cast<size_t>(k)]);
        out += "]";
    }
    out += "}, \"settings\": {";
    bool first = true;
    for (Selector sel : AllSelectors) {
        // An index outside the list is still written as it is, with "" for its text.
        const int index = s.Selection(sel);
        out += (first ? "\"" : ", \"") + std::string(SelectorKey(sel)) +
               "\": {\"index\": " + std::to_string(index) +
               ", \"text\": " + JsonString(EntryText(sel, index)) + "}";
        first = false;
    }
    out += "}}\n";
    std::fputs(out.c_str(), stdout);
}

} // namespace tarnwell::cli
