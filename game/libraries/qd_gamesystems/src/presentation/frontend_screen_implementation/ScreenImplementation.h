#pragma once
// What draws a screen of the legacy 2D layer: every implementation roots its components in one group.
// The party game has one, the play implementation, which draws nothing of its own. Main thread only.
#include "platform/types.h"
#include "presentation/frontend2D/ui_component/UIComponents.h"

namespace FE {

class Screen;

class IScreenImplementation {
public:
    virtual ~IScreenImplementation() = default;
    virtual bool Initialise() = 0;
    virtual bool DeInitialise() = 0;
    // Counts the activation and accepts.
    virtual bool Activate(Screen* screen);
    virtual void DeActivate() {}
    // Each answers the screen's active flag.
    virtual bool Process(Screen* screen);
    virtual bool RenderLayer0(Screen* screen);
    virtual bool RenderLayer1(Screen* screen);
    virtual u32 GetHighlightColor() const { return 0xF3F3F3F3; }
    virtual u32 GetUnhighlightColor() const { return 0x7F3C4449; }
    virtual u32 GetGrayedOutColor() const { return 0x801E1E1E; }

    static bool PreInitialise() { return true; }
    // The debug font and the shared objects, as the 2D manager's own initialisation does.
    static bool PostInitialise();
    static bool PostDeInitialise();

    static inline s32 ms_ScreenActivationIndex = 0;

    UIComponentGroup m_RootGroup;
};

class PlayScreenImplementation : public IScreenImplementation {
public:
    bool Initialise() override { return true; }
    bool DeInitialise() override { return true; }
};

extern PlayScreenImplementation gPlayScreenImp;

}  // namespace FE
