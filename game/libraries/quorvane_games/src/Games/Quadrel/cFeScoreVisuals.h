#pragma once
// The score pop-up: a small package that shows a message at a point of the play field in a player's
// colour, reports the points it carries to a score callback when it starts, waits, and then flies to
// the player's panel. Free (0) -> showing (2) -> flying (3) -> free when the package reports the end of
// its flight; a pop-up without a panel is free again after its wait. Two entry points are safe for
// every game's package: they neither colour the text nor report points nor play the mascot, always play
// the intro and keep the delay the pop-up had. Main thread only.
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/cFeBase.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "platform/types.h"

// Receives the points of the pop-ups as they start.
class IScoreCallback {
public:
    virtual ~IScoreCallback() = default;
    virtual void AddToScore(u32 player, s32 score, u32 type) {
        (void)player;
        (void)score;
        (void)type;
    }
};

class cFeScoreVisuals : public cFeBase {
public:
    static constexpr u32 kDelayIntro = 0x6292A441;   // the wait before flying
    static constexpr u32 kFlyOff = 0x6C68E4B9;       // the flight, and the script whose end it goes to
    static constexpr u32 kFlightEnded = 0x72F7C560;  // from the package
    static constexpr u32 kStars = 0x03B7F86C;        // "STARS"
    static constexpr u32 kMaxNameLength = 63;
    enum : u32 { kFree = 0, kShowing = 2, kFlying = 3 };

    explicit cFeScoreVisuals(FEPackage* package)
        : cFeBase(package),
          m_Message(package, 0x0894249B),
          m_Group(package, FEHashUpper("Scores")),
          m_StarGroup(package, 0x8A9121A5),
          m_Timer(0) {}

    // Starts the pop-up (already placed and given its text) towards `end`, in the player's colour when
    // the player is 0 or more; a score other than 0 goes to the callback at once.
    void PlayMsg(s32 panelId, s32 player, s32 score, u32 type, const cVector& end, bool delay);
    // The text takes `label` (unless it is missing or fixed); starts towards `end` with the pop-up's
    // current delay. Nothing is reported, coloured or animated.
    void SetMessageSafeForAllGames(GUIStringId label, s32 panelId, s32 player, bool stars, s32 score, u32 type,
                                   const cVector& end);
    // As above with `name` as the label's %1 (a copy is kept, cut at kMaxNameLength) and no points.
    void SetNamedMessageSafeForAllGames(const char16_t* name, GUIStringId label, s32 panelId, s32 player, bool stars,
                                        u32 type, const cVector& end);
    // Waits 1000 ms with a delay and a positive score, 2500 ms with a delay otherwise, none without.
    void Update(const cTime& now);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // Every "PLAYERCOLOUR" script of the package takes the colour.
    void SetPlayerColour(const GUIStringColour& colour);

    GUIString m_Message;
    GUIGroup m_Group;
    GUIGroup m_StarGroup;
    cTime m_Timer;
    s32 m_PanelId = -1;
    s32 m_Colour = -1;
    u32 m_State = kFree;
    bool m_Overrideable = false;
    s32 m_Score = 0;
    u32 m_Type = 0;
    bool m_bDelay = true;
    IScoreCallback* m_ScoreCallback = nullptr;

private:
    void StartSafe(GUIStringId label, const GUIArgumentEvaluator* arguments, u32 count, s32 panelId, s32 player,
                   bool stars, s32 score, u32 type, const cVector& end);

    // The name the label's argument reads whenever the text is built again.
    char16_t m_Name[kMaxNameLength + 1] = {};
};

// The active timeline's game clock.
cTime GetActiveGameClock();
