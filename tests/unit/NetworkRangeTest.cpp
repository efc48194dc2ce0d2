// The network ranges discovery searches.

#include "fleet/NetworkDiscovery.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

// Parsing masks the host bits away, fills in port 9100 when the text gives none, and counts only
// addresses a host can have. Checking the first and last address pins both ends of that count.
TEST(NetworkRange, ReadsRangesAndPorts) {
    struct Case {
        const char* text;
        const char* range; // as Text() gives it
        uint64_t count;
        const char* first;
        const char* last;
    };
    // Up to /30 the network and broadcast addresses are left out: a /22 spans 1024 addresses and
    // yields 1022, ending at 172.16.3.254. A /31 and a bare address, read as /32, keep all of
    // theirs, 2 and 1.
    const std::vector<Case> cases{
        {"192.168.1.0/24", "192.168.1.0/24:9100", 254, "192.168.1.1", "192.168.1.254"},
        {"192.168.1.77/24:9101", "192.168.1.0/24:9101", 254, "192.168.1.1", "192.168.1.254"},
        {"127.0.0.0/28", "127.0.0.0/28:9100", 14, "127.0.0.1", "127.0.0.14"},
        {"10.1.2.3", "10.1.2.3/32:9100", 1, "10.1.2.3", "10.1.2.3"},
        {"10.1.2.3:4000", "10.1.2.3/32:4000", 1, "10.1.2.3", "10.1.2.3"},
        {"10.1.2.2/31", "10.1.2.2/31:9100", 2, "10.1.2.2", "10.1.2.3"},
        {"10.1.2.0/30", "10.1.2.0/30:9100", 2, "10.1.2.1", "10.1.2.2"},
        {"172.16.0.0/22", "172.16.0.0/22:9100", 1022, "172.16.0.1", "172.16.3.254"},
        {"172.16.0.0/16", "172.16.0.0/16:9100", 65534, "172.16.0.1", "172.16.255.254"},
        {"192.168.01.0/24", "192.168.1.0/24:9100", 254, "192.168.1.1", "192.168.1.254"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto r = ParseNetworkRange(c.text, &why);
        // This has to end the test on failure, because the lines below dereference r.
        ASSERT_TRUE(r) << c.text << ": " << why;
        EXPECT_EQ(r->Text(), c.range);
        EXPECT_EQ(r->count(), c.count) << c.text;
        EXPECT_EQ(AddressText(r->AddressAt(0)), c.first) << c.text;
        // Offsets run from 0 to count() - 1, so 253 is the last one of a /24.
        EXPECT_EQ(AddressText(r->AddressAt(r->count() - 1)), c.last) << c.text;
    }
    // A /22 is searched as it is; anything wider needs the user to insist.
    EXPECT_LE(ParseNetworkRange("10.0.0.0/22")->count(), NetworkRange::kUnforcedAddresses);
    // A /21 yields 2046 addresses where a /22 yields 1022, so the limit lies between the two.
    EXPECT_GT(ParseNetworkRange("10.0.0.0/21")->count(), NetworkRange::kUnforcedAddresses);
    EXPECT_EQ(RangeAround(0x7F000105, 9100).Text(), "127.0.1.0/24:9100");
}

TEST(NetworkRange, RefusesWhatIsNoRange) {
    struct Case {
        const char* text;
        const char* says;
    };
    // A slash or colon with nothing after it is refused, not replaced by the default prefix or
    // port.
    const std::vector<Case> cases{
        {"", "is not a network"},
        {"192.168.1", "is not a network"},
        {"192.168.1.0.5/24", "is not a network"},
        {"192.168.1.256/24", "is not a network"},
        {"192.168.1.0/33", "bad prefix length"},
        {"192.168.1.0/", "bad prefix length"},
        {"192.168.1.0/24:0", "bad TCP port"},
        {"192.168.1.0/24:65536", "bad TCP port"},
        {"192.168.1.0/24:", "bad TCP port"},
        {"printers.local/24", "is not a network"},
        {"10.0.0.0/8", "spans 16777216 addresses; search at most a /16"},
        {"0.0.0.0/16", "holds no printer addresses"},
        {"224.0.0.0/24", "holds no printer addresses"},
        {"255.255.255.255", "holds no printer addresses"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(ParseNetworkRange(c.text, &why)) << c.text;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << ": " << why;
    }
}

} // namespace
} // namespace tarnwell
