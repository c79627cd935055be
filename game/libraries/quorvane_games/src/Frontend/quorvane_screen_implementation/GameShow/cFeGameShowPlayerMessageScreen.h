#pragma once
// The message panel with a player ("GameShowPlayerMessageScreen.fng"): the message panel's text,
// sounds and completion, and the player's name and picture on its panel. Main thread only.
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowMessageScreen.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"

class cFeGameShowPlayerMessageScreen : public cFeGameShowMessageScreen {
public:
    static constexpr u32 kPlayerInstance = 0xE9B1C7AF;
    static constexpr const char* kPackage = "GameShowPlayerMessageScreen.fng";

    explicit cFeGameShowPlayerMessageScreen(FEPackage* package)
        : cFeGameShowMessageScreen(package), mPlayer(package, kPlayerInstance, PackageIdentifier<cFeScoresPlayer>(nullptr)) {}
    // The seat's display name and picture on the panel (seats 0 to 3).
    void SetPlayer(s32 seat) {
        if (seat >= 0) {
            mPlayer.SetPlayer(static_cast<u32>(seat));
        }
    }

    GUIPackageGeneric<cFeScoresPlayer> mPlayer;
};
