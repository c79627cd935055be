/*
 * Starts the render framework on top of a FrameHarness and drives it frame by frame. The
 * constructor opens the screen, registers the modules and tick messages, sets the clocks and then
 * runs AppInit and, if asked, GameInit. Frame opens the scene, lets the caller prepare it and
 * triggers rendering through the bridge's message or a direct update. Framework state lives in
 * singletons and statics, so it is cleared around each use, always before the console memory it
 * stands on.
 */
#include "testing/render_framework_harness.h"

#include "LayerManager.h"
#include "Memory/cHeapManager.h"
#include "Models/cModelRender.h"
#include "ModuleSystem/cModuleManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "NGC/Texture.h"
#include "RenderFrameWorkSetUp.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/console_memory.h"

namespace Testing {

namespace {

// Everything the frame driver's start touches, forgotten (its heaps go with the console memory reset).
void ForgetFramework() {
    cRenderFrameWork::GetMe()->ResetForTests();
    cModelRender::ResetForTests();
    cModuleManager::GetMe()->ResetForTests();
    KVS::ResetMessageSystem();
    Morwel::Clocks::ResetForTests();
    EngineTextureManager::ResetForTests();
    EngineMaterialManager::ResetForTests();
    LayerManager::Init();
    cHeapManager::Singleton.ResetForTests();
    // The heaps shut down before the memory they run in goes.
    Morwel::GlobalAllocator::ResetForTests();
}

FrameHarness::Options FrameOptions(bool wideScreen) {
    FrameHarness::Options options;
    options.openScene = false;  // the frame driver opens the scene in its render heaps
    options.wideScreen = wideScreen;
    return options;
}

}  // namespace

// Clears leftovers in the same order as the destructor: framework first, then memory, since the
// global allocator's heaps still need that memory to shut down.
RenderFrameworkHarness::Resetter::Resetter() {
    ForgetFramework();
    Platform::ConsoleMemoryReset();
}

RenderFrameworkHarness::RenderFrameworkHarness() : RenderFrameworkHarness(Options{}) {}

RenderFrameworkHarness::RenderFrameworkHarness(const Options& options)
    : mFrames(std::make_unique<FrameHarness>(FrameOptions(options.wideScreen))) {
    Screen::m_TVAspectType = options.wideScreen ? eTVASPECT_16_9 : eTVASPECT_4_3;
    cModuleManager* modules = cModuleManager::GetMe();
    for (iModule* module : RenderFrameWorkModules()) {
        // The modules are shared objects that outlive a harness, so calls recorded by an earlier
        // test are dropped before registering.
        module->ForgetCallsForTests();
        modules->Register(module);
    }
    // The loop's tick messages, which the bridge links to.
    KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningTick, "iMsgRunningTick", KVS::kFormatUInt32);
    KVS::CEventHandler::RegisterMsg(KVS::iMsgRunningPostTick, "iMsgRunningPostTick", nullptr);
    KVS::CEventHandler::RegisterMsg(KVS::iMsgPausedTick, "iMsgPausedTick", KVS::kFormatUInt32);
    // All the clocks get the same starting time before AppInit runs.
    SetTimes(cTime(300), cTime(300), cTime(300));
    GAMERENDER->AppInit(0, nullptr);
    if (options.gameInit) {
        GAMERENDER->GameInit();
    }
}

// The framework has to go while mFrames still exists, because destroying the FrameHarness resets
// the console memory. The aspect type is a static, so it is set back to 4:3 by hand.
RenderFrameworkHarness::~RenderFrameworkHarness() {
    ForgetFramework();
    mFrames.reset();  // the scene, the screen and the console memory
    Screen::m_TVAspectType = eTVASPECT_4_3;
}

void RenderFrameworkHarness::SetTimes(const cTime& game, const cTime& gameRender, const cTime& render) {
    // Both entries of the game and game render clocks are set, so a reader gets the same time from
    // either. Of m_Clocks, only entry 1 is written.
    for (u32 t = 0; t < 2; ++t) {
        Morwel::Clocks::m_GameClock[t] = game;
        Morwel::Clocks::m_GameRenderClock[t] = gameRender;
    }
    Morwel::Clocks::m_Clocks[1] = render;
}

// Returns false without calling beforeRender if the scene cannot begin. Otherwise the full-screen
// region is active and the layer mapping updated before the callback, so it can already submit
// primitives.
bool RenderFrameworkHarness::Frame(const std::function<void()>& beforeRender) {
    if (!Scene::Begin()) {
        return false;
    }
    FrameHarness::FullScreenRegion(0x36);
    LayerManager::UpdateLayerMapping();
    if (beforeRender) {
        beforeRender();
    }
    // With a bridge present, rendering is started by its message, the route the framework's own
    // handlers listen on; without one, the renderer is updated directly.
    if (KVS::cRenderFrameWorkBridge* bridge = cRenderFrameWork::GetMe()->mKVS_RenderFrameWorkBridge) {
        KVS::SendIfRegistered(bridge->mRenderMsgId, nullptr);
    } else {
        GAMERENDER->Update();
    }
    Scene::End(false);
    // Leaves no region active, so the handle made for this frame is not carried into later
    // drawing.
    RenderRegionManager::SetActiveRenderRegion(RenderRegionManager::INVALID_RENDERREGION_HANDLE);
    return true;
}

// The slot is filled from the record before it is selected, and is returned so that the caller can
// update the same camera again.
u16 RenderFrameworkHarness::Camera(u16 selection, const sCameraUpdate& record, const cTime& time) {
    const u16 slot = CameraMan::CameraCreate();
    CameraMan::CameraUpdate(slot, &record, time, true);
    CameraMan::CameraSelect(slot, selection, time);
    return slot;
}

sCameraUpdate RenderFrameworkHarness::Record(const cVector& pos, float fov, u32 index) {
    sCameraUpdate record = cRenderFrameWork::DefaultCameraRecord();
    // Forces w to 1 whatever pos held; fields not set here keep the default record's values.
    record.Pos = cVector(pos.x, pos.y, pos.z, 1.0f);
    record.FovV = fov;
    record.Index = index;
    return record;
}

}  // namespace Testing
