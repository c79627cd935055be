#pragma once
// The legacy 2D layer: named screens, each backed by a screen implementation, named flows from one
// screen to another, and the shared on-screen objects (SharedObject.h). The flow controller drives the
// current screen while the game flow is between idle and loading a level: once per logic step the
// screen steps the full-screen movie, then the shared objects of layer 0 and layer 1, then itself; once
// per rendered frame it advances and draws the movie, then draws its layers and the shared objects.
//  - 25 screens and 25 flows; names up to 31 characters (type names up to 7); a longer name is not
//    copied. A flow is stored once for every pair of screens its names match, while there is room:
//    beyond 25 it is refused with a diagnostic.
//  - Coordinates of the layer's objects are percent of the active render region's virtual size.
// Main thread only.
#include "Common/Singleton.h"
#include "NGC/Font.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"
#include "presentation/frontend2D/SharedObject.h"

class CCLICallBackArg;

namespace FE {

class IScreenImplementation;

struct ScreenImplementation {
    IScreenImplementation* m_pScreenImplementation;  // null ends the list
};
struct ScreenImplementationAssignment {
    const char* m_ScreenName;  // null ends the table
    IScreenImplementation* m_pScreenImplementation;
    const char* m_pImpTypeName;
};
struct ScreenFlowData {
    const char* m_ScreenFlowName;  // null ends the table
    const char* m_SourceScreenName;
    const char* m_DestinationScreenName;
};

// The game's screen tables (quorvane_games).
extern const ScreenImplementation gScreenImplementationList[];
extern const ScreenImplementationAssignment gScreenImplementationAssignment[];
extern const ScreenFlowData gScreenFlowData[];

extern const char* const gpScreenName_Play;
extern const char* const gpScreenName_Paused;
extern const char* const gpScreenFlowName_Pause;
extern const char* const gpScreenFlowName_ContinuePlay;

// Percent of the active render region's virtual width/height and back; 0 without an active region.
f32 MapToScreenX(f32 percent);
f32 MapToScreenY(f32 percent);
f32 MapFromScreenX(f32 pixels);
f32 MapFromScreenY(f32 pixels);
// The active render region's virtual size; false (0 by 0) when no region is active.
bool ActiveRegionSize(f32& width, f32& height);

// The debug font and its material.
extern s16 gDebugFontImage;
extern FONT gDebugFont;

class ScreenFlow;

class Screen {
public:
    static constexpr u32 kNameSize = 32;
    static constexpr u32 kTypeNameSize = 8;

    void Initialise(const ScreenImplementationAssignment* assignment);
    void DeInitialise() { m_pImplementation = nullptr; }
    void Activate();
    void DeActivate();
    // Once per logic step on the current screen: movie, shared objects, then the implementation.
    void Process();
    // Once per rendered frame on the current screen.
    static void Render();
    void ApplyFlow(const ScreenFlow* flow);
    void FlowToScreen(const char* name);
    const ScreenFlow* GetFlow(s32 index) const;
    const ScreenFlow* GetFlow(const char* name) const;
    const char* Name() const { return m_Name; }
    const char* ImplTypeName() const { return m_pImpTypeName; }
    f32 MapFromScreenX(f32 pixels) const { return FE::MapFromScreenX(pixels); }
    f32 MapFromScreenY(f32 pixels) const { return FE::MapFromScreenY(pixels); }

    IScreenImplementation* m_pImplementation = nullptr;
    bool m_bActive = false;
    char m_Name[kNameSize] = {};
    char m_pImpTypeName[kTypeNameSize] = {};
    f32 m_ScreenWidth = 0.0f;
    f32 m_ScreenHeight = 0.0f;

    static inline Screen* m_spCurrentScreen = nullptr;
    static inline Screen* m_spPreviousScreen = nullptr;
    // Logic steps and frames in which a screen pumped the movie, since start-up (the program's report).
    static inline u32 ms_MovieSteps = 0;
    static inline u32 ms_MovieFrames = 0;

private:
    void RecordRegionSize();
    bool ActivateNow();
};

class ScreenFlow {
public:
    char m_Name[Screen::kNameSize] = {};
    Screen* m_pSourceScreen = nullptr;
    Screen* m_pDestScreen = nullptr;
};

class ScreenFlowController : public KVS::CEventHandler, public BasicSingleton<ScreenFlowController> {
public:
    static constexpr s32 kMaxScreens = 25;
    static constexpr s32 kMaxFlows = 25;

    ScreenFlowController() = default;
    ~ScreenFlowController() override;
    void Initialise(const ScreenImplementation* list, const ScreenImplementationAssignment* assignments,
                    const ScreenFlowData* flows);
    void Deinitialise(const ScreenImplementation* list);
    void AddFlow(const char* name, const char* source, const char* destination);
    Screen* GetScreen(const char* name);
    const ScreenFlow* GetFlow(const Screen* source, s32 index) const;
    const ScreenFlow* GetFlow(const Screen* source, const char* name) const;
    void HandleEvents(KVS::CMsg& msg) override;
    // Nothing outside idle to loading a level.
    void Process();
    void Render();

    s32 m_ScreenCount = 0;
    Screen m_Screen[kMaxScreens];
    ScreenFlow m_ScreenFlow[kMaxFlows];
    s32 m_ScreenFlowCount = 0;
    bool m_bLinked = false;
};

class Manager2D : public KVS::CEventHandler, public BasicSingleton<Manager2D> {
public:
    Manager2D() = default;
    ~Manager2D() override;
    // The debug font, the shared objects, and the three tick messages.
    void Initialise();
    void Deinitialise();
    void HandleEvents(KVS::CMsg&) override {}
    // The screen's pumping without a screen (nothing calls these in the game).
    void Process();
    void Render();
    bool IsInitialised() const { return mInitialised; }

    // The controller notices of layer 1, which live above this package: installed at start-up.
    static void SetLayer1Notifications(ISharedObject* object);
    static ISharedObject* GetLayer1Notifications() { return SharedObjectListLayer1[1]; }

    // Tests only: the layer's statics forgotten (the registries and heaps they pointed into are gone).
    static void ForgetForTests();

    // The debug font's material and font (once; later calls find them loaded).
    static void LoadDebugFont();
    static void UnloadDebugFont();

private:
    bool mInitialised = false;
};

// A console callback: flows the current screen to the screen its argument names. 0, or -1 when no
// flow has happened yet, the argument is missing or names no screen. Not registered.
s32 CLI_ActivateScreenNoFocus(u32 context, s32 count, const ::CCLICallBackArg* args);

}  // namespace FE
