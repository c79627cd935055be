/*
 * Opens the main loop and runs its logic and render steps. Open registers the messages, picks
 * which trio of tick messages to send, and gives gLoopDispatch to the clock dispatcher. Poll then
 * updates that dispatcher, whose callbacks lead to Logic::Poll and, unless rendering is held back,
 * to Render::Poll. Both steps do their work by sending messages to linked handlers. The state is
 * held in plain file-level variables with no locking.
 */
#include "framework/mainloop/MainLoop.h"

#include "LayerManager.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "NGC/Texture.h"
#include "cRenderFrameWork.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/startup/StartUp.h"
#include "modules/CLI/Console.h"
#include "platform/os.h"

// constinit guarantees constant initialisation, so the object is ready before any dynamic
// initialiser runs.
constinit cLoopDispatcher gLoopDispatch;
bool g_EnableGameGSCTick = true;

namespace {

bool sDoRender = true;
// Render updates still to be skipped; while it is not 0, it decides the value of sDoRender.
s32 sDoRenderCount = 0;
u32 frame_number = 0;

// The logic trio chosen when the loop opens.
KVS::CEventId* gPreTick = nullptr;
// Null until Open has chosen a trio, which Logic::Poll uses as its test for an opened loop.
KVS::CEventId* gTick = nullptr;
KVS::CEventId* gPostTick = nullptr;

// Render state kept across frames.
bool gRenderOpened = false;
s32 gMsaaTexture = EngineTextureManager::INVALID_TEXTURE_HANDLE;
s16 gMsaaMaterial = -1;

constexpr u32 kFullscreenFlags = 0x36;
constexpr u32 kMsaaBindFlags = 0x20;

void Register(KVS::CEventId& id, const char* name, const char* format) { KVS::CEventHandler::RegisterMsg(id, name, format); }

// The queue of handlers to delete at the end of a step: everything linked to "iMsgDeleteEntity".
void DeleteQueuedHandlers() {
    // Reads the head of the queue afresh on each turn, so handlers that a destructor adds to the
    // queue are deleted in the same pass.
    while (KVS::CEventHandler* handler = KVS::FirstLinkedHandler(KVS::iMsgDeleteEntity)) {
        delete handler;
        // The destructor unlinks through the framework's handle; a link made through another handle is
        // removed here so the queue always shrinks.
        if (KVS::FirstLinkedHandler(KVS::iMsgDeleteEntity) == handler) {
            KVS::DetachFirstLink(KVS::iMsgDeleteEntity, handler);
        }
    }
}

}  // namespace

void cLoopDispatcher::SimUpdate(const cTime&) { KVS::MainLoop::Logic::Poll(); }

void cLoopDispatcher::RenderUpdate(const cTime&) {
    // After SetDoRender(true) the count runs 5, 4, 3, 2, 1, 0 over five calls that draw nothing.
    // The fifth sets sDoRender again, and the sixth call renders.
    if (sDoRenderCount != 0) {
        --sDoRenderCount;
        sDoRender = sDoRenderCount == 0;
        return;
    }
    if (sDoRender) {
        KVS::MainLoop::Render::Poll();
    }
}

// With skip false no countdown is started: if none is running, rendering stays off until a later
// SetDoRender(true) has counted down.
void cLoopDispatcher::SetDoRender(bool skip) {
    if (skip) {
        sDoRenderCount = 5;
    }
    sDoRender = false;
}

namespace KVS::MainLoop {

void Open(s32, s32) {
    const KVS::StartUp::GameHooks& game = KVS::StartUp::GetGameHooks();
    // The game's hooks are optional, and each is checked for null. This one runs before the clocks
    // and messages are set up, the other two after everything else in Open.
    if (game.servicesPreInit != nullptr) {
        game.servicesPreInit();
    }
    Morwel::Clocks::Dispatcher::AppInit(25.0f, Screen::m_TVSystemRefreshRate);
    Morwel::Clocks::Dispatcher::SetCallbacks(&gLoopDispatch);

    Register(iMsgDeleteEventHandler, "iMsgDeleteEventHandler", nullptr);
    Register(iMsgDeleteEntity, "iMsgDeleteEntity", nullptr);
    Register(iMsgOnDeleteEntity, "iMsgOnDeleteEntity", kFormatEventHandler);

    // Must come before the send below, because Logic::Open is what registers iMsgSetRunningMode.
    Logic::Open();
    SendIfRegistered(iMsgSetRunningMode, nullptr);
    // The flag is read only here, so changing it later has no effect on a loop that is already
    // open.
    if (g_EnableGameGSCTick) {
        gPreTick = &iMsgGSCRunningPreTick;
        gTick = &iMsgGSCRunningTick;
        gPostTick = &iMsgGSCRunningPostTick;
    } else {
        gPreTick = &iMsgRunningPreTick;
        gTick = &iMsgRunningTick;
        gPostTick = &iMsgRunningPostTick;
    }

    Render::Open();
    Render::RegisterStreamChunkHandlers();
    // These direct calls bypass RenderUpdate, so sDoRender and the skip count do not apply. They
    // run before GameInit and before the game's services are created.
    Render::Poll();
    Render::Poll();

    Register(iMsgStartSystem, "iMsgStartSystem", nullptr);
    Register(iMsgStopSystem, "iMsgStopSystem", nullptr);

    GAMERENDER->GameInit();
    if (game.servicesCreate != nullptr) {
        game.servicesCreate();
    }
    if (game.servicesOpen != nullptr) {
        game.servicesOpen();
    }
}

bool Poll() {
    // Where the disc-error handler's freeze of the main thread takes hold: between two passes.
    Platform::ThreadFreezePoint();
    return Morwel::Clocks::Dispatcher::Update();
}

namespace Logic {

void Open() {
    Register(iMsgSetRunningMode, "iMsgSetRunningMode", nullptr);
    Register(iMsgSetPausedMode, "iMsgSetPausedMode", nullptr);
    Register(iMsgSetFrozenMode, "iMsgSetFrozenMode", nullptr);
    Register(iMsgRunningPreTick, "iMsgRunningPreTick", nullptr);
    Register(iMsgRunningTick, "iMsgRunningTick", kFormatUInt32);
    Register(iMsgRunningPostTick, "iMsgRunningPostTick", nullptr);
    Register(iMsgPausedPreTick, "iMsgPausedPreTick", nullptr);
    Register(iMsgPausedTick, "iMsgPausedTick", kFormatUInt32);
    Register(iMsgPausedPostTick, "iMsgPausedPostTick", nullptr);
    Register(iMsgGSCRunningPreTick, "iMsgGSCRunningPreTick", nullptr);
    Register(iMsgGSCRunningTick, "iMsgGSCRunningTick", kFormatUInt32);
    Register(iMsgGSCRunningPostTick, "iMsgGSCRunningPostTick", nullptr);
    Register(iMsgGSCPausedPreTick, "iMsgGSCPausedPreTick", nullptr);
    Register(iMsgGSCPausedTick, "iMsgGSCPausedTick", kFormatUInt32);
    Register(iMsgGSCPausedPostTick, "iMsgGSCPausedPostTick", nullptr);
}

void Poll() {
    if (gTick == nullptr) {
        return;  // the loop has not been opened: no trio chosen
    }
    SendIfRegistered(*gPreTick, nullptr);
    // The data is made from the number before the increment: in the first pass the tick is sent
    // with 0, while FrameNumber() already answers 1 to its handlers.
    void* frame = UInt32Data(frame_number);
    ++frame_number;
    SendIfRegistered(*gTick, frame);
    SendIfRegistered(*gPostTick, nullptr);
    // Deletion waits until all three messages have been sent, so a handler queued during a tick
    // still exists for the rest of the step.
    DeleteQueuedHandlers();
}

u32 FrameNumber() { return frame_number; }

}  // namespace Logic

namespace Render {

void Open() {
    Register(iMsgDoRender, "iMsgDoRender", kFormatCamera);
    Register(iMsgDoRenderDirectorsCamera, "iMsgDoRenderDirectorsCamera", kFormatCamera);
    Register(iMsg_SetEnableDirectorsCamera, "iMsg_SetEnableDirectorsCamera", nullptr);
    Register(iMsg_SetDisableDirectorsCamera, "iMsg_SetDisableDirectorsCamera", nullptr);
    Register(iMsgPreShowRaster, "iMsgPreShowRaster", kFormatCamera);
    // Makes the two values equal, so the first Render::Poll does not take the initial setting for
    // a change.
    Scene::s_LastAntiAlias = Scene::s_AntiAlias;
}

// Stream chunk handlers of the loop's own: none in this system.
void RegisterStreamChunkHandlers() {}

void Poll() {
    // The texture and material are registered once, on the first poll, and their handles are
    // reused in later frames.
    if (!gRenderOpened) {
        gRenderOpened = true;
        gMsaaTexture = EngineTextureManager::Register_TextureUnBound("msaa", 1);
        gMsaaMaterial = LayerManager::_Register_Material(gMsaaTexture, "MSAA_DOWNSAMPLE", 0, 0, 0,
                                                         LayerManager::LT_OPAQUE, nullptr);
    }
    u32 antiAliasFlags = 0;
    // The flag is merged into the region flags below: 2x gives 0x400 | 0x36 = 0x436, 4x gives
    // 0x836, and any other mode leaves 0x36.
    if (Scene::s_AntiAlias == ANTIALIAS_MSAA_2X) {
        antiAliasFlags = 0x400;
    } else if (Scene::s_AntiAlias == ANTIALIAS_MSAA_4X) {
        antiAliasFlags = 0x800;
    }
    if (Scene::s_LastAntiAlias != Scene::s_AntiAlias) {
        // Waits for rendering before the surfaces are destroyed, since a frame in progress may
        // still use them. The texture is unbound as well, and the code below binds it to the new
        // region if anti-aliasing is still on.
        Scene::WaitRender(true);
        RenderSurfaceManager::DestroySurfaceList();
        Scene::s_LastAntiAlias = Scene::s_AntiAlias;
        EngineTextureManager::UnBind_Texture(gMsaaTexture);
    }
    // Without a begun scene nothing is drawn or sent, and Scene::End is not called either.
    if (!Scene::Begin()) {
        return;
    }
    const s32 region = RenderRegionManager::Create("fullscreen", 0, 0, Screen::current_ScreenWidth,
                                                   Screen::current_ScreenHeight, antiAliasFlags | kFullscreenFlags, 0, 7,
                                                   0x30, 800, 450);
    LayerManager::UpdateLayerMapping();
    RenderRegionManager::SetClearColour(region, 0);
    RenderRegionManager::SetActiveRenderRegion(region);
    if (Scene::s_AntiAlias != ANTIALIAS_NONE) {
        // The region is created anew each frame, so the texture has to be bound to it each time,
        // before the resolve primitive that uses it is added.
        EngineTextureManager::Bind_Texture(gMsaaTexture, region, kMsaaBindFlags);
        Scene::AddResolvePrimitive(gMsaaMaterial);
        // The resolve leaves its texture "copied"; put it back to "bound" so that the next frame copies its
        // own tiles instead of showing this frame's again.
        Scene::AddTextureBindingResetPrimitive(gMsaaMaterial);
    }
    // This message and iMsgPreShowRaster are registered with a camera format but sent with null,
    // so their handlers must not count on a camera.
    SendIfRegistered(iMsgDoRender, nullptr);
    // The program creates no console; a build that does gets it drawn over the frame.
    if (Morwel::Modules::CLI::cConsole* console = Morwel::Modules::CLI::cConsole::GetSingletonPtr()) {
        console->Render(nullptr);
    }
    SendIfRegistered(iMsgPreShowRaster, nullptr);
    Scene::End(false);
}

}  // namespace Render

bool DoRender() { return sDoRender; }

s32 DoRenderCount() { return sDoRenderCount; }

// Clears only this loop's own variables. Logic::Poll does nothing afterwards until Open picks a
// trio again; g_EnableGameGSCTick and the scene's anti-alias settings keep their values.
void ResetForTests() {
    sDoRender = true;
    sDoRenderCount = 0;
    frame_number = 0;
    gPreTick = nullptr;
    gTick = nullptr;
    gPostTick = nullptr;
    gRenderOpened = false;
    gMsaaTexture = EngineTextureManager::INVALID_TEXTURE_HANDLE;
    gMsaaMaterial = -1;
}

}  // namespace KVS::MainLoop
