#include "settings/StatusFile.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

MemorySwitchTable Numbered() {
    MemorySwitchTable t;
    for (int s = 1; s <= 8; ++s)
        for (int k = 0; k <= 8; ++k) t.Slot(s)[static_cast<size_t>(k)] = s * 10 + k - 40; // negatives too
    return t;
}

TEST(StatusFile, ImageHoldsSlotsOneTwoSevenEightLittleEndianAndZerosBetween) {
    const StatusImage image = MakeStatusImage(Numbered(), 1);
    ASSERT_EQ(image.size(), 292u);
    // Slot 1, element 1: 1*10 + 1 - 40 = -29 = 0xFFFFFFE3.
    EXPECT_EQ(image[4], 0xE3);
    EXPECT_EQ(image[7], 0xFF);
    for (size_t i = 72; i < 216; ++i) EXPECT_EQ(image[i], 0) << i;
    // Slot 8, element 8: 80 + 8 - 40 = 48.
    EXPECT_EQ(image[252 + 32], 48);
    EXPECT_EQ(image[288], 1);
    EXPECT_EQ(image[291], 0);
}

TEST(StatusFile, RoundTripRestoresTheStoredSlotsAndLeavesTheOthers) {
    const MemorySwitchTable saved = Numbered();
    const StatusImage image = MakeStatusImage(saved, 7);
    MemorySwitchTable loaded;
    for (int s = 1; s <= 8; ++s) loaded.Slot(s).fill(123);
    int32_t flag = 0;
    LoadStatusImage(image.data(), image.size(), loaded, flag);
    EXPECT_EQ(flag, 7);
    for (int s : {1, 2, 7, 8}) EXPECT_EQ(loaded.Slot(s), saved.Slot(s)) << "slot " << s;
    for (int s : {3, 4, 5, 6}) EXPECT_EQ(loaded.Slot(s), (SwitchPins{123, 123, 123, 123, 123, 123, 123, 123, 123}));
}

TEST(StatusFile, AShortFileLoadsWhatItHoldsAndZerosTheRest) {
    const StatusImage image = MakeStatusImage(Numbered(), 1);
    MemorySwitchTable loaded;
    for (int s = 1; s <= 8; ++s) loaded.Slot(s).fill(5);
    int32_t flag = 9;
    LoadStatusImage(image.data(), 100, loaded, flag);
    EXPECT_EQ(loaded.Slot(1), Numbered().Slot(1));
    EXPECT_EQ(loaded.Slot(2), Numbered().Slot(2)); // bytes 36..71 lie inside the first 100
    EXPECT_EQ(loaded.Slot(7), SwitchPins{});
    EXPECT_EQ(loaded.Slot(8), SwitchPins{});
    EXPECT_EQ(flag, 0);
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
