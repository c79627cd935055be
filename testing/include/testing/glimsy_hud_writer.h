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
#include <cstdint>
#include <string>
#include <vector>

#include "testing/screen_package_writer.h"

namespace Testing {

class GlimsyHudWriter {
public:
    using File = ScreenPackageWriter::File;

    static std::vector<std::uint8_t> Hud(bool drawnCard = false);
    static std::vector<std::uint8_t> BidScreen();
    static std::vector<std::uint8_t> MemoryMatchScreen();
    // The three screens and every package they load. Without a font the card ("GlimsyCard.fng") only
    // carries its objects, for fixtures; with one it is drawn as below.
    static std::vector<File> Files(const std::string& cardFont = {});

    // The drawn card, in its package's layout units about its centre: the face kCardWidth x kCardHeight on
    // the texture kCardFace, six copies tinted kCardColours (green, red, blue, orange, yellow, purple; 0xAARRGGBB),
    // all hidden until the game shows one; the picture "CARDIMAGE" kCardImageSize square centred at
    // (0, kCardImageY); the letters "LETTER1" to "LETTER5" kLetterSize square, centred at kFirstLetterX +
    // kLetterStep i, kLetterY; the text "CARDSTRING" in the font, white, centred on x 0 with its top at
    // kCardTextY, at kCardTextSize. The HUD's card stands at (kCardX, kCardY) of the HUD's layout (its
    // origin the middle of the screen, 2/3 of a pixel a unit across and 0.6222 down), the top right corner;
    // the panels' cards stand out of sight at x kCardAwayX. The memory-match screen's three cards stand
    // kMemoryMatchCardStep apart about its middle.
    static constexpr const char* kCardFace = "glimsy_face.tga";
    static constexpr float kCardWidth = 160.0f;
    static constexpr float kCardHeight = 200.0f;
    static constexpr std::uint32_t kCardColours[6] = {0xFF30B040u, 0xFFD03030u, 0xFF3050E0u,
                                                      0xFFF08020u, 0xFFE8D030u, 0xFF9040C0u};
    static constexpr float kCardImageSize = 120.0f;
    static constexpr float kCardImageY = -10.0f;
    static constexpr float kLetterSize = 28.0f;
    static constexpr float kFirstLetterX = -60.0f;
    static constexpr float kLetterStep = 30.0f;
    static constexpr float kLetterY = 0.0f;
    static constexpr float kCardTextY = -8.0f;
    static constexpr float kCardTextSize = 1.5f;
    static constexpr float kCardX = 360.0f;
    static constexpr float kCardY = -230.0f;
    static constexpr float kCardAwayX = 2000.0f;
    static constexpr float kMemoryMatchCardStep = 220.0f;
};

}  // namespace Testing
