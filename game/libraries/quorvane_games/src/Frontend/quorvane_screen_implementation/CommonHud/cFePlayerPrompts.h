#pragma once
// Two overlays the games push between turns: who is about to play (up to four pictures and names with
// a message) and which remote a player must take (the player, the remote's icon and a prompt; only
// that remote's buttons reach it). Both report Continue through m_Callback, which does nothing until
// the pushing code sets it, and play a sound as a picture slides in or out. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "platform/types.h"

constexpr u32 FEMSG_SoundMiiEnter = 0x9C3BBB63;  // "SOUND_MII_ENTER"
constexpr u32 FEMSG_SoundMiiExit = 0xF538461F;   // "SOUND_MII_EXIT"

class cFePlayerReady : public cFeBase {
public:
    static constexpr u32 kSlots = 4;
    static const u32 LAYOUT_MESSAGES[kSlots];

    explicit cFePlayerReady(FEPackage* package);

    // 1 to 4 lays the package out for that many slots; any count refreshes the slots.
    void SetNumPlayers(s32 count);
    // Slot 0 to 3 shows the seat (0 to 3); others change nothing.
    void SetPlayer(s32 slot, s32 seat);
    // Every slot's name and picture from its seat.
    void UpdatePlayers();
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void HandleSpecialEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
    cFeStringShadow mString;
    GUIPackageGeneric<cFeScoresPlayer> mPlayer[kSlots];
    GUIGroup mPlayerGroups[kSlots];
    s32 mPlayerMapping[kSlots] = {0, 1, 2, 3};
};

class cFePlayerUsePad : public cFeBase {
public:
    explicit cFePlayerUsePad(FEPackage* package);

    // Seats 0 to 3 on remotes 0 to 3; anything else changes nothing.
    void SetPlayer(s32 seat, s32 controllerIndex);
    void SetupScreen();
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void HandleSpecialEvent(u32 message, FEObject* object, u32 param) override;

    s32 m_PlayerID = 0;
    s32 m_ControllerIndex = 0;
    Callback0<> m_Callback;
    GUIImageReplace m_PlayerImage;
    GUIString m_Name;
    GUIImageReplace m_ControllerIcon;
    GUIString m_Prompt;
};
