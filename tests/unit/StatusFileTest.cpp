/*
 * Checks the fixed 292-byte image that carries a switch table to and from a status file, and the
 * tests for accepting a file. The image is eight records of nine 4-byte little-endian integers,
 * then a 4-byte flag at offset 288, so element k of slot s starts at (s - 1) * 36 + k * 4. Slots 3
 * to 6 are written as zeros and left alone on loading. Loading itself takes pin and flag values
 * that StatusImageProblem rejects, so the two are tested apart.
 */
#include "settings/StatusFile.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

// No two elements share a value, so one stored in the wrong place shows up. Slot 1 runs from -30
// to -22 and slot 8 from 40 to 48.
MemorySwitchTable Numbered() {
    MemorySwitchTable t;
    for (int s = 1; s <= 8; ++s)
        for (int k = 0; k <= 8; ++k)
            t.Slot(s)[static_cast<size_t>(k)] = s * 10 + k - 40; // negatives too
    return t;
}

TEST(StatusFile, ImageHoldsSlotsOneTwoSevenEightLittleEndianAndZerosBetween) {
    const StatusImage image = MakeStatusImage(Numbered(), 1);
    ASSERT_EQ(image.size(), 292u);
    // Slot 1, element 1: 1*10 + 1 - 40 = -29 = 0xFFFFFFE3.
    EXPECT_EQ(image[4], 0xE3);
    EXPECT_EQ(image[7], 0xFF);
    // Bytes 72 to 215 are the records of slots 3 to 6 (2 * 36 up to 6 * 36). The table holds
    // numbers there, so the zeros show that they were not copied.
    for (size_t i = 72; i < 216; ++i)
        EXPECT_EQ(image[i], 0) << i;
    // Slot 8, element 8: 80 + 8 - 40 = 48.
    EXPECT_EQ(image[252 + 32], 48);
    EXPECT_EQ(image[288], 1);
    EXPECT_EQ(image[291], 0);
}

TEST(StatusFile, RoundTripRestoresTheStoredSlotsAndLeavesTheOthers) {
    const MemorySwitchTable saved = Numbered();
    const StatusImage image = MakeStatusImage(saved, 7);
    MemorySwitchTable loaded;
    // 123 occurs nowhere in the saved table, whose largest value is 48, so a slot still holding it
    // was not written.
    for (int s = 1; s <= 8; ++s)
        loaded.Slot(s).fill(123);
    int32_t flag = 0;
    LoadStatusImage(image.data(), image.size(), loaded, flag);
    EXPECT_EQ(flag, 7);
    for (int s : {1, 2, 7, 8})
        EXPECT_EQ(loaded.Slot(s), saved.Slot(s)) << "slot " << s;
    for (int s : {3, 4, 5, 6})
        EXPECT_EQ(loaded.Slot(s), (SwitchPins{123, 123, 123, 123, 123, 123, 123, 123, 123}));
}

TEST(StatusFile, AShortFileLoadsWhatItHoldsAndZerosTheRest) {
    const StatusImage image = MakeStatusImage(Numbered(), 1);
    MemorySwitchTable loaded;
    for (int s = 1; s <= 8; ++s)
        loaded.Slot(s).fill(5);
    int32_t flag = 9;
    // Slots 7 and 8 start at bytes 216 and 252 and the flag at 288, all past the cut. The 5s and
    // the 9 set beforehand prove that zeros are really stored.
    LoadStatusImage(image.data(), 100, loaded, flag);
    EXPECT_EQ(loaded.Slot(1), Numbered().Slot(1));
    EXPECT_EQ(loaded.Slot(2), Numbered().Slot(2)); // bytes 36..71 lie inside the first 100
    EXPECT_EQ(loaded.Slot(7), SwitchPins{});
    EXPECT_EQ(loaded.Slot(8), SwitchPins{});
    EXPECT_EQ(flag, 0);
}

// Only an image of exactly the size, with pins of 0, 1 or 2 and a flag of 0 or 1, is one this
// program wrote; the first problem found is named.
TEST(StatusFile, AnImageThisProgramDidNotWriteIsNamedAsSuch) {
    MemorySwitchTable table;
    for (int s = 1; s <= 8; ++s)
        for (int k = 1; k <= 8; ++k)
            table.Slot(s)[static_cast<size_t>(k)] = (s + k) % 3; // 0, 1 and 2
    const StatusImage image = MakeStatusImage(table, 1);
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes(image.begin(), image.end());
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        std::vector<uint8_t> bytes;
        const char* problem;
    };
    std::vector<uint8_t> longer(image.begin(), image.end());
    longer.push_back(0);
    const std::vector<Case> cases{
        {std::vector<uint8_t>(image.begin(), image.end()), ""},
        {with(1 * 36 + 3 * 4, 2), ""}, // 2 (off), the largest meaning of a pin
        {std::vector<uint8_t>(image.begin(), image.end() - 1), "it is 291 bytes long; a status file is 292."},
        {longer, "it is 293 bytes long; a status file is 292."},
        {with(1 * 36 + 3 * 4, 3), "memory switch 2, pin 3 holds 3, a value this program never writes."},
        {with(7 * 36 + 8 * 4 + 3, 0xFF),
         "memory switch 12, pin 8 holds -16777215, a value this program never writes."},
        {with(6 * 36, 1), "the unused first value of memory switch 11 is 1, not 0."},
        {with(2 * 36 + 4, 1), "the record of memory switch 3 is not empty, which this program never writes."},
        {with(288, 2), "its initialized flag is 2, not 0 or 1."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusImageProblem(c.bytes.data(), c.bytes.size()), c.problem)
            << c.bytes.size() << " bytes";
}

TEST(StatusFile, OnlyNamesEndingInLowerCaseStsAreTaken) {
    EXPECT_TRUE(HasStatusFileName("/home/u/Noname.sts"));
    EXPECT_TRUE(HasStatusFileName("x.sts"));
    EXPECT_TRUE(HasStatusFileName("/tmp/ests")); // only the last three characters are looked at
    EXPECT_FALSE(HasStatusFileName("/home/u/Noname.STS"));
    EXPECT_FALSE(HasStatusFileName("/home/u/Noname"));
    EXPECT_FALSE(HasStatusFileName("/home/sts/x"));
    EXPECT_FALSE(HasStatusFileName("st"));
}

} // namespace
} // namespace tarnwell
