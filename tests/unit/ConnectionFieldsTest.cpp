/*
 * Checks the path from the window's connection choices to the settings a link is opened with. An
 * interface choice decides which lists are filled and enabled, the selected entries are read into
 * ConnectionFields, and those become LinkSettings; a launch goes the other way, from stored fields
 * to list selections. The remaining tests cover links named on the command line, message texts,
 * and command files saved and loaded. The registry and the message window are replaced by small
 * fakes, while files are real ones in a folder of the test's own.
 */
#include "link/ConnectionFields.h"
#include "editor/CommandFile.h"
#include "editor/CommandText.h"
#include "link/PortNames.h"
#include "status/StatusSession.h"
#include "system/Preselection.h"
#include "system/RegistrySettings.h"
#include "util/FileIo.h"
#include "util/Messages.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace tarnwell {
namespace {

// Stands in for the USB search and counts its calls, so that a test can tell when no search was
// made.
std::vector<std::string> Found(std::vector<std::string> entries, int* calls) {
    ++*calls;
    return entries;
}

TEST(ConnectionFields, EachInterfaceChoiceSetsUpItsListsAndEnabling) {
    int searches = 0;
    const std::vector<std::string> devices{"/dev/ttyUSB0"};
    const auto none = [&] { return Found({}, &searches); };
    const auto two = [&] { return Found({"K510:a", "K512:b"}, &searches); };

    const InterfaceSetup serial = SetupForInterface(0, devices, none);
    // The list is the fixed serial names followed by the one device passed in.
    ASSERT_EQ(serial.portEntries.size(), SerialPortNames().size() + 1);
    EXPECT_EQ(serial.portEntries.front(), "COM1");
    // Windows opens ports from COM10 up only with the device prefix, so the entry carries it.
    EXPECT_EQ(serial.portEntries[9], "\\\\.\\COM10");
    EXPECT_EQ(serial.portEntries.back(), "/dev/ttyUSB0");
    EXPECT_TRUE(serial.portEnabled && serial.serialListsEnabled && serial.refillBaudRates);
    EXPECT_FALSE(serial.networkEnabled || serial.usb || serial.usbFellBack);

    const InterfaceSetup parallel = SetupForInterface(1, devices, none);
    EXPECT_EQ(parallel.portEntries, (std::vector<std::string>{"LPT1", "LPT2", "LPT3"}));
    EXPECT_TRUE(parallel.portEnabled);
    EXPECT_FALSE(parallel.serialListsEnabled || parallel.networkEnabled || parallel.refillBaudRates);

    const InterfaceSetup net = SetupForInterface(3, devices, none);
    EXPECT_TRUE(net.portEntries.empty());
    EXPECT_FALSE(net.portEnabled || net.serialListsEnabled);
    EXPECT_TRUE(net.networkEnabled);
    // The count covers the three set-ups so far: serial, parallel and Ethernet must not start a
    // search.
    EXPECT_EQ(searches, 0); // only USB searches

    const InterfaceSetup usb = SetupForInterface(2, devices, two);
    EXPECT_EQ(usb.portEntries, (std::vector<std::string>{"K510:a", "K512:b"}));
    EXPECT_TRUE(usb.usb && usb.portEnabled);
    EXPECT_FALSE(usb.usbFellBack || usb.serialListsEnabled);
    EXPECT_EQ(usb.interfaceChoice, 2);

    // No printer found: the serial set-up, told apart so that the window says so.
    const InterfaceSetup fallBack = SetupForInterface(7, devices, none);
    // Choice 7 is outside the four interfaces but searches as USB does. After an empty search usb
    // stays true as a trace of what was asked for, while interfaceChoice goes to 0 to match the
    // serial lists now shown.
    EXPECT_TRUE(fallBack.usb && fallBack.usbFellBack && fallBack.serialListsEnabled &&
                fallBack.refillBaudRates);
    EXPECT_EQ(fallBack.interfaceChoice, 0);
    ASSERT_FALSE(fallBack.portEntries.empty());
    EXPECT_EQ(fallBack.portEntries.front(), "COM1");
    // One search for choice 2 and one for choice 7.
    EXPECT_EQ(searches, 2);

    EXPECT_EQ(BaudRateEntries()[kStartupBaudEntry], "9600");
    EXPECT_EQ(BaudRateEntries()[kSerialBaudEntry], "19200");
}

TEST(ConnectionFields, ListsAreReadAsTheWindowReadsThem) {
    ConnectionFields f = StartupFields();
    f.portName = "COM3";
    // The entries are index and text, in the order port, speed, data bits, parity, stop bits and
    // flow control. The port is taken by its text; parity, stop bits and flow control are kept as
    // indexes, so "1.5" stop bits is stored as 1.
    ReadSettingsLists({{0, "COM1"}, {6, "115200"}, {1, "7"}, {2, "Even"}, {1, "1.5"}, {1, "Xon/Xoff"}}, f);
    EXPECT_EQ(f.portName, "COM1");
    EXPECT_EQ(f.baudRate, 115200);
    EXPECT_EQ(f.dataBits, 7);
    EXPECT_EQ(f.parity, 2);
    EXPECT_EQ(f.stopBits, 1);
    EXPECT_EQ(f.flowControl, 1);

    // Nothing selected: the port and parity are kept, numbers give 0, indexes -1.
    ReadSettingsLists({}, f);
    EXPECT_EQ(f.portName, "COM1");
    EXPECT_EQ(f.parity, 2);
    EXPECT_EQ(f.baudRate, 0);
    EXPECT_EQ(f.dataBits, 0);
    EXPECT_EQ(f.stopBits, -1);
    EXPECT_EQ(f.flowControl, -1);

    // Ethernet does not read the port; a speed is the value its entry stands for, not its text.
    f.interfaceChoice = 3;
    // Entry 0 stands for 2400 and entry 1 for 7 data bits, so the odd texts make no difference.
    ReadSettingsLists({{0, "LPT1"}, {0, "fast"}, {1, "eight"}, {}, {}, {}}, f);
    EXPECT_EQ(f.portName, "COM1");
    EXPECT_EQ(f.baudRate, 2400);
    EXPECT_EQ(f.dataBits, 7);
    // An index without a value gives 0, just as no selection does, even though the text here is a
    // number.
    ReadSettingsLists({{}, {7, "230400"}, {2, "6"}, {}, {}, {}}, f); // past the lists' values
    EXPECT_EQ(f.baudRate, 0);
    EXPECT_EQ(f.dataBits, 0);
}

// The interface choice is the link's kind for every entry of its Port list, whatever the entry is
// called; the link is never left to guess it from the name.
TEST(ConnectionFields, TheInterfaceChoiceIsTheKindOfEveryLinkTheWindowBuilds) {
    struct Case {
        int choice;
        const char* port;
        std::optional<InterfaceType> kind;
    };
    // Several names deliberately contradict the choice, such as LPT1 under serial and COM1 under
    // USB. The choices -1 and 7 leave the kind empty, although SetupForInterface treats 7 as USB.
    for (const Case c : {Case{0, "COM3", InterfaceType::Serial}, Case{0, "\\\\.\\COM12", InterfaceType::Serial},
                         Case{0, "/dev/ttyUSB0", InterfaceType::Serial}, Case{0, "LPT1", InterfaceType::Serial},
                         Case{1, "LPT2", InterfaceType::Parallel}, Case{1, "/dev/lp0", InterfaceType::Parallel},
                         Case{1, "COM1 K512", InterfaceType::Parallel}, Case{2, "K512:/dev/usb/lp1", InterfaceType::Usb},
                         Case{2, "K510:\\\\?\\usb#vid_2d37&pid_0510#1#{x}", InterfaceType::Usb},
                         Case{2, "COM1", InterfaceType::Usb}, Case{-1, "COM1", std::nullopt},
                         Case{7, "LPT1", std::nullopt}}) {
        ConnectionFields f = StartupFields();
        f.interfaceChoice = c.choice;
        f.portName = c.port;
        // The host is passed every time, but only Ethernet may use it; the other kinds must keep
        // the port name and a TCP port of 0.
        const LinkSettings s = LinkSettingsFromFields(f, "10.0.0.5");
        EXPECT_EQ(s.kind, c.kind) << c.choice << " " << c.port;
        EXPECT_EQ(s.portName, c.port);
        EXPECT_EQ(s.tcpPort, 0u);
    }
    // A host name is no port name, whatever letters it begins with.
    ConnectionFields net = StartupFields();
    net.interfaceChoice = 3;
    // A port name left over from another interface must give way to the host.
    net.portName = "COM1";
    net.tcpPort = 9100;
    const LinkSettings s = LinkSettingsFromFields(net, "K512.shop.lan");
    EXPECT_EQ(s.kind, InterfaceType::Ethernet);
    EXPECT_EQ(s.portName, "K512.shop.lan");
    EXPECT_EQ(s.tcpPort, 9100u);
}

TEST(ConnectionFields, PortNumberEditTakesDecimalIntegersOnly) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // Blanks around the number and a single sign are accepted, so -1 passes: this reading does not
    // check the range of a TCP port. The last case has too many digits for 32 bits and gives no
    // value instead of a wrapped one.
    for (const Case c :
         {Case{"9100", 9100}, Case{" 9100 ", 9100}, Case{"+80", 80}, Case{"-1", -1}, Case{"0", 0},
          Case{"", std::nullopt}, Case{"  ", std::nullopt}, Case{"91x", std::nullopt},
          Case{"0x10", std::nullopt}, Case{"+-1", std::nullopt}, Case{"99999999999", std::nullopt}})
        EXPECT_EQ(IntegerFromText(c.text), c.value) << "[" << c.text << "]";
}

TEST(Preselection, WhatALaunchSelectsPerInterface) {
    const std::vector<std::string> ports = SerialPortNames();
    ConnectionFields f = StartupFields();
    f.portName = "COM2";
    f.baudRate = 19200;
    f.dataBits = 7;
    f.parity = 2;
    f.stopBits = 1;
    f.flowControl = 1;
    // Port and speed are looked up in the lists passed in: COM2 is entry 1 and 19200 is entry 3.
    // The 7 data bits become entry 1, while parity, stop bits and flow control are indexes already
    // and pass through.
    Preselection p = PreselectionFor(f, ports, BaudRateEntries());
    EXPECT_EQ(p.port, 1);
    EXPECT_EQ(p.baudRate, 3);
    EXPECT_EQ(p.dataBits, 1);
    EXPECT_EQ(p.parity, 2);
    EXPECT_EQ(p.stopBits, 1);
    EXPECT_EQ(p.flowControl, 1);
    EXPECT_FALSE(p.address || p.setUpSerial);

    f.interfaceChoice = 1;
    f.portName = "LPT3";
    p = PreselectionFor(f, ParallelPortNames(), BaudRateEntries());
    EXPECT_EQ(p.port, 2);
    // The fields still hold the serial values from above, yet a parallel launch must not select
    // them.
    EXPECT_FALSE(p.baudRate || p.dataBits);

    f.interfaceChoice = 3;
    f.host = "192.168.1.50";
    p = PreselectionFor(f, {}, BaudRateEntries());
    // The address is handed over as four numbers, one for each part of the host text.
    EXPECT_EQ(p.address, (std::array<int, 4>{192, 168, 1, 50}));
    EXPECT_FALSE(p.port || p.baudRate);

    f.interfaceChoice = 9;
    // An interface number that is not known asks for the serial set-up instead of a selection.
    EXPECT_TRUE(PreselectionFor(f, {}, BaudRateEntries()).setUpSerial);
}

struct FakeRegistry final : RegistryReader {
    std::optional<RegistryValue> QueryValue(const std::string& key, const std::string& name) override {
        // Key and value name are joined with '|' into one map key; entries must be stored in the
        // same form to be found.
        const auto it = values.find(key + "|" + name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::string, RegistryValue> values;
};

TEST(RegistrySettings, CommandLineIsAUriOrAnInstalledPrinter) {
    FakeRegistry r;
    const std::string com = "COM2:";
    // A port value as Windows keeps it, with a colon at the end that must not reach the link's
    // port name. The 1 stored with it is the registry's type for a string.
    r.values[std::string(kPrintersKey) + "Receipt|Port"] = {1, {com.begin(), com.end()}};
    std::string problem;
    LinkSettings s = LinkForRegistryLaunch("Receipt", r, &problem);
    EXPECT_EQ(s.kind, InterfaceType::Serial);
    EXPECT_EQ(s.portName, "COM2");
    EXPECT_EQ(problem, "");

    // A URI is split into host and port and needs no registry entry.
    s = LinkForRegistryLaunch("socket://10.0.0.7:9100", r, &problem);
    EXPECT_EQ(s.kind, InterfaceType::Ethernet);
    EXPECT_EQ(s.portName, "10.0.0.7");
    EXPECT_EQ(s.tcpPort, 9100u);
    EXPECT_EQ(problem, "");

    // A name that is neither a URI nor an installed printer still returns settings, so a caller
    // has to look at the problem text to learn that the lookup failed.
    s = LinkForRegistryLaunch("Nobody", r, &problem);
    EXPECT_EQ(s.kind, InterfaceType::Ethernet);
    EXPECT_EQ(s.tcpPort, 0u); // no TCP port either
    EXPECT_EQ(problem, "There is no printer \"Nobody\" on this system.");
}

TEST(Messages, ArgumentsAreFilledIn) {
    EXPECT_EQ(SocketLayerMessage(10091, 0).text, "Soket Create Error! : 10091, 0");
    EXPECT_EQ(SocketLayerMessage(10091, 0).caption, "Warning");
    // Several queue names are joined with a comma and a space.
    EXPECT_EQ(QueuesGivenBackMessage({"a", "b"}).text,
              "Printer queues held by an earlier run were given back: a, b.");
    EXPECT_EQ(MessageWith(MessageId::CommandFileTooLarge, "16 MiB").text,
              "This command file is larger than 16 MiB and was not loaded.");
}

// Keeps messages instead of showing them; they add up over a test, so later checks count the
// earlier ones too.
struct Collected final : MessageSink {
    void ShowMessage(const Message& m) override { shown.push_back(m); }
    std::vector<Message> shown;
};

TEST(CommandFile, SavedTextLoadsBackAndTooLargeIsRefused) {
    const testing::TestFolder folder("tarnwell-cmdfile"); // gone at the end, also after a failed check
    ASSERT_FALSE(folder.path().empty());
    const std::filesystem::path& dir = folder.path();
    const std::string path = (dir / "command.bin").string();
    Collected messages;
    // The file holds bytes, not the typed text, so loading gives the uniform form: lowercase
    // digits with a space after each byte, whatever the case when saved.
    ASSERT_TRUE(SaveCommandFile(path, "1b 40 1D 49 42", messages));
    EXPECT_EQ(LoadCommandFile(path, messages), "1b 40 1d 49 42 ");
    EXPECT_TRUE(messages.shown.empty());

    // A failed load gives no text and shows one message; that is how it differs from an empty
    // file.
    EXPECT_FALSE(LoadCommandFile((dir / "missing.bin").string(), messages));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, MessageFor(MessageId::FileReadFailed).text);

    const std::string big = (dir / "big.bin").string();
    // One byte over the limit, to test the refusal right at the boundary.
    ASSERT_TRUE(WriteFileWhole(big, std::vector<uint8_t>(kCommandFileLimit + 1, 0x20)).ok);
    EXPECT_FALSE(LoadCommandFile(big, messages));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "This command file is larger than 16 MiB and was not loaded.");

    // The dialogs' starting values: saving proposes a file name, loading a pattern that matches
    // such files.
    EXPECT_EQ(SaveCommandRequest().initialName, "command.bin");
    EXPECT_EQ(LoadCommandRequest().initialName, "*.bin");
    EXPECT_EQ(SaveStatusRequest().title, "Save current status");
    EXPECT_TRUE(SaveStatusRequest().confirmCreate);
}

} // namespace
} // namespace tarnwell
