#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarnwell {

// The supported USB printers: the maker's vendor id and each model's product id. The udev rule and
// the README take their ids from here.
struct UsbModel {
    std::string_view tag;   // the Port list's prefix, also what marks a USB link
    std::string_view model; // the model name the printer reports
    uint16_t productId;
};

// The maker's name, as its printers tell it and as the print system's own USB URIs spell it.
inline constexpr char kMakerName[] = "KESTRAN";
inline constexpr uint16_t kMakerVendorId = 0x2d37;
inline constexpr std::array<UsbModel, 2> kUsbModels{{
    {"K510:", "QTX-K510", 0x0510},
    {"K512:", "QTX-K512", 0x0512},
}};

} // namespace tarnwell
