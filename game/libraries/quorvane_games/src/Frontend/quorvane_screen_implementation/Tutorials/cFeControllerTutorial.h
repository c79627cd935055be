#pragma once
// The controller tutorial's screen on "ControllerTutorial.fng": a page of text with a figure, the
// blackboard sub-screen drawing the remote's highlighted button, and a skip prompt. The package says
// when its animations run ("BUSY") and end ("NOTBUSY"); the flow waits on that. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/cFeBase.h"
#include "platform/types.h"

enum ControllerTutorialChoice : u32 {
    CONTROLLERTUTORIALCHOICE_EXIT = 0,
};

// Values 0 to 2 flash the button; any other hides it.
enum TutorialButtonAnimation : u32 {
    TUTORIALBUTTONANIMATION_FLASH_SLOW = 0,
    TUTORIALBUTTONANIMATION_FLASH_MEDIUM = 1,
    TUTORIALBUTTONANIMATION_FLASH_FAST = 2,
    TUTORIALBUTTONANIMATION_HIDE = 3,
};

enum TutorialButtonIdentifier : u32 {
    TUTORIALBUTTON_A = 0,
    TUTORIALBUTTON_B = 1,
    TUTORIALBUTTON_1 = 2,
    TUTORIALBUTTON_2 = 3,
};

class cFeControllerTutorialBlackboard : public cFeBase {
public:
    explicit cFeControllerTutorialBlackboard(FEPackage* package) : cFeBase(package) {}

    void SetButtonAnim(TutorialButtonAnimation animation) const;
    void SetButton(TutorialButtonIdentifier button) const;

    Callback0<void> m_WaitCallback;
};

class cFeControllerTutorial : public cFeScreen {
public:
    explicit cFeControllerTutorial(FEPackage* package);

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // Each runs the package's page or skip-prompt animation; the screen is busy until it ends.
    void ShowPage(bool show);
    void ShowSkipButton(bool show);
    void SetText(GUIStringId text) const { m_Text.SetStringId(text); }

    Callback1<ControllerTutorialChoice> m_Callback;
    // Called once, when the running animation ends.
    Callback0<void> m_WaitCallback;
    GUIPackageGeneric<cFeControllerTutorialBlackboard> m_Blackboard;
    GUIString m_Text;
    GUIImageReplace m_Figure;
    bool mBusy = false;
    bool mRequestExit = false;

private:
    void Animate(u32 message);
};
