#pragma once
// The hub's trophies: seventeen, three for each hosted game, then the game-show and the global trophy,
// each with the text id of its name. Main thread only.
#include "Frontend/GUIStringId.h"
#include "platform/types.h"

class TrophyManager {
public:
    enum Item : s32 {
        e_NO_TROPHY = -1,
        e_GAMESHOW_TROPHY = 15,
        e_GLOBAL_TROPHY = 16,
        e_NUM_TROPHIES = 17,
    };

    // The trophy's name; the empty text for an item outside the table.
    static GUIStringId GetTrophyName(Item trophy);

    GUIStringId mTrophyNames[e_NUM_TROPHIES] = {};
};

extern TrophyManager gTrophyManager;
