#pragma once
// The widgets that tell the player which button to press: a small prompt (button icon and text), a
// button prompt, a pressed-button animation, a remote animation, the gesture hint made of them, and a
// hint text panel that reports once when the player acknowledges it. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "platform/types.h"

constexpr u32 FEMSG_Timeout = 0x05BB40A6;  // "TIMEOUT"

enum HintButtonType : u32 {
    HINTBUTTONTYPE_A = 0,
    HINTBUTTONTYPE_B = 1,
};

enum HintButtonAnimation : u32 {
    HINTBUTTONANIMATION_PRESS = 0,
    HINTBUTTONANIMATION_HOLD = 1,
};

// The package of a hint panel; only its name is used here.
class cFeHint;

// A button icon (with its shadow) and a text (with its shadow).
class cFePromptSmall : public cFeBase {
public:
    explicit cFePromptSmall(FEPackage* package)
        : cFeBase(package), mButtonIcon(package, 0x4023E2F2, 0x036AB158), mText(package, FEHashUpper("PromptText"), 0xBA1A79EC) {}

    // Both images show the named controller-button icon, each giving back its old one first.
    void SetButtonIcon(const char16_t* iconName) { mButtonIcon.SetIcon(iconName); }

    cFeMenuButtonIcon mButtonIcon;
    cFeStringShadow mText;
};

// An icon and a message; the owner sets both.
class cFeButtonPrompt : public cFeBase {
public:
    explicit cFeButtonPrompt(FEPackage* package)
        : cFeBase(package), m_ButtonIcon(package, FEHashUpper("ICON")), m_MessageText(package, FEHashUpper("TEXT")) {}

    GUIImageReplace m_ButtonIcon;
    GUIString m_MessageText;
};

// A controller button drawn from three replaceable images.
class cFeButtonAnimation : public cFeBase {
public:
    explicit cFeButtonAnimation(FEPackage* package);

    // Puts the pictures of the button type on the images (an unknown type shows no image), then plays
    // the animation's message on the package ("PRESS", "HOLD", or 0xFFFFFFFF for an unknown one).
    void PlayAnimation(HintButtonType type, HintButtonAnimation animation);

    GUIImageReplace m_ButtonUp;
    GUIImageReplace m_ButtonDown;
    GUIImageReplace m_ButtonShadow;
};

// The remote picture of a gesture hint; the code object only binds its package.
class cFeWiimoteAnimation : public cFeBase {
public:
    explicit cFeWiimoteAnimation(FEPackage* package) : cFeBase(package) {}
};

// A gesture hint panel. "CONTINUE" reports the acknowledgement once; "TIMEOUT" plays the panel out
// while it is armed and visible, and a later "CONTINUE" still reports.
class cFeHintGesture : public cFeBase {
public:
    explicit cFeHintGesture(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
    GUIString m_Text;
    GUIPackageGeneric<cFeButtonAnimation> m_Button;
    GUIPackageGeneric<cFeWiimoteAnimation> m_Wiimote;
    GUIPackageGeneric<cFeButtonAnimation> m_OtherButton;
    bool m_Visible = false;
};

using cFeHintDisplayGesture = cFeHintGesture;

class cFeHintMessage : public cFeBase {
public:
    explicit cFeHintMessage(FEPackage* package);

    GUIString m_Text;
};

// A hint text panel: "CONTINUE" reports once to the callback armed by the hint being shown.
class cFeHintDisplay : public cFeHintMessage {
public:
    explicit cFeHintDisplay(FEPackage* package) : cFeHintMessage(package) {}
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> mCallback;
};
