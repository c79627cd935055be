#pragma once
// Three small services that frame the presentation layer:
// - Presentation::Manager, the module "PresentationManager" (continuous timeline, so it runs while the
//   game is paused): at Init it publishes the autosave-mode text, creates the screen-pointer task and
//   the remote message notifier through the command table, and sets up the global presentation
//   camera, which it updates every step; while views render it remembers the last world and
//   screen-space cameras.
// - Presentation::ProfileManager, the module "ProfileManager": follows the platform user profile (the
//   active controller's settings, sign-in changes passed on to the GUI through a hook).
// - Presentation::Debug: the settings of a node-hierarchy display (drawing nothing) and the debug colour
//   of a presentation node's state.
// The creator calls each module's Init right after construction: they get no PreInit. Main thread only.
#include "Common/Singleton.h"
#include "ModuleSystem/iModule.h"
#include "cCamera.h"
#include "game_timer/GameTimer.h"
#include "modules/System/System.h"
#include "platform/types.h"
#include "presentation/Camera/PresentationCamera.h"

class PresentationBase;

namespace Presentation {

class Manager : public iModule, public BasicSingleton<Manager> {
public:
    Manager();
    ~Manager() override;

    const char* GetpModuleName() const override { return "PresentationManager"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int Init() override;
    int DeInit() override;
    int SimUpdate(const cTime& time) override;
    // Copies the view's camera when its world is the presentation camera's world or screen space.
    int Render(sRenderView& view, const cTime& time) override;

    // "DYNAMIC_AUTOSAVE_MODE" shows "GUI_ON".
    void InitDynamicStrings();

    // What the program reports: the views of each presentation world seen while rendering.
    u32 m_WorldViewsRendered = 0;
    u32 m_ScreenSpaceViewsRendered = 0;

    bool m_FirstUpdate = false;
    cCamera m_LastWorldCamera;
    cCamera m_LastScreenSpaceCamera;
    Camera m_Camera;
};

class ProfileManager : public iModule,
                       public Morwel::System::SystemUserProfileListener,
                       public BasicSingleton<ProfileManager> {
public:
    enum EState : s32 {
        E_STATE_DEFAULT = 0,
        E_STATE_WAITINGFORSIGNIN = 1,
    };
    using ProfileSettings = Morwel::System::SystemUserProfile::ProfileSettings;
    using EUserSigninState = Morwel::System::SystemUserProfile::EUserSigninState;

    // The GUI's sign-in record lives in the game library above; start-up installs it. None: sign-in
    // changes go nowhere.
    static inline void (*ms_pSetGUIUserSignInState)(u32 controller, bool signedIn) = nullptr;

    ProfileManager() = default;

    const char* GetpModuleName() const override { return "ProfileManager"; }
    int Init() override;
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override;
    void UpdatePresenceInfo() {}

    void UserNameChanged(u32 controller, const char* name) override;
    // Only the active controller's settings are taken.
    void ProfileSettingsChanged(u32 controller, const ProfileSettings& settings) override;
    void SigninStateChanged(u32 controller, EUserSigninState state) override;
    void UIClosed() override;

    Morwel::System::SystemUserProfile mSystemUserProfile;
    bool mbSaveEnabled = false;
    EState meState = E_STATE_DEFAULT;
    ProfileSettings mSettings{};
    GameTimer mPresenceUpdateTimer;
    bool m_EnableSignInResetFlow = false;
};

class Debug : public BasicSingleton<Debug> {
public:
    Debug() = default;

    void SetDisplayHierarchy(PresentationBase*) {}
    void DisplayHierarchy() {}
    void DisplayNode(PresentationBase*, s32) {}
    void DisplayKey() {}
    // The node state's colour word: alpha in the top byte, then red, green and blue. Transition states
    // are half as bright as the state they lead to; an unknown state is white.
    static u32 MapStateToColour(u32 state);

    PresentationBase* m_myNode = nullptr;
    s32 m_HierarchyDisplayDepth = 1;
    s32 m_LineNumber = 0;
    s32 m_ColumnPosition = 0;
};

}  // namespace Presentation
