#pragma once
// The options menu (hints, vibration, credits, back; hints, vibration and back in its pause form) and
// its sub-screens. The vibration and hint screens toggle one setting per row, write it through the
// settings manager at once and ask for a profile save after every change; their copies of the
// settings are read once, when built, and serve only the display. Sub-screens report only that they
// are left. Main thread only.
#include "Common/Callback.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/quorvane_screen_implementation/cFeGameSetup.h"
#include "platform/types.h"

enum OptionsChoice : s32 {
    OPTIONSCHOICE_HINTS = 0,
    OPTIONSCHOICE_AUDIO = 1,
    OPTIONSCHOICE_VIBRATION = 2,
    OPTIONSCHOICE_SIZZLEVIDEOS = 3,
    OPTIONSCHOICE_CREDITS = 4,
    OPTIONSCHOICE_BACK = 5,
};

// What the options packages send when an item is chosen.
constexpr u32 FEMSG_Selected = 0x9A9CCA68;  // "SELECTED"

class cFeOptions : public cFeMenu {
public:
    explicit cFeOptions(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The hints item becomes the default button.
    void SetOnline(bool online);
    // True: three items, the third is back and the credits' instance is hidden; false changes nothing.
    void SetInPause(bool inPause);

    Callback1<OptionsChoice> m_Callback;
    GUIPackageGeneric<cFeMenuButtonItem> m_Hints;
    GUIPackageGeneric<cFeMenuButtonItem> m_Vibration;
    GUIPackageGeneric<cFeMenuButtonItem> m_Credits;
    GUIPackageGeneric<cFeMenuButtonItem> m_Back;
};

// A sub-screen of the options: BACK reports that it is left.
class cFeOptionsSubMenu : public cFeMenu {
public:
    cFeOptionsSubMenu(FEPackage* package, u32 items, GUIStringId title);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void SetCallback(const Callback0<>& callback) { m_Callback = callback; }

    Callback0<> m_Callback;

protected:
    // The current button's item (0 to 6), -1 for none.
    s32 CurrentItem() const;
    // Toggles a yes/no row and shows it, with the row's sound.
    static void Toggle(GameSetupBoolItem& row);
};

class cFeHintOptions : public cFeOptionsSubMenu {
public:
    explicit cFeHintOptions(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    bool mbEnableHints;
    GameSetupBoolItem m_HintsToggle;
    GUIPackageGeneric<cFeMenuButtonItem> m_ResetHints;
    GUIPackageGeneric<cFeMenuButtonItem> m_Back;
};

class cFeAudioOptions : public cFeOptionsSubMenu {
public:
    explicit cFeAudioOptions(FEPackage* package) : cFeOptionsSubMenu(package, 2, GUISTRINGID_EMPTY) {}
};

class cFeVibrationOptions : public cFeOptionsSubMenu {
public:
    explicit cFeVibrationOptions(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    bool mbVibrationEnabled;
    GameSetupBoolItem m_Vibration;
    GUIPackageGeneric<cFeMenuButtonItem> m_Back;
};
