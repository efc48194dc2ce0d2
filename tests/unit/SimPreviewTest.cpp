// The simulated printer's print state and its receipt preview: what the memory switches set at
// power-on, after ESC @ and after a restart, and what the text commands change, each shown by a
// job's bytes and the preview they make.

#include "PrinterModel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace qtxsim {
namespace {

using Bytes = std::vector<uint8_t>;

// A switch as the printer keeps it, pin 8 first, with the pins given on.
std::string Pins(const std::vector<int>& on) {
    std::string pins(8, '0');
    for (int pin : on)
        pins[static_cast<size_t>(8 - pin)] = '1';
    return pins;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

const Bytes kEnterUserMode{0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 'I', 'N'};
const Bytes kEndUserMode{0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 'O', 'U', 'T'};
const Bytes kInitialize{0x1B, 0x40};
const Bytes kCut{0x1D, 0x56, 0x00};

// A model whose receipts are collected, one string a receipt.
struct Printer {
    PrinterModel model;
    std::vector<std::string> receipts{""};

    Printer() {
        model.receiptSink = [this](int, std::string_view text) { receipts.back() += text; };
        model.receiptCut = [this](int channel) {
            model.EndReceipt(channel);
            receipts.emplace_back();
        };
    }
    // Sends one connection's job and ends it; returns the receipts it finished.
    std::vector<std::string> Print(const Bytes& job) {
        const size_t first = receipts.size() - 1;
        model.Feed(job.data(), job.size());
        model.EndConnection(0);
        receipts.emplace_back();
        std::vector<std::string> out;
        for (size_t i = first; i + 1 < receipts.size(); ++i)
            if (!receipts[i].empty()) out.push_back(receipts[i]);
        return out;
    }
    // The one receipt of a job.
    std::string Receipt(const Bytes& job) {
        const auto all = Print(job);
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? std::string{} : all.front();
    }
};

// A receipt without its first line, and that line.
std::string Body(const std::string& receipt) {
    const auto nl = receipt.find('\n');
    return nl == std::string::npos ? std::string{} : receipt.substr(nl + 1);
}
std::string Header(const std::string& receipt) {
    return receipt.substr(0, receipt.find('\n'));
}

constexpr const char* kPowerOnHeader =
    "[code page: PC437 (USA: Standard Europe), font: Font A (12x24), "
    "double-byte font: none, emulation: Emulation 1, cutter: Full Cutting]";

TEST(SimPreview, EachReceiptStartsWithTheSettingsInForce) {
    Printer p;
    EXPECT_EQ(p.Receipt(Text("plain\n")), std::string(kPowerOnHeader) + "\nplain\n");
    // Paper fed before the first line goes after the header; paper fed alone makes no receipt.
    EXPECT_EQ(p.Receipt(Text("\n\nlater\n")), std::string(kPowerOnHeader) + "\n\n\nlater\n");
    EXPECT_TRUE(p.Print(Text("\n\n\n")).empty());
}

// Switch 2 pins 3-8 hold the default code page: PC858 (Euro) is code 9, pins 4 and 7.
TEST(SimPreview, TheSwitchesCodePageHoldsAtPowerOnAfterEscAtAndAfterARestart) {
    Printer p;
    p.model.SetSwitch(2, Pins({4, 7}));
    const std::string first = p.Receipt(Text("5,00 \xD5\n"));
    EXPECT_EQ(Body(first), "5,00 \u20ac\n") << "text without ESC t prints in the switches' page";
    EXPECT_NE(Header(first).find("code page: PC858 (Euro)"), std::string::npos) << first;

    EXPECT_EQ(Body(p.Receipt(Cat({{0x1B, 0x74, 0x00}, Text("\xD5\n"), kInitialize, Text("\xD5\n")}))),
              "\u2552\n\u20ac\n")
        << "ESC t 0 is PC437 until ESC @ goes back to the switches' page";

    // ESC t of one connection holds on the next, as on the printer, until the printer restarts.
    const std::string chosen = p.Receipt(Cat({{0x1B, 0x74, 0x10}, Text("\x80\n")}));
    EXPECT_EQ(Body(chosen), "\u20ac\n");
    const std::string next = p.Receipt(Text("\xD5\n"));
    EXPECT_EQ(Body(next), "\u00d5\n");
    EXPECT_NE(Header(next).find("code page: WPC1252 (Lantin 1)"), std::string::npos) << next;
    p.Print(Cat({kEnterUserMode, kEndUserMode}));
    ASSERT_EQ(p.model.restarts(), 1);
    EXPECT_EQ(Body(p.Receipt(Text("\xD5\n"))), "\u20ac\n") << "after the restart";
}

// A switch written in the setting mode takes effect when the printer restarts, not before.
TEST(SimPreview, ASwitchWrittenInTheSettingModeHoldsFromTheRestart) {
    Printer p;
    const Bytes writeCodePage{0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x02, '0',
                              '1',  '0',  '0',  '1',  '0',  '2',  '2'};
    p.Print(Cat({kEnterUserMode, writeCodePage}));
    EXPECT_EQ(Body(p.Receipt(Cat({kInitialize, Text("\xD5\n")}))), "\u2552\n") << "before the restart";
    p.Print(kEndUserMode);
    EXPECT_EQ(p.model.Switch(2), "01001000");
    EXPECT_EQ(Body(p.Receipt(Text("\xD5\n"))), "\u20ac\n") << "after it";
}

// Switch 2 pin 1 on is a double-byte country; switch 4 pins 5-7 pick the font. Its double-byte
// characters print from the start; FS . goes back to single bytes and FS & to double bytes.
TEST(SimPreview, ADoubleByteCountryPrintsTheFontOfTheSwitches) {
    struct Case {
        std::string font;
        std::vector<int> pins; // switch 4
        Bytes bytes;
        const char* text;
    };
    const std::vector<Case> cases{
        {"KS5601", {}, {0xC7, 0xD1, 0xB1, 0xB9}, "\ud55c\uad6d"},
        {"SHIFT-JIS", {5}, {0x93, 0xFA, 0x96, 0x7B, 0xB6}, "\u65e5\u672c\uff76"},
        {"BIG5", {6}, {0xA4, 0xA4, 0xA4, 0xE5}, "\u4e2d\u6587"},
        {"GB2312", {5, 6}, {0xD6, 0xD0, 0xCE, 0xC4}, "\u4e2d\u6587"},
        {"GB18030",
         {7},
         {0xD6, 0xD0, 0x81, 0x30, 0x8B, 0x37, 0x94, 0x39, 0xFC, 0x36},
         "\u4e2d\u00ff\U0001F600"},
    };
    for (const Case& c : cases) {
        Printer p;
        p.model.SetSwitch(2, Pins({1}));
        p.model.SetSwitch(4, Pins(c.pins));
        const std::string receipt = p.Receipt(Cat({Text("A "), c.bytes, Text("\n")}));
        EXPECT_EQ(Body(receipt), std::string("A ") + c.text + "\n") << c.font;
        EXPECT_NE(Header(receipt).find("double-byte font: " + c.font + ","), std::string::npos) << receipt;
        // Split anywhere, the characters are the same.
        for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
            p.model.Feed(c.bytes.data(), cut);
            p.model.Feed(c.bytes.data() + cut, c.bytes.size() - cut);
            p.model.Feed(Text("\n").data(), 1);
            EXPECT_EQ(Body(p.Print({}).at(0)), std::string(c.text) + "\n") << c.font << ", cut at " << cut;
        }
        // FS . prints the bytes in the code page, FS & in the font again.
        const Bytes fsDot{0x1C, 0x2E}, fsAnd{0x1C, 0x26};
        const std::string both =
            Body(p.Receipt(Cat({fsDot, {0xB3}, Text("\n"), fsAnd, c.bytes, Text("\n")})));
        EXPECT_EQ(both, std::string("\u2502\n") + c.text + "\n") << c.font;
    }
}

TEST(SimPreview, ASingleByteCountryHasNoDoubleByteCharacters) {
    Printer p;
    p.model.SetSwitch(4, Pins({5, 6})); // GB2312, but switch 2 pin 1 is off
    const std::string receipt = p.Receipt(Cat({{0x1C, 0x26, 0xD6, 0xD0, 0xCE, 0xC4}, Text("\n")}));
    EXPECT_EQ(Body(receipt), "\u2553\u2568\u256c\u2500\n") << "FS & does nothing";
    EXPECT_NE(Header(receipt).find("double-byte font: none"), std::string::npos);
}

TEST(SimPreview, ABrokenDoubleByteCharacterShowsAsAQuestionMark) {
    Printer p;
    p.model.SetSwitch(2, Pins({1}));
    p.model.SetSwitch(4, Pins({5, 6})); // GB2312
    // A lead byte before a line feed, and one before a byte that cannot follow it.
    EXPECT_EQ(Body(p.Receipt(Text("\xD6\nx\xD6y\n"))),
              "?\nx?y\n[2 characters have no mapping in the code page and show as ?]\n");
}

// ESC R n replaces twelve ASCII characters; ESC @ goes back to the USA set.
TEST(SimPreview, InternationalCharacterSetsReplaceTheirCharacters) {
    struct Case {
        uint8_t n;
        const char* set;
        const char* text; // of "#$@[\]^`{|}~"
    };
    const Case cases[] = {
        {0, "USA", "#$@[\\]^`{|}~"},
        {2, "Germany", "#$\u00a7\u00c4\u00d6\u00dc^`\u00e4\u00f6\u00fc\u00df"},
        {3, "UK", "\u00a3$@[\\]^`{|}~"},
        {8, "Japan", "#$@[\u00a5]^`{|}~"},
        {13, "Korea", "#$@[\u20a9]^`{|}~"},
        {14, "Slovenia/Croatia", "#$\u017d\u0160\u0110\u0106\u010c\u017e\u0161\u0111\u0107\u010d"},
    };
    for (const Case& c : cases) {
        Printer p;
        const std::string receipt =
            p.Receipt(Cat({{0x1B, 0x52, c.n}, Text("#$@[\\]^`{|}~\n"), kInitialize, Text("\\\n")}));
        EXPECT_EQ(Body(receipt), std::string(c.text) + "\n\\\n") << c.set;
        if (c.n != 0) {
            EXPECT_NE(Header(receipt).find(std::string("international set: ") + c.set), std::string::npos)
                << receipt;
        }
    }
    Printer p;
    EXPECT_EQ(Body(p.Receipt(Cat({{0x1B, 0x52, 0x08, 0x1B, 0x52, 0x63}, Text("\\\n")}))), "\u00a5\n")
        << "a set the printer does not have changes nothing";
}

// The Katakana page draws lines and blocks with 0x80-0x9F, chosen by ESC t 1 or by the switches.
TEST(SimPreview, TheKatakanaPageDrawsItsLines) {
    const Bytes rule{0x98, 0x95, 0x95, 0x91, 0x99, '\n', 0x93, 0x95, 0x8F, 0x92,
                     '\n', 0x9A, 0x90, 0x9B, 0x96, 0x80, 0x87, 0x9C, 0x9F, '\n'};
    const char* drawn = "\u250c\u2500\u2500\u252c\u2510\n\u251c\u2500\u253c\u2524\n\u2514\u2534\u2518"
                        "\u2502\u2581\u2588\u256d\u256f\n";
    Printer p;
    EXPECT_EQ(Body(p.Receipt(Cat({{0x1B, 0x74, 0x01}, rule}))), drawn);
    p.model.SetSwitch(2, Pins({4})); // code 1
    const std::string receipt = p.Receipt(Cat({kInitialize, rule, {0xB6, 0xC5, 0xF1, '\n'}}));
    EXPECT_EQ(Body(receipt), std::string(drawn) + "\uff76\uff85\u5186\n");
    EXPECT_NE(Header(receipt).find("code page: Katakana,"), std::string::npos) << receipt;
}

// ESC 4 n sets italic; a client that sends ESC 4 alone loses the next character, as on the printer,
// and the receipt says which.
TEST(SimPreview, EscFourTakesItsParameter) {
    Printer p;
    EXPECT_EQ(Body(p.Receipt(Cat({{0x1B, 0x34, 0x01},
                                  Text("Italic"),
                                  {0x1B, 0x34, 0x00},
                                  Text(" plain\n"),
                                  {0x1B, 0x34, '1'},
                                  Text("x"),
                                  {0x1B, 0x34, '0'},
                                  Text("y\n")}))),
              "Italic plain\nxy\n");
    // ESC 5 is no command of this printer: it is skipped alone.
    EXPECT_EQ(Body(p.Receipt(Cat({{0x1B, 0x34}, Text("Item 1"), {0x1B, 0x35}, Text("\n")}))),
              "tem 1\n[ESC 4 took 1 character of the text as its parameter: \"I\"]\n");
}

// FS ( C fn 48 chooses UTF-8 (m 1) or the code page again (m 0); ESC @ goes back to the code page.
TEST(SimPreview, FsParenCSelectsUtf8) {
    const Bytes utf8On{0x1C, 0x28, 0x43, 0x02, 0x00, 0x30, 0x01},
        utf8Off{0x1C, 0x28, 0x43, 0x02, 0x00, 0x30, 0x00};
    Printer p;
    const std::string receipt = p.Receipt(Cat({utf8On,
                                               Text("Caf\u00e9 5,00 \u20ac \u4e2d\u6587 \U0001F600\n"),
                                               utf8Off,
                                               {0x82, '\n'},
                                               {0x1C, 0x28, 0x43, 0x02, 0x00, 0x30, '1'},
                                               Text("\u00e9\n"),
                                               kInitialize,
                                               {0x82, '\n'}}));
    EXPECT_EQ(Body(receipt), "Caf\u00e9 5,00 \u20ac \u4e2d\u6587 \U0001F600\n\u00e9\n\u00e9\n\u00e9\n");
    EXPECT_NE(Header(receipt).find("text: UTF-8"), std::string::npos) << receipt;
    // Bytes that are no UTF-8: a lone continuation byte, an overlong form, a sequence cut off.
    EXPECT_EQ(Body(p.Receipt(Cat({utf8On, {'a', 0x80, 'b', 0xC0, 0xAF, 'c', 0xE4, 0xB8, '\n'}}))),
              "a?b??c?\n[4 characters have no mapping in the code page and show as ?]\n");
}

// Switch 4 pins 3 and 4 pick font A, B or C; ESC M and ESC ! change it until ESC @.
TEST(SimPreview, TheHeaderNamesTheFontEmulationAndCutOfTheSwitches) {
    Printer p;
    p.model.SetSwitch(4, Pins({3}));    // font B
    p.model.SetSwitch(3, Pins({1, 2})); // emulation 4
    const std::string b = p.Receipt(Text("x\n"));
    EXPECT_EQ(Header(b),
              "[code page: PC437 (USA: Standard Europe), font: Font B (9x17), double-byte font: none, "
              "emulation: Emulation 4, cutter: Full Cutting]");
    EXPECT_NE(Header(p.Receipt(Cat({{0x1B, 0x4D, 0x02}, Text("x\n")}))).find("font: Font C (9x24)"),
              std::string::npos);
    EXPECT_NE(
        Header(p.Receipt(Cat({kInitialize, {0x1B, 0x21, 0x00}, Text("x\n")}))).find("font: Font A (12x24)"),
        std::string::npos);
    EXPECT_NE(Header(p.Receipt(Cat({kInitialize, Text("x\n")}))).find("font: Font B (9x17)"),
              std::string::npos);
    p.model.SetSwitch(3, Pins({1, 3})); // code 5: no emulation of the list
    EXPECT_NE(Header(p.Receipt(Text("x\n"))).find("emulation: Emulation 1 (switch code 5 names none)"),
              std::string::npos);
}

// Switch 5 pin 1 off (partial cutting): every cut leaves a point uncut. On: the command decides.
TEST(SimPreview, TheCutterCutsAsTheSwitchesSay) {
    const Bytes job = Cat({Text("a\n"), kCut, Text("b\n"), {0x1D, 0x56, 0x01}});
    Printer full;
    EXPECT_EQ(full.model.Switch(5), "00000001");
    const auto fullCuts = full.Print(job);
    ASSERT_EQ(fullCuts.size(), 2u);
    EXPECT_EQ(Body(fullCuts[0]), "a\n-------- cut --------\n");
    EXPECT_EQ(Body(fullCuts[1]), "b\n-------- partial cut --------\n");
    Printer partial;
    partial.model.SetSwitch(5, Pins({}));
    const auto partialCuts = partial.Print(job);
    ASSERT_EQ(partialCuts.size(), 2u);
    EXPECT_EQ(Body(partialCuts[0]), "a\n-------- partial cut --------\n");
    EXPECT_NE(Header(partialCuts[0]).find("cutter: Partial Cutting"), std::string::npos);
}

// Switch 5 pin 4: CR prints the line as LF does.
TEST(SimPreview, AutoLineFeedMakesCarriageReturnFeed) {
    Printer off, on;
    on.model.SetSwitch(5, Pins({1, 4}));
    const Bytes job = Text("one\rtwo\r\n");
    EXPECT_EQ(Body(off.Receipt(job)), "onetwo\n");
    EXPECT_EQ(Body(on.Receipt(job)), "one\ntwo\n\n");
}

} // namespace
} // namespace qtxsim
