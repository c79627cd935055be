#pragma once
// The continue prompt under the studio's TV screen ("MiniGameInfoHUD.fng"): pressing it plays the
// prompt's outro and calls the action; the package's "OUTRO" back calls the completion. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"

class cFeMiniGameInfoHUD : public cFeBase {
public:
    static constexpr u32 kContinuePrompt = 0x739AF301;
    static constexpr const char* kPackage = "MiniGameInfoHUD.fng";

    explicit cFeMiniGameInfoHUD(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Action;
    Callback0<> m_Outro;
    GUIPackageGeneric<cFePromptSmall> m_ContinuePrompt;
};
