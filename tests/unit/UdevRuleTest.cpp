/*
 * Holds the udev rules file and the model table kUsbModels together, so that a model added to one
 * without the other fails. Each rule line is split into items, its vendor and product ids are
 * collected under its subsystem, and the result must equal the ids built from the table.
 */
#include "link/UsbModels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace tarnwell {
namespace {

// Parses the rules as udev reads them: a rule is a line of comma-separated KEY OP "VALUE" items.
TEST(UdevRule, EveryRuleIsWellFormedAndTheRulesMatchTheModelTable) {
    std::ifstream in(UDEV_RULES_FILE);
    ASSERT_TRUE(in) << UDEV_RULES_FILE;
    const std::regex item(R"re(\s*([A-Z]+(\{[A-Za-z_]+\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*)re");
    // The printer node and the USB device file, each for every model.
    std::map<std::string, std::set<std::pair<std::string, std::string>>> ids;
    std::string line;
    int rules = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        ++rules;
        std::map<std::string, std::string> keys;
        size_t start = 0;
        // The <= lets a comma at the end of a line yield one last empty item, which the pattern
        // rejects. Values must hold no comma themselves, as the split ignores quotes.
        while (start <= line.size()) {
            size_t comma = line.find(',', start);
            if (comma == std::string::npos) comma = line.size();
            std::smatch m;
            const std::string part = line.substr(start, comma - start);
            ASSERT_TRUE(std::regex_match(part, m, item)) << "malformed item '" << part << "'";
            // The operator is part of the key, so a rule that assigns with = where it should
            // compare with == is not found below.
            keys[m[1].str() + m[3].str()] = m[4];
            start = comma + 1;
        }
        // A missing key reads as an empty string, so a rule without a subsystem is filed under ""
        // and fails the last comparison.
        const std::string subsystem = keys["SUBSYSTEM=="];
        if (subsystem == "usbmisc") {
            EXPECT_EQ(keys["KERNEL=="], "lp[0-9]*");
        }
        if (subsystem == "usb") {
            EXPECT_EQ(keys["ENV{DEVTYPE}=="], "usb_device");
        }
        EXPECT_EQ(keys["TAG+="], "uaccess");
        ids[subsystem].emplace(keys["ATTRS{idVendor}=="], keys["ATTRS{idProduct}=="]);
    }
    std::set<std::pair<std::string, std::string>> table;
    char vendor[8], product[8];
    std::snprintf(vendor, sizeof vendor, "%04x", kMakerVendorId);
    for (const UsbModel& m : kUsbModels) {
        // Four lower-case digits with leading zeros: 0x512 becomes "0512".
        std::snprintf(product, sizeof product, "%04x", m.productId);
        table.emplace(vendor, product);
    }
    // The sets would swallow a repeated rule; the count does not.
    EXPECT_EQ(rules, static_cast<int>(2 * kUsbModels.size()));
    EXPECT_EQ(ids, (std::map<std::string, std::set<std::pair<std::string, std::string>>>{
                       {"usb", table}, {"usbmisc", table}}));
}

} // namespace
} // namespace tarnwell
