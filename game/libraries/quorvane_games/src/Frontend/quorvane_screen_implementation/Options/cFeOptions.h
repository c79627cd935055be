#pragma once
// The options menu (hints, vibration, credits, back; hints, vibration and back in its pause form) and
// its sub-screens, which report only that they are left. Main thread only.
#include "Common/Callback.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "platform/types.h"

enum OptionsChoice : s32 {
    OPTIONSCHOICE_HINTS = 0,
    OPTIONSCHOICE_AUDIO = 1,
    OPTIONSCHOICE_VIBRATION = 2,
    OPTIONSCHOICE_SIZZLEVIDEOS = 3,
    OPTIONSCHOICE_CREDITS = 4,
    OPTIONSCHOICE_BACK = 5,
};

class cFeOptions : public cFeMenu {
public:
    explicit cFeOptions(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The hints item becomes the default button.
    void SetOnline(bool online);
    // In pause the third item is back and there are no credits; false changes nothing.
    void SetInPause(bool inPause);

    Callback1<OptionsChoice> m_Callback;
    bool m_InPause = false;
};

// A sub-screen of the options: BACK reports that it is left.
class cFeOptionsSubMenu : public cFeMenu {
public:
    cFeOptionsSubMenu(FEPackage* package, u32 items, GUIStringId title);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void SetCallback(const Callback0<>& callback) { m_Callback = callback; }

    Callback0<> m_Callback;
};

class cFeHintOptions : public cFeOptionsSubMenu {
public:
    explicit cFeHintOptions(FEPackage* package) : cFeOptionsSubMenu(package, 3, GUIStringId("$HintOptionsTitle")) {}
};

class cFeAudioOptions : public cFeOptionsSubMenu {
public:
    explicit cFeAudioOptions(FEPackage* package) : cFeOptionsSubMenu(package, 2, GUISTRINGID_EMPTY) {}
};

class cFeVibrationOptions : public cFeOptionsSubMenu {
public:
    explicit cFeVibrationOptions(FEPackage* package) : cFeOptionsSubMenu(package, 2, GUIStringId("$VibrationOptionsTitle")) {}
};
