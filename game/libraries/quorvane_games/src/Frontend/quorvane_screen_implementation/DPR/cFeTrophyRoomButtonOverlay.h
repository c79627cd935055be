#pragma once
// The trophy room's button bar, over the hub while the player browses the cabinet: the move, back and
// view prompts and the trophy statistics ticker. It handles no messages: the trophy manager reads the
// cabinet's input and pushes and pops the overlay. Main thread only.
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeStatsTicker.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"

class cFeTrophyRoomButtonOverlay : public cFeBase {
public:
    static constexpr const char* kPackage = "TrophyRoomButtonOverlay.fng";
    static constexpr u32 kChangeButton = 0x040AF478;
    static constexpr u32 kBackButton = 0x28E5B799;
    static constexpr u32 kViewButton = 0xA6A46F43;
    static constexpr u32 kStatsTicker = 0x7C461A81;  // "TICKER"

    // The prompts get their icons and texts; the ticker builds its list and starts scrolling.
    explicit cFeTrophyRoomButtonOverlay(FEPackage* package);
    // Hides the ticker, then plays the overlay's outro.
    void PlayOutro();

    GUIPackageGeneric<cFePromptSmall> m_ChangeButton;
    GUIPackageGeneric<cFePromptSmall> m_BackButton;
    GUIPackageGeneric<cFePromptSmall> m_ViewButton;
    GUIPackageGeneric<cFeTrophyStatsTicker> m_StatsTicker;
};
