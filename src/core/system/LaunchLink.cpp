/*
 * Turns launch text into a link whose kind is set on every path, falling back to a network link
 * without an address.
 */
#include "system/LaunchLink.h"

#include "link/DeviceUri.h"

namespace tarnwell {

LinkSettings LinkForLaunch(std::string_view launchText,
                           const std::function<std::optional<std::string>(const std::string&)>& lookUp,
                           std::string* problem) {
    const std::string text(launchText);
    std::optional<std::string> uriText;
    // A colon decides: "serial:COM1" is parsed as a URI, "office" goes to `lookUp`. Without a
    // `lookUp`, a plain name counts as an unknown printer.
    if (text.find(':') != std::string::npos)
        uriText = text;
    else if (lookUp)
        uriText = lookUp(text);
    auto networkWithoutAddress = [&](std::string why) {
        if (problem) *problem = std::move(why);
        return LinkSettings{NetworkLink{}};
    };
    if (!uriText) return networkWithoutAddress("There is no printer \"" + text + "\" on this system.");
    std::string why;
    const auto uri = ParseDeviceUri(*uriText, &why);
    if (!uri)
        return networkWithoutAddress("The device URI \"" + *uriText + "\" cannot be used: " + why + ".");
    // A readable URI without a usable kind is no error, so `problem` is left alone.
    if (!uri->link.kind()) return NetworkLink{};
    return uri->link;
}

} // namespace tarnwell
