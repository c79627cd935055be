#pragma once
// The game show's bonus-square card: a type line and a text, each with its shadow, and a player panel
// bound to its instance without loading a package into it. The game-show stage fills them and calls
// m_Callback when the card has finished. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "platform/types.h"

class cFeGameShowBonusSquares : public cFeBase {
public:
    static constexpr u32 kPlayerInstance = 0xE9B1C7AF;

    static constexpr u32 kDone = 0xD4293449;

    explicit cFeGameShowBonusSquares(FEPackage* package);
    // The card's end (kDone) calls m_Callback; other messages are ignored.
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
    cFeStringShadow mTypeString;
    cFeStringShadow mString;
    GUIPackageGeneric<cFeScoresPlayer> mPlayer;
};
