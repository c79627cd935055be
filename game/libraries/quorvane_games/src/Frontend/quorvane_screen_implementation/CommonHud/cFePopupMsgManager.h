#pragma once
// A heads-up display's pool of ten score pop-ups: each request takes the first free one, places it at
// a point of the display, sets its text and starts it; a request when all ten are busy is dropped. The
// pop-ups are found by their instance names, popup 0 by the hash its package gives it. No allocation
// after construction. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Games/Quadrel/cFeScoreVisuals.h"
#include "platform/types.h"

// Where a world point stands on the HUD's screen, for a pop-up starting there: false (and the origin)
// when no camera shows it.
bool HudPositionOfWorldPoint(const cVector& world, cVector& out);

class cFePopupMsgManager {
public:
    static constexpr u32 kPopups = 10;
    static const u32 POPUP_INSTANCES[kPopups];

    explicit cFePopupMsgManager(FEPackage* hud);

    // Once per logic step.
    void Update(const cTime& now);
    // False, showing nothing, when all ten are busy. `start` is in the display's coordinates.
    bool PlayMessage(GUIStringId label, s32 panelId, s32 player, bool stars, s32 score, u32 type, const cVector& start,
                     const cVector& end, bool delay);
    // The label resolved with the argument callbacks.
    bool PlayMessage(GUIStringId label, ArrayConstRange<GUIArgumentEvaluator> arguments, s32 panelId, s32 player, bool stars,
                     s32 score, u32 type, const cVector& start, const cVector& end, bool delay);
    // The first free pop-up in index order, or null.
    GUIPackageGeneric<cFeScoreVisuals>* GetFreePopupMsg();
    bool IsPlayingMsg() const;
    void SetScoreCallback(IScoreCallback* callback);

    GUIPackageGeneric<cFeScoreVisuals> m_PopupMsg[kPopups];
};
