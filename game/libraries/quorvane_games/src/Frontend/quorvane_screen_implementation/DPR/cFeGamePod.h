#pragma once
// The pod overlay of the hub's pod wall: a title naming the selected pod, a subtitle, the move, my-stuff
// and select prompts, and a highlight on the my-stuff prompt (hidden until the wall shows it) that
// tells the players new room themes are waiting. It turns the package's "CONTINUE" and "BACK" into the
// wall's callbacks; "BACK" calls the my-stuff callback before the cancel one. Objects the package
// lacks stay null and every step on them is skipped. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"

class cFeGamePod : public cFeBase {
public:
    static constexpr const char* kPackage = "WiiGamePodButtonOverlay.fng";
    static constexpr u32 kTitle = 0xF3C04E76;
    static constexpr u32 kSubtitle = 0x0CD6D080;
    static constexpr u32 kMoveButton = 0x5C2AFB6B;
    static constexpr u32 kMyStuffRoomButton = 0xE12E2ADE;
    static constexpr u32 kSelectGameButton = 0x145A0555;
    static constexpr u32 kMyStuffHighlight = 0xDE779E72;

    explicit cFeGamePod(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Continue;
    Callback0<> m_Cancel;
    Callback0<> m_MyStuffCallback;
    GUIPackageRefGeneric<cFeMenuTitle> m_Title;
    GUIString m_Subtitle;
    GUIPackageGeneric<cFePromptSmall> m_MoveButton;
    GUIPackageGeneric<cFePromptSmall> m_MyStuffRoomButton;
    GUIPackageGeneric<cFePromptSmall> m_SelectGameButton;
    GUIGroup m_MyStuffHighlight;
};
