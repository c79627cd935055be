#pragma once
// The picture-search game's heads-up packages: "GlimsyHUDMain.fng" with every child instance its screen
// code looks for (by the raw hashes the package data carries), "GlimsyBidScreen.fng" with the saucer,
// "GlimsyMemoryMatchScreen.fng" with three cards, and the packages they load. Each package echoes the
// messages the game sends it, so a listener hears them in order, and answers as its scripts would when
// they end: the dice "FINISHED" on "STARTCANNON" and "STARTROOSTER", the doors "DOORSCLOSED" and
// "DOORSOPEN" (each after the sounds of its animation: cannon, die, egg and rooster, doors opening,
// closing and slamming), the saucer its idle message on its intro and on "SHOWNUMBER" and its inactive message on
// "FLYAWAY", the HUD "CARDWON" when the win card reaches a panel and "OUTOFTIMEOVER" after its caption,
// and the dispute display (the HUD's "ARBITRATE") "INTROFINISHED", "OUTROFINISHED" and "PENGUINFINISHED"
// after its intro, outro and verdict.
#include <vector>

#include "testing/screen_package_writer.h"

namespace Testing {

class GlimsyHudWriter {
public:
    using File = ScreenPackageWriter::File;

    static std::vector<std::uint8_t> Hud();
    static std::vector<std::uint8_t> BidScreen();
    static std::vector<std::uint8_t> MemoryMatchScreen();
    // The three screens and every package they load.
    static std::vector<File> Files();
};

}  // namespace Testing
