/*
 * Links the presentation layer to the module loop and to the platform's user profile. Manager sets
 * up its text, command-made tasks and camera in Init, then advances the camera each step and sorts
 * rendered views by world index. ProfileManager reacts to listener calls, filtering or reducing
 * what it is told before storing it or passing it on. Debug turns a node state into a packed
 * colour.
 */
#include "presentation/PresentationManager.h"

#include "cRenderFrameWork.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrids/presentation/PresentationBase.h"
#include "input/InputManager.h"
#include "presentation/EventHandler.h"
#include "presentation/StringManager.h"

namespace Presentation {

namespace {

// Built during static construction; lives for the whole program.
Debug sDebug;

// Each part must be at most 255, or it spills into the part above it. Colour(128, 64, 0, 0) gives
// 0x80400000.
constexpr u32 Colour(u32 alpha, u32 red, u32 green, u32 blue) { return alpha << 24 | red << 16 | green << 8 | blue; }

}  // namespace

// [SECTION] Manager

Manager::Manager() : m_Camera("GlobalPresentationCamera") {}

Manager::~Manager() = default;

int Manager::Init() {
    mTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
    m_FirstUpdate = true;
    InitDynamicStrings();
    // The results of both commands are ignored, so Init still reports MODULE_DONE when one of them
    // fails.
    EventHandler::RunCommandString("CreateScreenPointer");
    EventHandler::RunCommandString("CreateWiimoteMessageNotifier");
    // Init may come again from a later initialisation pass: the camera keeps its one slot and viewport.
    if (m_Camera.m_FixedScreenSpaceViewPort == nullptr) {
        m_Camera.Init();
    }
    return MODULE_DONE;
}

void Manager::InitDynamicStrings() {
    // StringManager's Init must have run before this: without its heap the text is dropped with a
    // warning trace.
    StringManager::Manager::m_Singleton.AddOrUpdateDynamicString("DYNAMIC_AUTOSAVE_MODE", u"GUI_ON");
}

int Manager::SimUpdate(const cTime& time) {
    m_Camera.Update(time);
    return MODULE_DONE;
}

int Manager::DeInit() {
    m_Camera.DeInit();
    return MODULE_DONE;
}

int Manager::Render(sRenderView& view, const cTime&) {
    // The world index is tested first, then the screen-space one; a view of another world changes
    // neither copy nor counter.
    if (view.mWorldIndex == m_Camera.m_WorldIndexInWorld) {
        m_LastWorldCamera = view.mCam;
        ++m_WorldViewsRendered;
    } else if (view.mWorldIndex == m_Camera.m_WorldIndexScreenSpace) {
        m_LastScreenSpaceCamera = view.mCam;
        ++m_ScreenSpaceViewsRendered;
    }
    return MODULE_DONE;
}

// [SECTION] Profile manager

int ProfileManager::Init() {
    mTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
    m_EnableSignInResetFlow = false;
    mbSaveEnabled = false;
    meState = E_STATE_DEFAULT;
    mPresenceUpdateTimer.CountDownSeconds(1.0f);
    mPresenceUpdateTimer.ForceTimeOut();
    return MODULE_DONE;
}

int ProfileManager::SimUpdate(const cTime&) {
    UpdatePresenceInfo();
    return MODULE_DONE;
}

void ProfileManager::UserNameChanged(u32, const char*) {}

void ProfileManager::ProfileSettingsChanged(u32 controller, const ProfileSettings& settings) {
    // Only the low byte of the controller number is compared, so 0x0102 counts as controller 2.
    if ((controller & 0xFFu) != InputManager::GetActiveControllerIndex()) {
        return;
    }
    mSettings.mbGamerYAxisInversion = settings.mbGamerYAxisInversion;
    mSettings.miRumble = settings.miRumble;
}

void ProfileManager::SigninStateChanged(u32 controller, EUserSigninState state) {
    // The hook gets a plain flag: a state other than SIGNEDIN arrives as false. Unlike the
    // settings, sign-in changes are passed on for whichever controller reports them.
    if (ms_pSetGUIUserSignInState != nullptr) {
        ms_pSetGUIUserSignInState(controller, state == Morwel::System::SystemUserProfile::E_USERSIGNINSTATE_SIGNEDIN);
    }
}

void ProfileManager::UIClosed() {
    // Closing the UI ends a wait for sign-in whatever its outcome was; in the default state
    // nothing changes.
    if (meState == E_STATE_WAITINGFORSIGNIN) {
        meState = E_STATE_DEFAULT;
    }
}

// [SECTION] Debug

u32 Debug::MapStateToColour(u32 state) {
    // Both directions between two states share one colour, that of the more advanced state at half
    // strength: ACTIVE has red 128, so INACTIVE_TO_ACTIVE and ACTIVE_TO_INACTIVE both have red 64.
    switch (state) {
        case PresentationBase::INACTIVE:
            return Colour(128, 128, 128, 128);
        case PresentationBase::INACTIVE_TO_ACTIVE:
        case PresentationBase::ACTIVE_TO_INACTIVE:
            return Colour(128, 64, 0, 0);
        case PresentationBase::ACTIVE:
            return Colour(128, 128, 0, 0);
        case PresentationBase::ACTIVE_TO_FOCUSSED:
        case PresentationBase::FOCUSSED_TO_ACTIVE:
            return Colour(128, 0, 64, 0);
        case PresentationBase::FOCUSSED:
            return Colour(128, 0, 128, 0);
        case PresentationBase::FOCUSSED_TO_SELECTED:
        case PresentationBase::SELECTED_TO_FOCUSSED:
            return Colour(128, 0, 0, 64);
        case PresentationBase::SELECTED:
            return Colour(128, 0, 0, 128);
        default:
            return Colour(255, 255, 255, 255);
    }
}

}  // namespace Presentation
