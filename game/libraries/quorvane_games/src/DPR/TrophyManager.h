#pragma once
// The hub's trophies: seventeen, three for each hosted game, then the game-show and the global trophy,
// each with the text id of its name. As a hub subsystem it is the trophy room's visit, whose room and
// cabinet screens are not built. Main thread only.
#include "DPR/DprSubSystem.h"
#include "Frontend/GUIStringId.h"
#include "platform/types.h"

class TrophyManager : public DprSubSystem {
public:
    enum Item : s32 {
        e_NO_TROPHY = -1,
        e_GAMESHOW_TROPHY = 15,
        e_GLOBAL_TROPHY = 16,
        e_NUM_TROPHIES = 17,
    };

    virtual ~TrophyManager() = default;
    bool IsActive() override { return m_bVisiting; }
    void Activate() override { m_bVisiting = true; }
    void Deactivate() override { m_bVisiting = false; }

    // The trophy's name; the empty text for an item outside the table.
    static GUIStringId GetTrophyName(Item trophy);
    void SetTrophyCabinetVisibility(bool visible) { m_bCabinetVisible = visible; }

    GUIStringId mTrophyNames[e_NUM_TROPHIES] = {};
    bool m_bVisiting = false;
    bool m_bCabinetVisible = true;
};

extern TrophyManager gTrophyManager;
