// The spooler takeover against stand-ins for the print spooler: which printers are held, that each
// is recorded before it is held, the order and exactness of giving back, and that one printer's
// failure does not stop the others.

#include "WinTestSupport.h"

#include "system/PortTakeover.h"
#include "system/SpoolerPrinters_win32.h"
#include "util/ExitCleanup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tarnwell {
namespace {

using testing::FileText;
using testing::FreshFolder;
using testing::SwapCalls;

struct FakePrinter {
    std::string port;
    DWORD attributes = 0;
    bool opens = true, reads = true, writes = true;
};

struct FakeSpooler {
    std::map<std::string, FakePrinter> printers; // in the spooler's order: by name
    std::vector<std::string> log;
    std::string recordPath; // the takeover's record, looked at as each printer is held
    std::vector<std::string> recordAtHold;
    int open = 0;
};
FakeSpooler* spooler = nullptr;

// Lays out level-2 records with their texts behind them, as the spooler does.
DWORD Layout(const std::vector<std::pair<std::string, FakePrinter>>& list, LPBYTE buffer, DWORD size) {
    DWORD needed = static_cast<DWORD>(list.size() * sizeof(PRINTER_INFO_2A));
    for (const auto& [name, p] : list)
        needed += static_cast<DWORD>(name.size() + p.port.size() + 2);
    if (!buffer || size < needed) return needed;
    auto* records = reinterpret_cast<PRINTER_INFO_2A*>(buffer);
    char* text = reinterpret_cast<char*>(buffer + list.size() * sizeof(PRINTER_INFO_2A));
    for (size_t i = 0; i < list.size(); ++i) {
        records[i] = {};
        auto put = [&](const std::string& s) {
            std::memcpy(text, s.c_str(), s.size() + 1);
            char* at = text;
            text += s.size() + 1;
            return at;
        };
        records[i].pPrinterName = put(list[i].first);
        records[i].pPortName = put(list[i].second.port);
        records[i].Attributes = list[i].second.attributes;
        records[i].pSecurityDescriptor =
            reinterpret_cast<PSECURITY_DESCRIPTOR>(0x5d); // must not be written back
    }
    return needed;
}

BOOL WINAPI Enum(DWORD flags, LPSTR server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                 LPDWORD count) {
    EXPECT_EQ(flags, static_cast<DWORD>(PRINTER_ENUM_LOCAL));
    EXPECT_EQ(server, nullptr);
    EXPECT_EQ(level, 2u);
    std::vector<std::pair<std::string, FakePrinter>> list(spooler->printers.begin(), spooler->printers.end());
    *needed = Layout(list, buffer, size);
    if (!buffer || size < *needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *count = static_cast<DWORD>(list.size());
    return TRUE;
}
BOOL WINAPI OpenP(LPSTR name, LPHANDLE h, LPPRINTER_DEFAULTSA defaults) {
    EXPECT_EQ(defaults->DesiredAccess, static_cast<DWORD>(PRINTER_ALL_ACCESS));
    EXPECT_EQ(defaults->pDatatype, nullptr);
    EXPECT_EQ(defaults->pDevMode, nullptr);
    const auto it = spooler->printers.find(name);
    spooler->log.push_back(std::string("open ") + name);
    if (it == spooler->printers.end() || !it->second.opens) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    ++spooler->open;
    *h = reinterpret_cast<HANDLE>(&*it);
    return TRUE;
}
auto& Entry(HANDLE h) {
    return *reinterpret_cast<std::pair<const std::string, FakePrinter>*>(h);
}
BOOL WINAPI GetP(HANDLE h, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    EXPECT_EQ(level, 2u);
    auto& [name, p] = Entry(h);
    if (!p.reads) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *needed = Layout({{name, p}}, buffer, size);
    if (!buffer || size < *needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}
BOOL WINAPI SetP(HANDLE h, DWORD level, LPBYTE buffer, DWORD command) {
    EXPECT_EQ(level, 2u);
    EXPECT_EQ(command, 0u);
    auto& [name, p] = Entry(h);
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer);
    EXPECT_EQ(info->pSecurityDescriptor, nullptr);
    EXPECT_STREQ(info->pPortName, p.port.c_str()); // the port itself is never changed
    spooler->log.push_back("set " + name + " " +
                           ((info->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) ? "offline" : "online"));
    if (!spooler->recordPath.empty()) spooler->recordAtHold.push_back(FileText(spooler->recordPath));
    if (!p.writes) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    p.attributes = info->Attributes;
    return TRUE;
}
BOOL WINAPI CloseP(HANDLE) {
    --spooler->open;
    return TRUE;
}

class SpoolerTest : public ::testing::Test {
  protected:
    SpoolerTest() : swap_(win32::Spooler(), {Enum, OpenP, GetP, SetP, CloseP}) { spooler = &fake; }
    ~SpoolerTest() override {
        EXPECT_EQ(fake.open, 0) << "a printer was left open";
        spooler = nullptr;
    }

    DWORD Attributes(const std::string& name) { return fake.printers.at(name).attributes; }
    static constexpr DWORD kOffLine = PRINTER_ATTRIBUTE_WORK_OFFLINE;

    FakeSpooler fake;
    SwapCalls<win32::SpoolerCalls> swap_;
    win32::SpoolerPrinters printers;
};

TEST(PortListNames, MatchesThePortExactlyInOneOrAPooledList) {
    struct Case {
        const char* list;
        const char* port;
        bool names;
    } cases[] = {
        {"COM1:", "COM1", true},
        {"COM10:", "COM1", false},
        {"COM1:", "COM10", false},
        {"COM3:,COM1:", "COM1", true},
        {"COM3:, COM1:", "COM1", true},
        {"com1:", "COM1", true},
        {"COM1:", "\\\\.\\COM1", true},
        {"COM12:", "\\\\.\\COM12", true},
        {"LPT1:", "LPT1", true},
        {"LPT2:", "LPT1", false},
        {"FILE:", "COM1", false},
        {"USB001", "COM1", false},
        {"CUPS:Receipt", "COM1", false},
        {"", "COM1", false},
        {"COM1:", "", false},
        {"COM1", "COM1:", true},
        {"XCOM1:", "COM1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win32::PortListNames(c.list, c.port), c.names) << c.list << " / " << c.port;
}

TEST_F(SpoolerTest, HoldsEveryLocalPrinterOnThePortAndGivesEachBackExactly) {
    fake.printers = {{"Bar", {"COM1:"}},
                     {"Kitchen", {"COM3:,COM1:"}},
                     {"Label", {"COM10:"}},
                     {"Office", {"LPT1:"}},
                     {"Spare", {"COM1:", kOffLine}}}; // off line already
    const std::string dir = FreshFolder("takeover");
    {
        PortTakeover takeover(printers, dir);
        fake.recordPath = takeover.recordPath();
        EXPECT_EQ(takeover.TakeOver(SerialLink{"COM1", {}}),
                  (std::vector<std::string>{"Bar", "Kitchen", "Spare"}));
        EXPECT_EQ(Attributes("Bar"), kOffLine);
        EXPECT_EQ(Attributes("Kitchen"), kOffLine);
        EXPECT_EQ(Attributes("Label"), 0u);
        EXPECT_EQ(Attributes("Office"), 0u);
        // Each printer was in the record before it was held.
        ASSERT_EQ(fake.recordAtHold.size(), 3u);
        EXPECT_NE(fake.recordAtHold[0].find("Bar\tonline"), std::string::npos);
        EXPECT_NE(fake.recordAtHold[1].find("Kitchen\tonline"), std::string::npos);
        EXPECT_NE(fake.recordAtHold[2].find("Spare\toffline"), std::string::npos);
        // A second takeover of the same port holds nothing twice.
        EXPECT_TRUE(takeover.TakeOver(SerialLink{"COM1", {}}).empty());
        fake.log.clear();
        fake.recordPath.clear();
    }
    // Given back in name order; the one that was off line before stays so and is not touched.
    EXPECT_EQ(fake.log,
              (std::vector<std::string>{"open Bar", "set Bar online", "open Kitchen", "set Kitchen online"}));
    EXPECT_EQ(Attributes("Bar"), 0u);
    EXPECT_EQ(Attributes("Kitchen"), 0u);
    EXPECT_EQ(Attributes("Spare"), kOffLine);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(SpoolerTest, OnePrintersFailureDoesNotStopTheOthers) {
    fake.printers = {{"A", {"LPT1:"}}, {"B", {"LPT1:"}}, {"C", {"LPT1:"}}, {"D", {"LPT1:"}}};
    fake.printers["A"].opens = false;
    fake.printers["B"].reads = false;
    fake.printers["C"].writes = false;
    PortTakeover takeover(printers, FreshFolder("failures"));
    EXPECT_EQ(takeover.TakeOver(ParallelLink{"LPT1"}).size(), 4u);
    EXPECT_EQ(Attributes("D"), kOffLine);
    EXPECT_EQ(takeover.saved().size(), 4u);
    takeover.RestoreAll();
    EXPECT_EQ(Attributes("D"), 0u);
    EXPECT_TRUE(takeover.saved().empty());
}

TEST_F(SpoolerTest, ASpoolerThatDoesNotAnswerHoldsNothing) {
    // Two printers on the port, which a spooler that answers would hold.
    fake.printers = {{"Bar", {"COM1:"}}, {"Kitchen", {"COM3:,COM1:"}}};
    const std::string dir = FreshFolder("silent");
    static int asked = 0;
    asked = 0;
    PortTakeover takeover(printers, dir);
    {
        SwapCalls<win32::SpoolerCalls> broken(
            win32::Spooler(), {[](DWORD, LPSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD) -> BOOL {
                                   ++asked;
                                   SetLastError(RPC_S_SERVER_UNAVAILABLE);
                                   return FALSE;
                               },
                               OpenP, GetP, SetP, CloseP});
        EXPECT_TRUE(takeover.TakeOver(SerialLink{"COM1", {}}).empty());
        EXPECT_GE(asked, 1);
        EXPECT_LE(asked, 3); // no endless asking either
    }
    // Nothing held, nothing recorded, no printer touched.
    EXPECT_TRUE(takeover.saved().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    EXPECT_TRUE(fake.log.empty());
    EXPECT_EQ(Attributes("Bar"), 0u);
    EXPECT_EQ(Attributes("Kitchen"), 0u);

    // Once the spooler answers, the same takeover holds both: they were left alone only because it did
    // not answer.
    EXPECT_EQ(takeover.TakeOver(SerialLink{"COM1", {}}), (std::vector<std::string>{"Bar", "Kitchen"}));
    EXPECT_EQ(Attributes("Bar"), kOffLine);
    EXPECT_FALSE(std::filesystem::is_empty(dir));
    takeover.RestoreAll();
    EXPECT_EQ(Attributes("Bar"), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(SpoolerTest, WhatAKilledProgramHeldIsGivenBackAtTheNextStart) {
    fake.printers = {{"Bar", {"COM2:", kOffLine}}, {"Till", {"COM2:"}}};
    const std::string dir = FreshFolder("leftovers");
    // The record of a process that no longer runs (process ids are multiples of four).
    std::ofstream(dir + "/held-queues.3", std::ios::binary) << "Bar\toffline\nTill\tonline\n";
    fake.printers["Till"].attributes = kOffLine;
    // A record of this very process is its own business only while it is written by a takeover.
    EXPECT_EQ(PortTakeover::RecoverLeftovers(printers, dir), std::vector<std::string>{"Till"});
    EXPECT_EQ(Attributes("Till"), 0u);
    EXPECT_EQ(Attributes("Bar"), kOffLine);
    EXPECT_FALSE(std::filesystem::exists(dir + "/held-queues.3"));
}

TEST_F(SpoolerTest, TheCleanupOnTerminationGivesThePrintersBack) {
    fake.printers = {{"Bar", {"COM1:"}}};
    PortTakeover takeover(printers, FreshFolder("cleanup"));
    takeover.TakeOver(SerialLink{"COM1", {}});
    EXPECT_EQ(Attributes("Bar"), kOffLine);
    ExitCleanup::RunAll(); // what the console control handler runs
    EXPECT_EQ(Attributes("Bar"), 0u);
}

} // namespace
} // namespace tarnwell
