/*
 * Picks the title variant from the disc's game code, falling back on the television system.
 */
#include "Frontend/TrademarkVariant.h"

#include <cstring>

#include "platform/dvd.h"
#include "platform/vi.h"

bool ShowTrademarkVariant() {
    if (const DVDDiskID* disc = DVDGetCurrentDiskID()) {
        // Exactly four bytes are compared, so the code needs no terminator.
        if (std::memcmp(disc->gameName, "QX7P", 4) == 0) {
            return false;
        }
        if (std::memcmp(disc->gameName, "QX7E", 4) == 0) {
            return true;
        }
    }
    return VIGetTvFormat() == VI_PAL;
}
