#include "CommandFramer.h"
#include "PrinterModel.h"
#include "SimJobs.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace qtxsim {
namespace {

using Bytes = std::vector<uint8_t>;

// One frame as the tests compare it: kind, command name and whole length. Text runs that came in
// pieces are joined, so that any split of the input gives the same list.
struct Piece {
    FrameKind kind;
    std::string name;
    uint64_t length;
    bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << static_cast<int>(p.kind) << ":" << p.name << ":" << p.length;
}

std::vector<Piece> Frames(const Bytes& bytes, const std::vector<size_t>& cuts = {}) {
    std::vector<Piece> out;
    CommandFramer framer([&](const Frame& f) {
        if (f.kind == FrameKind::Text && !out.empty() && out.back().kind == FrameKind::Text) {
            out.back().length += f.length;
            return;
        }
        out.push_back({f.kind, f.shape ? f.shape->name : "", f.length});
    });
    size_t at = 0;
    for (size_t cut : cuts) {
        framer.Feed(bytes.data() + at, cut - at);
        at = cut;
    }
    framer.Feed(bytes.data() + at, bytes.size() - at);
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Fill(size_t n, uint8_t value) {
    return Bytes(n, value);
}

constexpr FrameKind T = FrameKind::Text, C = FrameKind::Command, U = FrameKind::Unknown,
                    K = FrameKind::Control;

struct Case {
    const char* what;
    Bytes bytes;
    std::vector<Piece> frames;
};

// Data of 0x1D 0x49 0x42 (GS I 66) and DLE EOT 1 repeated: whatever a command's data spells, the
// command's own counts decide where it ends.
Bytes Spelling(size_t n) {
    Bytes out;
    static constexpr uint8_t kPattern[] = {0x1D, 0x49, 0x42, 0x10, 0x04, 0x01, 0x1B, 0x40};
    for (size_t i = 0; i < n; ++i)
        out.push_back(kPattern[i % sizeof kPattern]);
    return out;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases{
        {"text and line feed", {'H', 'i', 0x0A}, {{T, "", 2}, {K, "", 1}}},
        {"fixed", {0x1B, 0x40, 0x1B, 0x45, 0x01}, {{C, "ESC @", 2}, {C, "ESC E", 3}}},
        {"ESC 4 n, italic, takes its parameter", {0x1B, 0x34, 0x01, 'A'}, {{C, "ESC 4", 3}, {T, "", 1}}},
        {"FS ( C with its count",
         {0x1C, 0x28, 0x43, 0x02, 0x00, 0x30, 0x01, 'A'},
         {{C, "FS (", 7}, {T, "", 1}}},
        {"GS ( E with its count", Cat({{0x1D, 0x28, 0x45, 0x03, 0x00}, Spelling(3)}), {{C, "GS (", 8}}},
        {"GS v 0 raster of 3 x 2",
         Cat({{0x1D, 0x76, 0x30, 0x00, 0x03, 0x00, 0x02, 0x00}, Spelling(6), {'A'}}),
         {{C, "GS v 0", 14}, {T, "", 1}}},
        {"ESC * 24-dot band", Cat({{0x1B, 0x2A, 0x21, 0x02, 0x00}, Spelling(6)}), {{C, "ESC *", 11}}},
        {"ESC * 8-dot band", Cat({{0x1B, 0x2A, 0x00, 0x03, 0x00}, Spelling(3)}), {{C, "ESC *", 8}}},
        {"GS k ended by NUL", {0x1D, 0x6B, 0x04, 'A', 'B', 0x00, 'x'}, {{C, "GS k", 6}, {T, "", 1}}},
        {"GS k ended by a byte outside CODE39",
         {0x1D, 0x6B, 0x04, 'A', 'B', 'a'},
         {{C, "GS k", 5}, {T, "", 1}}},
        {"GS k with a count", Cat({{0x1D, 0x6B, 0x49, 0x04}, Spelling(4)}), {{C, "GS k", 8}}},
        {"GS k without a system", {0x1D, 0x6B, 0x20, 'A'}, {{C, "GS k", 3}, {T, "", 1}}},
        {"GS ( L", Cat({{0x1D, 0x28, 0x4C, 0x04, 0x00}, Spelling(4)}), {{C, "GS (", 9}}},
        {"GS 8 L with a 32-bit count",
         Cat({{0x1D, 0x38, 0x4C, 0x00, 0x01, 0x00, 0x00}, Spelling(256)}),
         {{C, "GS 8 L", 263}}},
        {"GS ( k", Cat({{0x1D, 0x28, 0x6B, 0x05, 0x00}, Spelling(5)}), {{C, "GS (", 10}}},
        {"FS p", {0x1C, 0x70, 0x01, 0x00}, {{C, "FS p", 4}}},
        {"GS * 1 x 2", Cat({{0x1D, 0x2A, 0x01, 0x02}, Spelling(16)}), {{C, "GS *", 20}}},
        {"ESC & two characters",
         Cat({{0x1B, 0x26, 0x03, 0x41, 0x42, 0x01}, Spelling(3), {0x02}, Spelling(6)}),
         {{C, "ESC &", 16}}},
        {"FS q two images",
         Cat({{0x1C, 0x71, 0x02, 0x01, 0x00, 0x01, 0x00}, Spelling(8), {1, 0, 2, 0}, Spelling(16)}),
         {{C, "FS q", 35}}},
        {"ESC D rising", {0x1B, 0x44, 0x08, 0x10, 0x18, 0x00}, {{C, "ESC D", 6}}},
        {"ESC D ends at a stop not rising", {0x1B, 0x44, 0x08, 0x04}, {{C, "ESC D", 3}, {K, "", 1}}},
        {"GS V with and without feed",
         {0x1D, 0x56, 0x42, 0x00, 0x1D, 0x56, 0x00},
         {{C, "GS V", 4}, {C, "GS V", 3}}},
        {"DLE EOT", {0x10, 0x04, 0x01, 0x10, 0x04, 0x07, 0x01}, {{C, "DLE EOT", 3}, {C, "DLE EOT", 4}}},
        {"DLE DC4",
         Cat({{0x10, 0x14, 0x01, 0x00, 0x01}, {0x10, 0x14, 0x08, 1, 3, 20, 1, 6, 2, 8}}),
         {{C, "DLE DC4", 5}, {C, "DLE DC4", 10}}},
        {"a lone DLE", {0x10, 'A'}, {{U, "", 1}, {T, "", 1}}},
        {"unknown ESC pair skips itself", {0x1B, 'x', 'A', 'B'}, {{U, "", 2}, {T, "", 2}}},
        {"unknown third byte", {0x1D, 0x76, '1', 0x1B, 0x40}, {{U, "", 2}, {T, "", 1}, {C, "ESC @", 2}}},
        {"GS C 1", {0x1D, 0x43, 0x31, 1, 0, 9, 0, 1, 1}, {{C, "GS C 1", 9}}},
        {"FS g 1", Cat({{0x1C, 0x67, 0x31, 0x30, 0, 0, 0, 0, 0x03, 0x00}, Spelling(3)}), {{C, "FS g 1", 13}}},
        {"FS 2", Cat({{0x1C, 0x32, 0x77, 0x21}, Spelling(72)}), {{C, "FS 2", 76}}},
        {"GS D bitmap",
         Cat({{0x1D, 0x44, 0x30, 0x43, 0x30, 0x20, 0x20, 0x31, 0x31, 'B', 'M', 10, 0, 0, 0}, Spelling(4)}),
         {{C, "GS D", 19}}},
        {"GS C ; ends at a byte that is no part of a number",
         {0x1D, 0x43, 0x3B, '1', ';', '2', 'x', 0x1B, 0x40},
         {{C, "GS C ;", 6}, {T, "", 1}, {C, "ESC @", 2}}},
        {"GS C ; with a sixth digit",
         {0x1D, 0x43, 0x3B, '1', '2', '3', '4', '5', '6'},
         {{C, "GS C ;", 8}, {T, "", 1}}},
        {"GS D without a bitmap",
         {0x1D, 0x44, 0x30, 0x43, 0x30, 0x20, 0x20, 0x31, 0x31, 'X'},
         {{U, "", 2}, {T, "", 8}}},
        {"font stream of one block",
         Cat({{0x1C, 0x6C, 'd', 's', 'X', 0x06, 0x01, 0x00, 0, 0, 0, 0, 0, 0x40, 0xFF},
              Spelling(256),
              {'Z'}}),
         {{C, "FS l", 271}, {T, "", 1}}},
        {"not a font stream",
         Cat({{0x1C, 0x6C, 'd', 's', 'X', 0x06}, Fill(10, 0x20)}),
         {{U, "", 2}, {T, "", 3}, {K, "", 1}, {T, "", 10}}},
    };
    return cases;
}

// Data that spells, read as commands: enter user setting mode, write memory switch 1, leave user
// setting mode (the printer restarts), and a real-time status request. A framer that reads any of
// it as commands changes switch 1, restarts the printer and answers.
Bytes SwitchWriteData(size_t n) {
    static constexpr uint8_t kPattern[] = {0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 0x49, 0x4E, // GS ( E fn 1 "IN"
                                           0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x01, '1',  '1',
                                           '1',  '1',  '1',  '1',  '1',  '1', // fn 3: switch 1
                                           0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 0x4F, 0x55, 0x54, // fn 2 "OUT"
                                           0x10, 0x04, 0x01};                                    // DLE EOT 1
    Bytes out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(kPattern[i % sizeof kPattern]);
    return out;
}
constexpr size_t kD = 35; // the whole pattern once

struct DataCase {
    const char* name; // the command as the framer names it
    Bytes bytes;
    uint64_t length; // its whole length, by the rule in the comment
};

// Every command of the printer's command language whose length is not fixed, or that carries data,
// with the rule its length follows. A command the framer does not know, or measures by another
// rule, fails here; the test after this one makes sure each such command of the framer's table has
// a case.
const std::vector<DataCase>& DataCases() {
    static const std::vector<DataCase> cases{
        // ESC & y c1 c2, then for each character c1..c2 its width x and y * x bytes.
        {"ESC &", Cat({{0x1B, 0x26, 0x03, 0x41, 0x41, 0x0B}, SwitchWriteData(33)}), 6 + 3 * 11},
        // ESC ( fn pL pH, then pL + 256 pH bytes (ESC ( A, the beeper).
        {"ESC (", Cat({{0x1B, 0x28, 0x41, kD, 0x00}, SwitchWriteData(kD)}), 5 + kD},
        // ESC * m nL nH: nL + 256 nH columns of one byte (m 0, 1) or three (m 32, 33).
        {"ESC *", Cat({{0x1B, 0x2A, 0x00, kD, 0x00}, SwitchWriteData(kD)}), 5 + kD},
        {"ESC *", Cat({{0x1B, 0x2A, 0x21, 12, 0x00}, SwitchWriteData(36)}), 5 + 3 * 12},
        // ESC D n1...nk NUL: rising tab positions, at most 32, ended by NUL.
        {"ESC D", {0x1B, 0x44, 0x08, 0x10, 0x18, 0x00}, 6},
        // ESC Z m n k dL dH, then dL + 256 dH bytes of the QR code's data.
        {"ESC Z", Cat({{0x1B, 0x5A, 0x00, 0x02, 0x06, kD, 0x00}, SwitchWriteData(kD)}), 7 + kD},
        {"ESC Z", Cat({{0x1B, 0x5A, 0x00, 0x4C, 0x04, 0x04, 0x01}, SwitchWriteData(260)}), 7 + 260},
        // GS ( fn pL pH, then pL + 256 pH bytes (GS ( E, GS ( k, GS ( L, ...).
        {"GS (", Cat({{0x1D, 0x28, 0x6B, kD, 0x00}, SwitchWriteData(kD)}), 5 + kD},
        // GS * x y: x * y * 8 bytes.
        {"GS *", Cat({{0x1D, 0x2A, 0x01, 0x05}, SwitchWriteData(40)}), 4 + 1 * 5 * 8},
        // GS 8 L p1 p2 p3 p4: a 32-bit count of the bytes after it.
        {"GS 8 L", Cat({{0x1D, 0x38, 0x4C, kD, 0x00, 0x00, 0x00}, SwitchWriteData(kD)}), 7 + kD},
        // GS D m fn a kc1 kc2 b c, then a Windows bitmap whose bytes 2 to 5 give its whole size.
        {"GS D",
         Cat({{0x1D, 0x44, 0x30, 0x43, 0x30, 0x20, 0x20, 0x31, 0x31, 'B', 'M', 6 + kD, 0, 0, 0},
              SwitchWriteData(kD)}),
         9 + 6 + kD},
        // GS C ; sa ; sb ; sn ; sr ; sc ;: five decimal numbers of at most five digits, each ended
        // by ';' (the serial number counter's settings).
        {"GS C ;",
         {0x1D, 0x43, 0x3B, '1', ';', '9', '9', '9', '9', '9', ';', '1', ';', '0', ';', '1', ';'},
         17},
        // GS Q 0 m xL xH yL yH and GS v 0 m xL xH yL yH: x bytes a row, y rows.
        {"GS Q 0", Cat({{0x1D, 0x51, 0x30, 0x00, 0x05, 0x00, 0x07, 0x00}, SwitchWriteData(kD)}), 8 + 5 * 7},
        {"GS v 0", Cat({{0x1D, 0x76, 0x30, 0x00, 0x07, 0x00, 0x05, 0x00}, SwitchWriteData(kD)}), 8 + 7 * 5},
        // GS k m d1...dk NUL (m 0-6): the system's characters up to NUL.
        {"GS k", {0x1D, 0x6B, 0x04, 'A', '1', '$', 0x00}, 7},
        // GS k m n d1...dn (m 65-79): n bytes.
        {"GS k", Cat({{0x1D, 0x6B, 0x49, kD}, SwitchWriteData(kD)}), 4 + kD},
        // GS V m [n]: n follows only for m 65, 66, 97, 98, 103, 104.
        {"GS V", {0x1D, 0x56, 0x42, 0x1B}, 4},
        {"GS V", {0x1D, 0x56, 0x31}, 3},
        // FS ( fn pL pH, then pL + 256 pH bytes.
        {"FS (", Cat({{0x1C, 0x28, 0x41, kD, 0x00}, SwitchWriteData(kD)}), 5 + kD},
        // FS 2 c1 c2, then a 24 x 24 dot character: 72 bytes.
        {"FS 2", Cat({{0x1C, 0x32, 0x77, 0x21}, SwitchWriteData(72)}), 4 + 72},
        // FS g 1 m a1 a2 a3 a4 nL nH, then nL + 256 nH bytes for the user memory.
        {"FS g 1", Cat({{0x1C, 0x67, 0x31, 0x30, 0, 0, 0, 0, kD, 0x00}, SwitchWriteData(kD)}), 10 + kD},
        // FS q n, then n images of xL xH yL yH and x * y * 8 bytes.
        {"FS q", Cat({{0x1C, 0x71, 0x01, 0x02, 0x00, 0x02, 0x00}, SwitchWriteData(32)}), 3 + 4 + 2 * 2 * 8},
        // FS l "dsX" t nL nH and seven zero-led bytes, then nL + 256 nH blocks of 256 bytes.
        {"FS l",
         Cat({{0x1C, 0x6C, 'd', 's', 'X', 0x06, 0x01, 0x00, 0, 0, 0, 0, 0, 0x40, 0xFF},
              SwitchWriteData(256)}),
         15 + 256},
        // DLE EOT n, and DLE EOT 7 a / DLE EOT 8 a with one byte more.
        {"DLE EOT", {0x10, 0x04, 0x07, 0x01}, 4},
        // DLE DC4 fn: fn 1-3 with m t (5 bytes), fn 7 with m (4), fn 8 with seven bytes (10).
        {"DLE DC4", {0x10, 0x14, 0x08, 1, 3, 20, 1, 6, 2, 8}, 10},
        {"DLE DC4", {0x10, 0x14, 0x01, 0x00, 0x05}, 5},
    };
    return cases;
}

TEST(SimFramer, EveryCommandWithDataOrALengthIsFramedByItsOwnRule) {
    const Bytes after{'a', 'f', 't', 'e', 'r', '\n'};
    for (const DataCase& c : DataCases()) {
        const std::vector<Piece> expected{{C, c.name, c.length}, {T, "", 5}, {K, "", 1}};
        const Bytes job = Cat({c.bytes, after});
        EXPECT_EQ(Frames(job), expected) << c.name;
        // In two pieces, cut inside the count as well as inside the data.
        for (size_t cut : {size_t{3}, size_t{6}, c.bytes.size() / 2, c.bytes.size() - 1})
            EXPECT_EQ(Frames(job, {cut}), expected) << c.name << ", cut at " << cut;
    }
}

TEST(SimFramer, EveryCommandOfTheTableWhoseLengthIsNotFixedHasACase) {
    std::set<std::string> covered;
    for (const DataCase& c : DataCases())
        covered.insert(c.name);
    for (const CommandShape& s : CommandTable())
        if (s.form != Form::Fixed || s.size > 10) {
            EXPECT_TRUE(covered.count(s.name)) << s.name << " has no case";
        }
}

// A job of each of those commands, its data holding a switch write: the switches stay, nothing is
// answered, and the text after the command prints.
TEST(SimFramer, DataHoldingASwitchWriteChangesNoSwitchAndTheTextAfterPrints) {
    for (const DataCase& c : DataCases()) {
        PrinterModel m;
        std::string preview;
        m.receiptSink = [&](int, std::string_view text) { preview += text; };
        const auto switches = m.switches();
        const Bytes job = Cat({c.bytes, {'a', 'f', 't', 'e', 'r', '\n'}});
        m.Feed(job.data(), job.size());
        EXPECT_EQ(m.PendingOutput(), 0u) << c.name << ": answered from the data";
        m.EndConnection(0);
        EXPECT_EQ(m.switches(), switches) << c.name;
        EXPECT_EQ(m.restarts(), 0) << c.name;
        EXPECT_FALSE(m.inUserMode()) << c.name;
        EXPECT_EQ(m.unknownCommands(), 0u) << c.name;
        EXPECT_EQ(m.printData(), (Bytes{'a', 'f', 't', 'e', 'r', '\n'})) << c.name;
        EXPECT_TRUE(preview.ends_with("after\n")) << c.name << ": " << preview;
    }
}

TEST(SimFramer, EveryCommandHasItsLengthWhateverItsDataSpells) {
    for (const Case& c : Cases())
        EXPECT_EQ(Frames(c.bytes), c.frames) << c.what;
}

TEST(SimFramer, ThePiecesTheBytesComeInDoNotMatter) {
    for (const Case& c : Cases()) {
        std::vector<size_t> everyByte;
        for (size_t i = 1; i < c.bytes.size(); ++i)
            everyByte.push_back(i);
        EXPECT_EQ(Frames(c.bytes, everyByte), c.frames) << c.what << ", byte by byte";
        for (size_t cut = 1; cut < c.bytes.size(); ++cut)
            EXPECT_EQ(Frames(c.bytes, {cut}), c.frames) << c.what << ", cut at " << cut;
    }
}

TEST(SimFramer, KeepsSmallCommandsWholeAndOnlyTheHeadOfLargeOnes) {
    const Bytes small = Cat({{0x1D, 0x28, 0x6B, 0x10, 0x00}, Spelling(16)});
    const Bytes large = Cat({{0x1D, 0x76, 0x30, 0x00, 0x80, 0x00, 0x00, 0x02}, Spelling(128 * 512)});
    std::vector<std::pair<size_t, uint64_t>> seen;
    CommandFramer framer([&](const Frame& f) { seen.emplace_back(f.kept, f.length); });
    framer.Feed(small.data(), small.size());
    for (size_t at = 0; at < large.size(); at += 1000)
        framer.Feed(large.data() + at, std::min<size_t>(1000, large.size() - at));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(small.size(), uint64_t{small.size()}));
    EXPECT_EQ(seen[1], std::make_pair(CommandFramer::kHeadKeep, uint64_t{large.size()}));
}

TEST(SimFramer, AResetForgetsTheCommandBegun) {
    std::vector<Piece> out;
    CommandFramer framer([&](const Frame& f) {
        out.push_back({f.kind, f.shape ? f.shape->name : "", f.length});
    });
    const Bytes begun{0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03};
    framer.Feed(begun.data(), begun.size());
    EXPECT_STREQ(framer.pending()->name, "GS (");
    framer.Reset();
    EXPECT_EQ(framer.pending(), nullptr);
    const Bytes next{0x1D, 0x49, 0x42};
    framer.Feed(next.data(), next.size());
    EXPECT_EQ(out, (std::vector<Piece>{{C, "GS I", 3}}));
}

// The model fed well-formed jobs of random print data, in random pieces: no reply, no state
// change, no unknown command. The fuzz target fuzz_sim_framer does the same with a fuzzer's data.
TEST(SimFramer, RandomPrintDataInsideCommandsNeitherAnswersNorChangesAnything) {
    std::mt19937 random(19);
    for (int round = 0; round < 300; ++round) {
        Bytes source(1 + random() % 4000);
        for (auto& b : source)
            b = static_cast<uint8_t>(random());
        testing::ByteSource s(source.data(), source.size());
        const Bytes job = testing::MakeJob(s, 1 << 20);
        PrinterModel m;
        const auto switches = m.switches();
        for (size_t at = 0; at < job.size();) {
            const size_t n = std::min<size_t>(1 + random() % 300, job.size() - at);
            m.Feed(job.data() + at, n);
            at += n;
        }
        ASSERT_EQ(m.PendingOutput(), 0u) << "round " << round;
        ASSERT_EQ(m.unknownCommands(), 0u) << "round " << round;
        ASSERT_EQ(m.switches(), switches);
        ASSERT_FALSE(m.inUserMode());
        ASSERT_EQ(m.restarts(), 0);
        ASSERT_EQ(m.asbMask(), 0);
        for (const auto& e : m.events())
            ASSERT_TRUE(e.rfind("request", 0) != 0 && e.rfind("write-switch", 0) != 0 &&
                        e.rfind("asb", 0) != 0 && e.find("user-mode") == std::string::npos)
                << e << " in round " << round;
    }
}

} // namespace
} // namespace qtxsim
