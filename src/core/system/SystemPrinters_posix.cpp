/*
 * Supplies the CUPS implementation as the platform's SystemPrinters; the caller owns it.
 */
#include "system/CupsPrinters.h"

namespace tarnwell {

std::unique_ptr<SystemPrinters> MakeSystemPrinters() {
    return std::make_unique<CupsPrinters>();
}

} // namespace tarnwell
