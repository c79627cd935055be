/*
 * Runs the 2D front end: a fixed set of screens joined by named flows, two layers of shared
 * overlay objects, a debug font and the movie player. Ticks and render requests arrive as
 * messages; ScreenFlowController passes them to the current Screen, which pumps the movie, then
 * the shared objects, then its own implementation. Manager2D performs the same movie and shared
 * object steps without a screen. Both routes share the layer lists and the static current and
 * previous screen pointers. Screens must be set up before flows, because flows find their ends by
 * screen name.
 */
#include "presentation/frontend2D/Manager2D.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Texture.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "modules/CLI/CLICallBackArg.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/frontend2D/shared/CLIMenuObject.h"
#include "presentation/frontend2D/shared/SharedOverlays.h"
#include "presentation/frontend2D/InGamePrompts.h"
#include "presentation/frontend_screen_implementation/ScreenImplementation.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

namespace FE {

const char* const gpScreenName_Play = "9.0_Game";
const char* const gpScreenName_Paused = "10.0_Paused";
const char* const gpScreenFlowName_Pause = "Pause";
const char* const gpScreenFlowName_ContinuePlay = "Continue";

// -1 stands for no registered material; UnloadDebugFont puts it back.
s16 gDebugFontImage = -1;
FONT gDebugFont;

SharedObjects gSharedObjects;

// List order is the order of initialising, processing and rendering. Each walk stops at the first
// null, so the last entry must stay null.
ISharedObject* SharedObjectListLayer0[kSharedObjectListSize] = {&gDebugObject, &gCLIMenuScreenImp, &gMissionStatus,
                                                                &gInGamePrompts, nullptr};
// SetLayer1Notifications writes entries 1 and 2, so the array needs room for at least three.
ISharedObject* SharedObjectListLayer1[kSharedObjectListSize] = {&gWiiHomeMenuController, nullptr};

namespace {

constexpr u16 kMessagePriority = 0x8000;

// The range test relies on the order of the game state enum: a state inserted between the two ends
// lets screens run in it too. With no state controller, no screen runs.
bool ScreensRun() {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    return flow != nullptr && flow->GetState() >= GAMESTATE_IDLE && flow->GetState() <= GAMESTATE_LOAD_LEVEL;
}

// Null for a layer other than 0 and 1. Initialise and DeInitialise pass only those two and skip
// the null test; the other walks check for it.
ISharedObject* const* LayerList(int layer) {
    return layer == 0 ? SharedObjectListLayer0 : (layer == 1 ? SharedObjectListLayer1 : nullptr);
}

void PumpMovie() {
    if (auto* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr()) {
        movies->Update();
    }
}

void RenderMovie() {
    if (auto* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr()) {
        movies->RenderUpdate();
    }
}

// Copies a name that fits (with its terminator); a longer one is not copied.
template <u32 N>
void CopyName(char (&out)[N], const char* name) {
    // On a null or overlong name the destination keeps what it held, so a caller that needs it
    // empty must clear it first. With N = 4, "abc" fits (3 < 4) and "abcd" does not.
    if (name != nullptr && std::strlen(name) < N) {
        std::memcpy(out, name, std::strlen(name) + 1);
    }
}

bool NameIs(const char* stored, const char* name) { return name != nullptr && std::strcmp(stored, name) == 0; }

}  // namespace

// [SECTION] Region mapping

bool ActiveRegionSize(f32& width, f32& height) {
    // An index outside the region list counts as no active region. Both sizes are still written,
    // as 0, so the MapToScreen functions can ignore the result and return 0.
    const s32 region = RenderRegionManager::active_RenderRegion;
    if (region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        width = height = 0.0f;
        return false;
    }
    width = static_cast<f32>(RenderRegionManager::RenderRegionList[region].VirtualWidth);
    height = static_cast<f32>(RenderRegionManager::RenderRegionList[region].VirtualHeight);
    return true;
}

// Percent of the region's virtual width to units of that width: with a width of 640, 25 gives 25 *
// 640 / 100 = 160.
f32 MapToScreenX(f32 percent) {
    f32 w, h;
    ActiveRegionSize(w, h);
    return percent * w / 100.0f;
}

f32 MapToScreenY(f32 percent) {
    f32 w, h;
    ActiveRegionSize(w, h);
    return percent * h / 100.0f;
}

// The inverse of MapToScreenX: 160 in a width of 640 gives 25. The test for zero width prevents a
// division by zero and yields 0.
f32 MapFromScreenX(f32 pixels) {
    f32 w, h;
    return ActiveRegionSize(w, h) && w != 0.0f ? pixels * 100.0f / w : 0.0f;
}

f32 MapFromScreenY(f32 pixels) {
    f32 w, h;
    return ActiveRegionSize(w, h) && h != 0.0f ? pixels * 100.0f / h : 0.0f;
}

// [SECTION] Shared objects

void SharedObjects::Initialise() {
    for (int layer = 0; layer < 2; ++layer) {
        for (ISharedObject* const* object = LayerList(layer); *object != nullptr; ++object) {
            (*object)->Initialise();
        }
    }
}

void SharedObjects::DeInitialise() {
    // Layers are torn down in the opposite order to Initialise, but objects within a layer still
    // go first to last.
    for (int layer = 1; layer >= 0; --layer) {
        for (ISharedObject* const* object = LayerList(layer); *object != nullptr; ++object) {
            (*object)->DeInitialise();
        }
    }
}

bool SharedObjects::ProcessObjects(int layer) {
    ISharedObject* const* list = LayerList(layer);
    bool all = true;
    for (ISharedObject* const* object = list; object != nullptr && *object != nullptr; ++object) {
        // Process stands left of && so that it is called even after an earlier object returned
        // false; swapping the operands would starve the rest of the list. Results true, false,
        // true give false with all three processed. An empty or unknown layer gives true.
        all = (*object)->Process(layer) && all;
    }
    return all;
}

void SharedObjects::RenderObjects(int layer) {
    // Hides the shared objects only; movies and screen implementations are drawn regardless.
    if (!m_bOSDRenderable) {
        return;
    }
    for (ISharedObject* const* object = LayerList(layer); object != nullptr && *object != nullptr; ++object) {
        (*object)->Render(layer);
    }
}

u32 SharedObjects::Count(int layer) {
    u32 count = 0;
    for (ISharedObject* const* object = LayerList(layer); object != nullptr && *object != nullptr; ++object) {
        ++count;
    }
    return count;
}

// [SECTION] 2D manager

Manager2D::~Manager2D() {
    // Deinitialise clears the flag, so the links are not removed a second time here.
    if (mInitialised) {
        UnLinkMsg(KVS::iMsgGSCRunningTick);
        UnLinkMsg(KVS::iMsgGSCPausedTick);
        UnLinkMsg(KVS::iMsgDoRender);
    }
}

// Overwrites the shared state directly, without calling UnLoad, UnRegister_Material or the
// objects' DeInitialise. Message links are left alone as well.
void Manager2D::ForgetForTests() {
    gDebugFontImage = -1;
    gDebugFont = FONT();
    Screen::m_spCurrentScreen = nullptr;
    Screen::m_spPreviousScreen = nullptr;
    Screen::ms_MovieSteps = 0;
    Screen::ms_MovieFrames = 0;
    gInGamePrompts.m_bInitialised = false;
    gMissionStatus.m_bInitialised = false;
    gCLIMenuScreenImp.m_bActive = false;
    CLIMenuObject::m_DelayedActivate = -1;
    gWiiHomeMenuController.m_FadeScreen = FadeScreen();
}

// Entry 0 stays in place; null empties entry 1 and so ends the list there. An object set after
// SharedObjects::Initialise has run is not initialised here, yet it will receive DeInitialise if
// still listed.
void Manager2D::SetLayer1Notifications(ISharedObject* object) {
    SharedObjectListLayer1[1] = object;
    SharedObjectListLayer1[2] = nullptr;
}

// Material and font are tested separately, so a repeated call restores only the one that is
// absent. The material has no texture, hence texturing is switched off on it.
void Manager2D::LoadDebugFont() {
    if (EngineMaterialManager::MaterialGetFromId(gDebugFontImage) == nullptr) {
        gDebugFontImage = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE,
                                                           LayerManager::GROUP_DEFAULT_FEDEBUG, 0, 0, 1,
                                                           LayerManager::LT_TRANSPARENT, nullptr);
        if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(gDebugFontImage)) {
            material->rstate.set_texturing_enabled(0);
            material->rstate.set_zdepthtest_enable(1);
        }
    }
    if (!gDebugFont.loaded) {
        gDebugFont.Load("ConsoleFont", nullptr, 0, LayerManager::GROUP_DEFAULT_FEDEBUG, 0, 0);
    }
}

void Manager2D::UnloadDebugFont() {
    if (gDebugFont.loaded) {
        gDebugFont.UnLoad();
    }
    if (EngineMaterialManager::MaterialGetFromId(gDebugFontImage) != nullptr) {
        LayerManager::UnRegister_Material(gDebugFontImage);
    }
    gDebugFontImage = -1;
}

void Manager2D::Initialise() {
    LoadDebugFont();
    gSharedObjects.Initialise();
    // Only the message links are guarded: a second call runs the shared objects' Initialise again,
    // so they must tolerate that.
    if (!mInitialised) {
        LinkMsg(KVS::iMsgGSCRunningTick, KVS::kFormatUInt32, kMessagePriority);
        LinkMsg(KVS::iMsgGSCPausedTick, KVS::kFormatUInt32, kMessagePriority);
        LinkMsg(KVS::iMsgDoRender, nullptr, kMessagePriority);
    }
    mInitialised = true;
}

void Manager2D::Deinitialise() {
    // Links go first so that no tick or render message reaches objects already torn down. The
    // steps below run even if Initialise never did.
    if (mInitialised) {
        UnLinkMsg(KVS::iMsgGSCRunningTick);
        UnLinkMsg(KVS::iMsgGSCPausedTick);
        UnLinkMsg(KVS::iMsgDoRender);
    }
    gSharedObjects.DeInitialise();
    UnloadDebugFont();
    mInitialised = false;
}

void Manager2D::Process() {
    PumpMovie();
    // Any layer 0 object returning false holds back the whole of layer 1 for this step.
    if (gSharedObjects.ProcessObjects(0)) {
        gSharedObjects.ProcessObjects(1);
    }
}

void Manager2D::Render() {
    RenderMovie();
    gSharedObjects.RenderObjects(0);
    gSharedObjects.RenderObjects(1);
}

// [SECTION] Screens

void Screen::RecordRegionSize() { ActiveRegionSize(m_ScreenWidth, m_ScreenHeight); }

// The region size is recorded first so the implementation can read it during Activate. If there is
// no implementation or it refuses, an inactive screen stays inactive, and Screen::Process tries
// again on its next step.
bool Screen::ActivateNow() {
    RecordRegionSize();
    if (m_pImplementation != nullptr && m_pImplementation->Activate(this)) {
        m_bActive = true;
    }
    return m_bActive;
}

// The assignment must not be null. The implementation is kept by pointer, not copied, so it must
// outlive its use by this screen.
void Screen::Initialise(const ScreenImplementationAssignment* assignment) {
    CopyName(m_Name, assignment->m_ScreenName);
    CopyName(m_pImpTypeName, assignment->m_pImpTypeName);
    m_pImplementation = assignment->m_pScreenImplementation;
    RecordRegionSize();
}

void Screen::Activate() {
    if (!m_bActive) {
        ActivateNow();
    }
}

// The implementation hears of it only if the screen was active, so repeated calls are harmless to
// it.
void Screen::DeActivate() {
    if (m_bActive) {
        if (m_pImplementation != nullptr) {
            m_pImplementation->DeActivate();
        }
        m_bActive = false;
    }
}

// A false from either shared layer ends the step before the screen is activated or processed,
// which lets an overlay freeze the screen beneath it. The step counter and the movie advance even
// then.
void Screen::Process() {
    ++ms_MovieSteps;
    PumpMovie();
    if (!gSharedObjects.ProcessObjects(0)) {
        return;
    }
    if (!gSharedObjects.ProcessObjects(1)) {
        return;
    }
    if (!m_bActive) {
        ActivateNow();
    }
    // Reached even when the activation above was refused, so an implementation may be processed
    // before its Activate has succeeded.
    if (m_pImplementation != nullptr) {
        m_pImplementation->Process(this);
    }
}

void Screen::Render() {
    ++ms_MovieFrames;
    RenderMovie();
    // Read once, so both layers are drawn by the same screen even if a render call changes the
    // current one. Shared layer 0 falls between the implementation's two layers, and shared layer
    // 1 comes last.
    Screen* current = m_spCurrentScreen;
    IScreenImplementation* implementation = current != nullptr ? current->m_pImplementation : nullptr;
    if (implementation != nullptr) {
        implementation->RenderLayer0(current);
    }
    gSharedObjects.RenderObjects(0);
    if (implementation != nullptr) {
        implementation->RenderLayer1(current);
    }
    gSharedObjects.RenderObjects(1);
}

// Flowing to the current screen does nothing, so it is not restarted. The previous screen becomes
// the object this is called on, not the old current pointer or the flow's source; call it on the
// current screen to keep the two in step.
void Screen::ApplyFlow(const ScreenFlow* flow) {
    if (flow == nullptr || flow->m_pDestScreen == nullptr || flow->m_pDestScreen == m_spCurrentScreen) {
        return;
    }
    DeActivate();
    Screen* destination = flow->m_pDestScreen;
    // Set before ActivateNow so that the implementation already finds the new screen as current.
    // If activation fails the switch still stands.
    m_spCurrentScreen = destination;
    m_spPreviousScreen = this;
    if (!destination->m_bActive) {
        destination->ActivateNow();
    }
}

// Needs no registered flow between the two screens: a temporary one is built, used only during the
// ApplyFlow call. An unknown name changes nothing.
void Screen::FlowToScreen(const char* name) {
    ScreenFlowController* controller = ScreenFlowController::GetInstance();
    Screen* destination = controller != nullptr && name != nullptr ? controller->GetScreen(name) : nullptr;
    if (destination == nullptr || destination == m_spCurrentScreen) {
        return;
    }
    ScreenFlow flow;
    flow.m_pSourceScreen = this;
    flow.m_pDestScreen = destination;
    ApplyFlow(&flow);
}

const ScreenFlow* Screen::GetFlow(s32 index) const {
    const ScreenFlowController* controller = ScreenFlowController::GetInstance();
    return controller != nullptr ? controller->GetFlow(this, index) : nullptr;
}

const ScreenFlow* Screen::GetFlow(const char* name) const {
    const ScreenFlowController* controller = ScreenFlowController::GetInstance();
    return controller != nullptr ? controller->GetFlow(this, name) : nullptr;
}

// [SECTION] Flow controller

ScreenFlowController::~ScreenFlowController() {
    if (m_bLinked) {
        UnLinkMsg(KVS::iMsgGSCRunningTick);
        UnLinkMsg(KVS::iMsgDoRender);
    }
    // Clears the pointers only when the current screen lies in this controller's own array, so
    // destroying one controller does not disturb a current screen held elsewhere.
    if (Screen::m_spCurrentScreen >= m_Screen && Screen::m_spCurrentScreen < m_Screen + kMaxScreens) {
        Screen::m_spCurrentScreen = nullptr;
        Screen::m_spPreviousScreen = nullptr;
    }
}

// Each table ends at its first null entry and is also cut at its limit. Implementations are
// initialised before the screens that refer to them, and screens before flows, since AddFlow drops
// a flow whose screens are not found.
void ScreenFlowController::Initialise(const ScreenImplementation* list, const ScreenImplementationAssignment* assignments,
                                      const ScreenFlowData* flows) {
    IScreenImplementation::PreInitialise();
    for (s32 i = 0; list != nullptr && i < kMaxScreens && list[i].m_pScreenImplementation != nullptr; ++i) {
        list[i].m_pScreenImplementation->Initialise();
    }
    m_ScreenCount = 0;
    for (s32 i = 0; assignments != nullptr && assignments[i].m_ScreenName != nullptr && m_ScreenCount < kMaxScreens; ++i) {
        m_Screen[m_ScreenCount++].Initialise(&assignments[i]);
    }
    for (s32 i = 0; flows != nullptr && i < kMaxFlows && flows[i].m_ScreenFlowName != nullptr; ++i) {
        AddFlow(flows[i].m_ScreenFlowName, flows[i].m_SourceScreenName, flows[i].m_DestinationScreenName);
    }
    // The first assigned screen is the starting one. It is not activated here; its first Process
    // does that.
    Screen::m_spCurrentScreen = &m_Screen[0];
    Screen::m_spPreviousScreen = nullptr;
    IScreenImplementation::PostInitialise();
    if (!m_bLinked) {
        LinkMsg(KVS::iMsgGSCRunningTick, KVS::kFormatUInt32, kMessagePriority);
        LinkMsg(KVS::iMsgDoRender, nullptr, kMessagePriority);
        m_bLinked = true;
    }
}

void ScreenFlowController::Deinitialise(const ScreenImplementation* list) {
    if (m_bLinked) {
        UnLinkMsg(KVS::iMsgGSCRunningTick);
        UnLinkMsg(KVS::iMsgDoRender);
        m_bLinked = false;
    }
    // The current screen is deactivated while its implementation is still initialised; the
    // implementations are shut down only afterwards.
    if (Screen::m_spCurrentScreen != nullptr) {
        Screen::m_spCurrentScreen->DeActivate();
    }
    for (s32 i = 0; i < m_ScreenCount; ++i) {
        m_Screen[i].DeInitialise();
    }
    for (s32 i = 0; list != nullptr && i < kMaxScreens && list[i].m_pScreenImplementation != nullptr; ++i) {
        list[i].m_pScreenImplementation->DeInitialise();
    }
    IScreenImplementation::PostDeInitialise();
}

// One flow for the first screen of each name: a name given to several screens does not multiply pairs.
void ScreenFlowController::AddFlow(const char* name, const char* source, const char* destination) {
    // A null flow name, or an unknown source or destination, leaves the pointer null and the flow
    // is dropped without a trace message.
    Screen* from = name != nullptr ? GetScreen(source) : nullptr;
    Screen* to = from != nullptr ? GetScreen(destination) : nullptr;
    if (to == nullptr) {
        return;
    }
    if (m_ScreenFlowCount >= kMaxFlows) {
        PlatformTrace("ScreenFlowController::AddFlow - no room for flow %.31s: %d flows already\n", name,
                      static_cast<int>(kMaxFlows));
        return;
    }
    ScreenFlow& flow = m_ScreenFlow[m_ScreenFlowCount++];
    // CopyName leaves the buffer alone when a name is too long; clearing it first gives such a
    // flow an empty name instead of leftover text. It can still be found by index.
    std::memset(flow.m_Name, 0, sizeof flow.m_Name);
    CopyName(flow.m_Name, name);
    flow.m_pSourceScreen = from;
    flow.m_pDestScreen = to;
}

Screen* ScreenFlowController::GetScreen(const char* name) {
    // An empty name is refused because it would match any slot whose own name is empty; the loop
    // covers the whole array, not just the assigned screens. The first match wins.
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    for (Screen& screen : m_Screen) {
        if (NameIs(screen.m_Name, name)) {
            return &screen;
        }
    }
    return nullptr;
}

const ScreenFlow* ScreenFlowController::GetFlow(const Screen* source, s32 index) const {
    s32 n = 0;
    for (s32 f = 0; f < m_ScreenFlowCount; ++f) {
        // The counter advances only on flows from this source. With flows A to B, C to A, A to D,
        // index 1 from A passes the first, skips the second and returns A to D. A negative or too
        // large index gives null.
        if (m_ScreenFlow[f].m_pSourceScreen == source && n++ == index) {
            return &m_ScreenFlow[f];
        }
    }
    return nullptr;
}

// Names need to be unique only per source screen, so several screens can each have their own
// "Pause" flow. A null name gives null.
const ScreenFlow* ScreenFlowController::GetFlow(const Screen* source, const char* name) const {
    for (s32 f = 0; f < m_ScreenFlowCount; ++f) {
        if (m_ScreenFlow[f].m_pSourceScreen == source && NameIs(m_ScreenFlow[f].m_Name, name)) {
            return &m_ScreenFlow[f];
        }
    }
    return nullptr;
}

// The paused tick is not linked by this controller, so screens are not processed through it while
// only that tick is sent.
void ScreenFlowController::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgGSCRunningTick == msg.Id) {
        Process();
    } else if (KVS::iMsgDoRender == msg.Id) {
        Render();
    }
}

void ScreenFlowController::Process() {
    if (ScreensRun() && Screen::m_spCurrentScreen != nullptr) {
        Screen::m_spCurrentScreen->Process();
    }
}

// No test for a current screen is needed: Screen::Render copes with null and still draws the movie
// and shared objects.
void ScreenFlowController::Render() {
    if (ScreensRun()) {
        Screen::Render();
    }
}

// Initialise leaves the previous screen null, so the command returns -1 until a flow has been
// followed. It also returns -1 for a missing or unknown name. Naming the current screen returns 0
// although nothing changes.
s32 CLI_ActivateScreenNoFocus(u32, s32 count, const ::CCLICallBackArg* args) {
    if (Screen::m_spPreviousScreen == nullptr || count < 1 || args == nullptr || args[0].String() == nullptr) {
        return -1;
    }
    ScreenFlowController* controller = ScreenFlowController::GetInstance();
    Screen* destination = controller != nullptr ? controller->GetScreen(args[0].String()) : nullptr;
    if (destination == nullptr || Screen::m_spCurrentScreen == nullptr) {
        return -1;
    }
    Screen::m_spCurrentScreen->FlowToScreen(args[0].String());
    return 0;
}

}  // namespace FE
