/*
 * Reads a printer's replies over a scripted transport and checks both the result and the exact
 * waits and read sizes used to get it. Serial and parallel links are read byte by byte with short
 * waits, USB and Ethernet links in blocks after one longer wait, and the same reply has to survive
 * both ways. Most tests queue the bytes first, then call the reader, then look at what it
 * consumed. Replies carry no number that ties them to a question, so whatever is left of one would
 * be taken for the next; many checks therefore ask that nothing remains. The limits on retries and
 * flushing keep a silent or endlessly sending device from holding the reader for good.
 */
#include "protocol/ReplyReader.h"
#include "link/PrinterLink.h"
#include "protocol/Conversations.h"

#include "Recorders.h"
#include "SimTransport.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

using testing::RecordingPauser;
using testing::ScriptedTransport;
using Bytes = std::vector<uint8_t>;

// Eleven bytes: the header 37, the marker 21, eight pin characters as ASCII "1" (31) or "0" (30),
// and the closing 00. Here pins 1 and 8 are on and the six between them off.
const Bytes kSwitchReply{0x37, 0x21, 0x31, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31, 0x00};

// Joins a link, its scripted transport and a reader for one kind of interface. The members are
// destroyed in reverse order, so the reader goes before the link and the pauser it works with.
struct Fixture {
    explicit Fixture(InterfaceType type) {
        auto t = std::make_unique<ScriptedTransport>();
        // Taken before the move, because the link owns the transport from then on; the plain
        // pointer stays good while the link keeps it.
        script = t.get();
        link.Attach(std::move(t), type);
        reader = std::make_unique<ReplyReader>(link, pauser);
    }
    PrinterLink link;
    ScriptedTransport* script = nullptr;
    RecordingPauser pauser;
    std::unique_ptr<ReplyReader> reader;
};

// The interface type alone picks the way of reading, and the caller must not notice which one was
// used.
TEST(ReplyReader, SwitchReplyGivesTheSamePinsOnBothLinkStyles) {
    for (InterfaceType type : {InterfaceType::Serial, InterfaceType::Usb}) {
        Fixture f(type);
        f.script->Stream(kSwitchReply);
        const SwitchReply reply = f.reader->ReadSwitchReply(false);
        EXPECT_TRUE(reply.answered);
        EXPECT_EQ(reply.pins[8], PinOn);
        for (int k = 2; k <= 7; ++k)
            EXPECT_EQ(reply.pins[k], PinOff) << "pin " << k;
        EXPECT_EQ(reply.pins[1], PinOn);
    }
}

TEST(ReplyReader, ByteBySwitchReplyReadsHeaderThenTenBytesAfterOneWait) {
    Fixture f(InterfaceType::Serial);
    f.script->Stream(kSwitchReply);
    f.reader->ReadSwitchReply(false);
    EXPECT_EQ(f.pauser.waits, (std::vector<int>{100}));
    // The header is read alone so that it can be checked first; the other ten bytes are then asked
    // for at once.
    EXPECT_EQ(f.script->readSizes, (std::vector<uint32_t>{1, 10}));
}

// Sixteen is more than the eleven bytes of a reply, so a whole reply fits in one read and no
// second one follows.
TEST(ReplyReader, BlockSwitchReplyWaits200AndReadsSixteen) {
    Fixture f(InterfaceType::Ethernet);
    f.script->Answer(kSwitchReply);
    f.reader->ReadSwitchReply(false);
    EXPECT_EQ(f.pauser.waits, (std::vector<int>{200}));
    EXPECT_EQ(f.script->readSizes, (std::vector<uint32_t>{16}));
}

// A block link may bring a switch reply in two reads: the rest is asked for, no more, and the
// reply counts whole wherever it was cut.
TEST(ReplyReader, ABlockSwitchReplyThatComesInTwoReadsIsReadWhole) {
    for (InterfaceType type : {InterfaceType::Usb, InterfaceType::Ethernet}) {
        // Tries all ten places where the eleven bytes can be split, from the header alone up to
        // everything but the closing 00.
        for (size_t cut = 1; cut < kSwitchReply.size(); ++cut) {
            Fixture f(type);
            const auto at = kSwitchReply.begin() + static_cast<std::ptrdiff_t>(cut);
            f.script->Answer(Bytes(kSwitchReply.begin(), at));
            f.script->Answer(Bytes(at, kSwitchReply.end()));
            const SwitchReply reply = f.reader->ReadSwitchReply(false);
            const std::string where = "link " + std::to_string(static_cast<int>(type)) + ", cut after " +
                                      std::to_string(cut) + " bytes";
            EXPECT_TRUE(reply.answered) << where;
            EXPECT_EQ(reply.pins[1], PinOn) << where;
            for (int k = 2; k <= 7; ++k)
                EXPECT_EQ(reply.pins[k], PinOff) << where << ", pin " << k;
            EXPECT_EQ(reply.pins[8], PinOn) << where;
            // The second read asks for just what is missing: after a cut at 4 bytes the sizes are
            // 16 and 7. Asking for more could take in the start of the next reply.
            EXPECT_EQ(f.script->readSizes,
                      (std::vector<uint32_t>{16, static_cast<uint32_t>(kSwitchReply.size() - cut)}))
                << where;
            EXPECT_TRUE(f.script->script.empty()) << where;
        }
    }
}

TEST(ReplyReader, StrayByteBeforeTheHeaderIsSkippedWhenWaitingForIt) {
    Fixture f(InterfaceType::Parallel);
    Bytes stream{0x41};
    stream.insert(stream.end(), kSwitchReply.begin(), kSwitchReply.end());
    f.script->Stream(stream);
    // With true the reader looks for the header and passes over bytes that are not 37, so the 41
    // in front does no harm.
    const SwitchReply reply = f.reader->ReadSwitchReply(true);
    EXPECT_TRUE(reply.answered);
    EXPECT_EQ(reply.pins[8], PinOn);
    EXPECT_EQ(reply.pins[1], PinOn);
}

// A reply shifted by a stray byte would put each pin's value on its neighbour; it counts as no
// reply, and what is left of it is read away before anything else is asked.
TEST(ReplyReader, AStrayByteBeforeAReplyThatIsNotWaitedForSpoilsOnlyThatReply) {
    for (InterfaceType type : {InterfaceType::Serial, InterfaceType::Usb}) {
        Fixture f(type);
        Bytes stream{0x41};
        stream.insert(stream.end(), kSwitchReply.begin(), kSwitchReply.end());
        // The byte-wise link gets a stream it can take in small reads, the block link gets
        // everything as one answer, which is how each would see the stray byte.
        if (type == InterfaceType::Serial)
            f.script->Stream(stream);
        else
            f.script->Answer(stream);
        // With false the first byte has to be the header. 41 is not, so the reply is given up
        // although a good one follows directly.
        const SwitchReply reply = f.reader->ReadSwitchReply(false);
        EXPECT_FALSE(reply.answered);
        for (int k = 1; k <= 8; ++k)
            EXPECT_EQ(reply.pins[k], PinNoChange) << k;
        EXPECT_TRUE(f.script->stream.empty() && f.script->script.empty()) << "the rest was read away";
    }
}

// Only a reply framed as 37 21, eight "0"/"1" characters and 00 counts.
TEST(ReplyReader, ASwitchReplyCountsOnlyWhenItsFramingIsRight) {
    // A refused reply has to leave all eight pins at "no change", including those whose characters
    // were good, so that half a reply never passes for a setting.
    struct Case {
        const char* what;
        Bytes reply;
    };
    const std::vector<Case> cases{
        {"wrong header", {0x38, 0x21, '1', '0', '0', '0', '0', '0', '0', '1', 0x00}},
        {"wrong marker", {0x37, 0x22, '1', '0', '0', '0', '0', '0', '0', '1', 0x00}},
        {"wrong terminator", {0x37, 0x21, '1', '0', '0', '0', '0', '0', '0', '1', 0x01}},
        {"pin character 2", {0x37, 0x21, '1', '0', '0', '2', '0', '0', '0', '1', 0x00}},
        {"pin character A", {0x37, 0x21, '1', '0', '0', '0', '0', '0', 'A', '1', 0x00}},
        {"cut short", {0x37, 0x21, '1', '0', '0', '0', '0'}},
    };
    for (InterfaceType type : {InterfaceType::Serial, InterfaceType::Usb}) {
        // The framing rule holds whether or not the reader searches for the header, so each bad
        // reply goes through both ways on both kinds of link: 24 runs.
        for (bool wait : {false, true}) {
            for (const Case& c : cases) {
                Fixture f(type);
                if (type == InterfaceType::Serial)
                    f.script->Stream(c.reply);
                else
                    f.script->Answer(c.reply);
                const SwitchReply reply = f.reader->ReadSwitchReply(wait);
                EXPECT_FALSE(reply.answered) << c.what;
                for (int k = 1; k <= 8; ++k)
                    EXPECT_EQ(reply.pins[k], PinNoChange) << c.what << " pin " << k;
            }
            // The counter-check: the right reply passes with the same link and flag, so the
            // refusals above come from the framing and not from the setup.
            Fixture good(type);
            if (type == InterfaceType::Serial)
                good.script->Stream(kSwitchReply);
            else
                good.script->Answer(kSwitchReply);
            EXPECT_TRUE(good.reader->ReadSwitchReply(wait).answered);
        }
    }
}

TEST(ReplyReader, MissingSwitchReplyLeavesEveryPinUnchangedAndEnds) {
    for (InterfaceType type : {InterfaceType::Serial, InterfaceType::Usb}) {
        for (bool wait : {false, true}) {
            Fixture f(type);
            const SwitchReply reply = f.reader->ReadSwitchReply(wait);
            EXPECT_FALSE(reply.answered);
            for (int k = 1; k <= 8; ++k)
                EXPECT_EQ(reply.pins[k], PinNoChange);
            // The header's reads, then the quiet rounds that make sure nothing of it is left.
            EXPECT_LE(f.script->readSizes.size(),
                      static_cast<size_t>(ReplyReader::kMaxEmptyReads + 1 + ReplyReader::kQuietRounds));
        }
    }
}

TEST(ReplyReader, EndlessGarbageBeforeAHeaderThatNeverComesEnds) {
    Fixture f(InterfaceType::Serial);
    // More bytes than the reader may take: the search has to stop at a limit of its own, since a
    // stream without a 37 never gives it a reason to.
    f.script->Stream(Bytes(5000, 0x41));
    const SwitchReply reply = f.reader->ReadSwitchReply(true);
    EXPECT_FALSE(reply.answered);
    EXPECT_LT(f.script->readSizes.size(), 400u);
}

TEST(ReplyReader, TextReplyDropsEveryHeaderByteBytewiseButOnlyTheFirstInABlock) {
    // 5F opens a text reply but is also the underscore. Read byte by byte, each 5F is dropped and
    // "AB" is left; in a block only the one in front goes, and the second stays as a character,
    // giving "A_B".
    const Bytes reply{0x5F, 0x41, 0x5F, 0x42, 0x00};
    Fixture serial(InterfaceType::Serial);
    serial.script->Stream(reply);
    EXPECT_EQ(serial.reader->ReadTextReply(16), "AB");
    EXPECT_EQ(serial.pauser.waits, (std::vector<int>{100}));

    Fixture usb(InterfaceType::Usb);
    usb.script->Answer(reply);
    EXPECT_EQ(usb.reader->ReadTextReply(16), "A_B");
    EXPECT_EQ(usb.pauser.waits, (std::vector<int>{200}));
}

TEST(ReplyReader, BlockTextWithoutTerminatorEndsAtTheEndOfTheBlock) {
    Fixture f(InterfaceType::Ethernet);
    // The 5F and twenty letters make 21 bytes against a block of 16. After the header there is
    // room for 15, "a" to "o", and no 00 is needed to end the text.
    Bytes block{0x5F};
    for (int i = 0; i < 20; ++i)
        block.push_back(static_cast<uint8_t>('a' + i));
    f.script->Answer(block);
    EXPECT_EQ(f.reader->ReadTextReply(16), "abcdefghijklmno"); // bytes 1..15 of the 16-byte block
}

// A text longer than its block: the block's part is the text, and the rest is read away up to
// its 00, however it comes, so that the next reply is read as itself.
TEST(ReplyReader, ALongBlockTextIsReadToItsEndAndTheNextReplyIsItsOwn) {
    const auto textReply = [](const std::string& text) {
        // The closing 00 is added as a string of length one, because a "\0" literal would be taken
        // as an empty C string and add nothing.
        const std::string framed = "\x5f" + text + std::string(1, '\0');
        return Bytes(framed.begin(), framed.end());
    };
    // The letters run on in a cycle, so a piece lost or read twice inside the text would show up
    // in the comparison.
    std::string firmware;
    for (int i = 0; i < 3000; ++i)
        firmware += static_cast<char>('A' + i % 26);
    for (InterfaceType type : {InterfaceType::Usb, InterfaceType::Ethernet}) {
        // 63 is the edge: 5F and 63 characters fill the 64-byte block exactly, and only the 00 is
        // left over. At 64 one character and the 00 remain. The longer texts need many further
        // reads to reach their end.
        for (size_t length : {63u, 64u, 100u, 200u, 1100u, 3000u}) {
            const std::string text = firmware.substr(0, length);
            const Bytes reply = textReply(text);
            // As one piece, and as a stream that brings at most one read's worth at a time.
            for (bool pieces : {false, true}) {
                Fixture f(type);
                const std::string where =
                    std::to_string(length) + " characters" + (pieces ? " in pieces" : "");
                if (pieces) {
                    // Ten bytes at a time make the 64-byte block itself come in several reads, so
                    // a short read must not be taken for the end of the text.
                    for (size_t at = 0; at < reply.size(); at += 10)
                        f.script->Answer(Bytes(
                            reply.begin() + static_cast<std::ptrdiff_t>(at),
                            reply.begin() + static_cast<std::ptrdiff_t>(std::min(at + 10, reply.size()))));
                } else {
                    f.script->Answer(reply);
                }
                EXPECT_EQ(f.reader->ReadTextReply(64), text.substr(0, 63)) << where;
                EXPECT_TRUE(f.script->script.empty()) << where << ": the rest is left for the next reply";
                // The real proof that the rest was read away: a leftover tail would come first and
                // be returned in place of this text.
                f.script->Answer(textReply("ENGLISH"));
                EXPECT_EQ(f.reader->ReadTextReply(64), "ENGLISH") << where;
                // One wait for each reply; reading on to the end of a long text adds none.
                EXPECT_EQ(f.pauser.waits, (std::vector<int>{200, 200})) << where;
            }
        }
    }
}

TEST(ReplyReader, NothingArrivingGivesAnEmptyTextAndABlockIsAskedTwice) {
    Fixture usb(InterfaceType::Usb);
    EXPECT_EQ(usb.reader->ReadTextReply(64), "");
    // A block link that brings nothing is asked once more with the same size, and then the reply
    // counts as missing.
    EXPECT_EQ(usb.script->readSizes, (std::vector<uint32_t>{64, 64}));

    Fixture serial(InterfaceType::Serial);
    EXPECT_EQ(serial.reader->ReadTextReply(16), "");
    // Byte by byte, the reader gives up after a fixed number of empty reads.
    EXPECT_EQ(serial.script->readSizes.size(), static_cast<size_t>(ReplyReader::kMaxEmptyReads));
}

TEST(ReplyReader, UnfinishedBytewiseTextCountsAsMissing) {
    Fixture f(InterfaceType::Serial);
    f.script->Stream({0x5F, 'Q', 'T', 'X'});
    // Here the 00 is required: without it "QTX" might be only the start of a longer name, so
    // nothing is returned. A block differs, as its own end also ends the text.
    EXPECT_EQ(f.reader->ReadTextReply(16), "");
}

TEST(ReplyReader, NegativeCountsReadAsNothing) {
    // A transport that opens but whose reads all fail, with a count of the calls made.
    struct Failing final : Transport {
        int Configure(const LinkSettings&) override { return 1; }
        int Open() override { return 1; }
        void Close() override {}
        uint32_t Write(const uint8_t*, uint32_t) override { return 0; }
        int32_t Read(uint8_t*, uint32_t) override {
            ++reads;
            // A negative count has to be caught before it is used as a length, where it would turn
            // into a very large unsigned number.
            return -1;
        }
        int reads = 0;
    };
    PrinterLink link;
    auto failing = std::make_unique<Failing>();
    Failing* t = failing.get();
    link.Attach(std::move(failing), InterfaceType::Ethernet);
    RecordingPauser pauser;
    ReplyReader reader(link, pauser);
    // The caller gets 0 bytes and never the -1, so it needs no separate case for a failed read.
    EXPECT_EQ(reader.blockRead(16, std::chrono::milliseconds(200)), 0);
    EXPECT_EQ(t->reads, 2); // a failed read is read again, like an empty one
    EXPECT_FALSE(reader.ReadVersionReply());
}

TEST(ReplyReader, VersionReplyOnBlockLinksIsOneBlockAfter200) {
    Fixture ok(InterfaceType::Usb);
    // The answer is recognised by 63 in first place; the byte after it is not looked for.
    ok.script->Answer({0x63, 0x01});
    EXPECT_TRUE(ok.reader->ReadVersionReply());
    EXPECT_EQ(ok.pauser.waits, (std::vector<int>{200}));

    Fixture late(InterfaceType::Ethernet);
    // In a block 63 counts only as the first byte. There is no second try that could skip the 41,
    // unlike on a byte-wise link.
    late.script->Answer({0x41, 0x63});
    EXPECT_FALSE(late.reader->ReadVersionReply());
    EXPECT_EQ(late.pauser.waits, (std::vector<int>{200}));
}

TEST(ReplyReader, VersionReplyBytewiseAcceptsALate63WithinTenRetries) {
    Fixture f(InterfaceType::Serial);
    f.script->Stream({0x41, 0x42, 0x43, 0x63});
    EXPECT_TRUE(f.reader->ReadVersionReply());
    // One wait goes before each single-byte read: 41, 42 and 43 are passed over and 63 is the
    // fourth, which makes four waits of 100 ms.
    EXPECT_EQ(f.pauser.waits, (std::vector<int>{100, 100, 100, 100}));

    Fixture none(InterfaceType::Parallel);
    EXPECT_FALSE(none.reader->ReadVersionReply());
    // The first try and ten more make eleven reads, so a silent printer costs about 1.1 s on this
    // path.
    EXPECT_EQ(none.pauser.waits, std::vector<int>(11, 100));
    EXPECT_EQ(none.script->readSizes, std::vector<uint32_t>(11, 1));
}

TEST(ReplyReader, FlushesWaitAsFixed) {
    Fixture fixed(InterfaceType::Serial);
    fixed.reader->FlushFixed();
    // FlushFixed waits its five rounds even when nothing arrives.
    EXPECT_EQ(fixed.pauser.waits, std::vector<int>(5, 100));

    Fixture quiet(InterfaceType::Serial);
    quiet.script->Stream({0x41, 0x00, 0x42});
    quiet.reader->FlushUntilQuiet();
    // 41 (noisy), 00 (quiet), 42 (noisy, starts over), then five quiet rounds.
    EXPECT_EQ(quiet.pauser.waits, std::vector<int>(8, 50));

    // Neither flush does anything on a block link: no wait and no read.
    Fixture block(InterfaceType::Usb);
    block.reader->FlushFixed();
    block.reader->FlushUntilQuiet();
    EXPECT_TRUE(block.pauser.waits.empty());
    EXPECT_TRUE(block.script->readSizes.empty());
}

TEST(ReplyReader, FlushUntilQuietGivesUpOnAPrinterThatNeverFallsQuiet) {
    Fixture f(InterfaceType::Serial);
    // A byte in every round starts the count of quiet rounds over each time, so only the cap on
    // the total can end this.
    f.script->Stream(Bytes(1000, 0x41));
    f.reader->FlushUntilQuiet();
    EXPECT_EQ(f.pauser.waits.size(), static_cast<size_t>(ReplyReader::kMaxFlushRounds));
}

// The network search's first question: only DLE EOT 1 goes out, and only one byte of the status
// reply's fixed form (bits 1 and 4 set, bits 0 and 7 clear) counts as a receipt printer's answer.
TEST(RealTimeStatusQuery, OnlyOneByteOfTheReplysFixedFormIsAPrintersAnswer) {
    struct Case {
        std::vector<Bytes> reads; // what each read brings
        CheckFailure result;
    };
    // Only bits 0, 1, 4 and 7 decide, which is the mask 0x93: 0x1A and 0x7E both leave 0x12 under
    // it and pass, while 0x13, 0x92, 0x02 and 0x10 do not. The length counts as well, so two bytes
    // that are each right are still refused, and no byte at all is told apart as NoAnswer.
    const std::vector<Case> cases{
        {{{0x12}}, CheckFailure::None},        // ready
        {{{0x1A}}, CheckFailure::None},        // off line (bit 3)
        {{{0x7E}}, CheckFailure::None},        // every other bit set as well
        {{{0x13}}, CheckFailure::NotAPrinter}, // bit 0 set
        {{{0x92}}, CheckFailure::NotAPrinter}, // bit 7 set
        {{{0x02}}, CheckFailure::NotAPrinter}, // bit 4 clear
        {{{0x10}}, CheckFailure::NotAPrinter}, // bit 1 clear
        {{{0x00}}, CheckFailure::NotAPrinter},
        {{{0x12, 0x12}}, CheckFailure::NotAPrinter}, // more than the one byte
        {{{'H', 'T', 'T', 'P', '/', '1', '.', '0'}}, CheckFailure::NotAPrinter},
        {{{}}, CheckFailure::NoAnswer},
    };
    for (const Case& c : cases) {
        Fixture f(InterfaceType::Ethernet);
        for (const Bytes& r : c.reads)
            f.script->Answer(r);
        EXPECT_EQ(QueryRealTimeStatus(f.link), c.result) << ::testing::PrintToString(c.reads);
        // One question for each check, even after a wrong answer or none: a device that is not a
        // printer must not be sent anything further.
        ASSERT_EQ(f.script->writes.size(), 1u);
        EXPECT_EQ(f.script->writes[0], (Bytes{0x10, 0x04, 0x01}));
    }
}

} // namespace
} // namespace tarnwell
