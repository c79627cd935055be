#pragma once
// The preset screen of an earlier-edition game (ids 0, 1, 4, 7, 8, 9 and 10): classic, two variants,
// custom, instructions and load, on the game's own set-up package. "CONTINUE" reports the item of the
// button pressed (nothing for any other button), "BACK" reports back. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

enum GamePresetChoice : s32 {
    GAMEPRESETCHOICE_CLASSIC = 0,
    GAMEPRESETCHOICE_ADVANCED = 1,
    GAMEPRESETCHOICE_OPTION3 = 2,
    GAMEPRESETCHOICE_CUSTOM = 3,
    GAMEPRESETCHOICE_INSTRUCTIONS = 4,
    GAMEPRESETCHOICE_BACK = 5,
    GAMEPRESETCHOICE_LOAD = 6,
};

class cFeGamePreset : public cFeScreen {
public:
    // The button objects of items 1 to 6.
    static constexpr u32 kItemButtons[6] = {0x71F11C01, 0x744644A2, 0x769B6D43, 0x78F095E4, 0x7B45BE85, 0x7D9AE726};
    static constexpr u32 kFirstItemImage = 0xF2FF0954;  // "MENUITEM1"; the others follow it
    static constexpr u32 kTesseltLayout = 0x4647451E;

    explicit cFeGamePreset(FEPackage* package);

    // The item texts of the game.
    void SetGame(QuorvaneGame game);
    // The label of an item for a game; the empty label where the game has none.
    static GUIStringId GetGamePresetName(QuorvaneGame game, GamePresetChoice choice);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    GUIPackageRefGeneric<cFeMenuTitle> m_Title;
    GUIPackageRefGeneric<cFeMenuItem> m_Option1;
    GUIPackageRefGeneric<cFeMenuItem> m_Option2;
    GUIPackageRefGeneric<cFeMenuItem> m_Option3;
    GUIPackageRefGeneric<cFeMenuItem> m_Custom;
    GUIPackageRefGeneric<cFeMenuItem> m_Instructions;
    GUIPackageRefGeneric<cFeMenuItem> m_Extra;
    Callback1<GamePresetChoice> m_Callback;
};

// The set-up package of the earlier-edition games that have a preset screen; a null name for every
// other id.
PackageIdentifier<cFeGamePreset> GetGamePresetPackage(QuorvaneGame game);
