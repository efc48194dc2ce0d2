/*
 * Checks the fixed lists of serial and parallel port names and the lookups that turn a name into a
 * device path.
 */
#include "link/PortNames.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

TEST(PortNames, TheListAndTheDevicesTheyStandFor) {
    const auto& serial = SerialPortNames();
    ASSERT_EQ(serial.size(), 14u);
    EXPECT_EQ(serial.front(), "COM1");
    EXPECT_EQ(serial[8], "COM9");
    // From COM10 on, names carry the Windows device prefix, with each backslash doubled in the
    // literal.
    EXPECT_EQ(serial[9], "\\\\.\\COM10");
    EXPECT_EQ(serial.back(), "\\\\.\\COM14");
    EXPECT_EQ(ParallelPortNames(), (std::vector<std::string>{"LPT1", "LPT2", "LPT3"}));

    EXPECT_EQ(SerialPorts().front().device, "/dev/ttyS0");
    // Names count from 1 but device nodes from 0, so COM14 is ttyS13.
    EXPECT_EQ(SerialPorts().back().device, "/dev/ttyS13");
    EXPECT_EQ(ParallelPorts().back().device, "/dev/lp2");

    // The readers of a name, where a link is described.
    EXPECT_EQ(SerialDeviceFor("COM1"), "/dev/ttyS0");
    EXPECT_EQ(SerialDeviceFor("\\\\.\\COM14"), "/dev/ttyS13");
    EXPECT_EQ(ParallelDeviceFor("LPT3"), "/dev/lp2");
    EXPECT_EQ(SerialDeviceFor("/dev/ttyUSB0"), "/dev/ttyUSB0");
    // A number outside 1 to 14, trailing text or the other kind of port gives an empty path.
    EXPECT_EQ(SerialDeviceFor("COM0"), "");
    EXPECT_EQ(SerialDeviceFor("COM1x"), "");
    EXPECT_EQ(SerialDeviceFor("COM15"), "");
    EXPECT_EQ(SerialDeviceFor("LPT1"), "");
    EXPECT_EQ(ParallelDeviceFor("COM1"), "");
}

} // namespace
} // namespace tarnwell
