/*
 * Owns the frame loop of the renderer: it starts and stops the engine, turns game messages into
 * module updates, and builds and draws the views of each frame. AppInit must run before GameInit,
 * and shutdown goes the other way, GameDeInit and then AppDeInit. GameInit creates a bridge object
 * whose HandleEvents sets the clocks and calls the module manager, or Update for a render message.
 * Update turns the enabled viewports into scene views through ViewPortsUpdate and ViewInit, then
 * has the modules render them one by one. The active timeline and the active render region are
 * global state passed between these steps, so their order matters.
 */
#include "cRenderFrameWork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Brisa/cBrisaModule.h"
#include "Gropers/cGroperModule.h"
#include "LayerManager.h"
#include "Memory/PlatformResource.h"
#include "Memory/cHeapManager.h"
#include "Models/cModelRender.h"
#include "ModuleSystem/cModuleManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "NGC/Texture.h"
#include "ShadowRender.h"
#include "Vodez/VodezModule.h"
#include "Types/RenderFrameWorkTypes.h"
#include "cFogMapRender.h"
#include "cLights.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/toolkits/time/Clocks.h"

// ViewInit reads the LOD values and the far limit afresh for each view, so a change takes effect
// with the next view built.
float g_fLODScale = 1.2f;
float g_LOD_Factor = 1.0f;
float g_fLODOffset = 0.0f;
u32 g_ClearColour = 0;
float g_MaxFarPlane = 100000.0f;

namespace {

constexpr u16 kBridgePriority = 0x8000;
// The frame's copy arena and its margin, taken from the scene heap before the display lists.
constexpr u32 kSceneHeapReserve = 0x280400;

using Morwel::Clocks::m_ActiveTimeline;
using Morwel::Clocks::m_Clocks;
using Morwel::Clocks::m_GameClock;
using Morwel::Clocks::m_GameRenderClock;

// Null for a handle outside the region table, including negative ones, so callers can treat a
// failed region as having no size and no flags.
const RenderRegion* RegionRecord(s32 handle) {
    if (handle < 0 || handle >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return nullptr;
    }
    return &RenderRegionManager::RenderRegionList[handle];
}

}  // namespace

iGameRender* GAMERENDER = cRenderFrameWork::GetMe();

namespace KVS {

cRenderFrameWorkBridge::~cRenderFrameWorkBridge() {
    UnLinkMsg(mRenderMsgId);
    UnLinkMsg(iMsgRunningTick);
    UnLinkMsg(iMsgRunningPostTick);
    UnLinkMsg(iMsgPausedTick);
}

// Handles one message per call. The timeline is switched around the module calls because other
// code reads the active one, and both tick branches leave the in-game timeline active, which is
// the one a following Update then uses.
void cRenderFrameWorkBridge::HandleEvents(CMsg& msg) {
    cRenderFrameWork* framework = cRenderFrameWork::GetMe();
    cModuleManager* modules = cModuleManager::GetMe();
    if (mRenderMsgId == msg.Id) {
        framework->RenderTimeHandler(m_Clocks[1]);
        GAMERENDER->Update();
    } else if (iMsgRunningTick == msg.Id) {
        framework->RenderTimeHandler(m_Clocks[1]);
        // Must come before the switch below, since it reads the render clock of the timeline that
        // was active when the tick arrived.
        framework->GameTimeHandler(m_GameRenderClock[m_ActiveTimeline]);
        m_ActiveTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
        modules->SimUpdate(m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS]);
        m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        modules->SimUpdate(m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]);
    } else if (iMsgRunningPostTick == msg.Id) {
        modules->LoadUpdate(m_GameClock[m_ActiveTimeline]);
    } else if (iMsgPausedTick == msg.Id) {
        // While paused only the continuous timeline is simulated. The in-game timeline gets a load
        // update instead, so loading goes on without a simulation step.
        m_ActiveTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
        modules->SimUpdate(m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS]);
        m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        modules->LoadUpdate(m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]);
    }
}

}  // namespace KVS

// Clearing the flags also clears the enabled bit, so a reset viewport counts as free for
// ViewPortCreate.
void cRenderViewPort::Reset() {
    mpRegionName = nullptr;
    mFlags = 0;
    mRegionX = 0;
    mRegionY = 0;
    mRegionWidth = 256;
    mRegionHeight = 128;
    mRegionAspect = 0.0f;
    mWorldIndex = 0;
    mViewID = 0;
    mViewType = RENDERVIEW_NONE;
}

cRenderFrameWork::cRenderFrameWork() {
    for (cRenderViewPort& viewport : mViewPorts) {
        viewport.Reset();
    }
}

// The object is built on the first call, so GAMERENDER above can be initialised from it during
// static start-up.
cRenderFrameWork* cRenderFrameWork::GetMe() {
    static cRenderFrameWork framework;
    return &framework;
}

void cRenderFrameWork::AppInit(s32, char**) {
    cHeapManager& heaps = cHeapManager::Singleton;
    // The heaps come first because the model renderer, the engine managers and the modules below
    // are all given one of them.
    heaps.Init();
    CameraMan::Reset();
    cModelRender::AppInit(heaps.RenderHeap());
    if (msAssetListReset != nullptr) {
        msAssetListReset();
    }
    RelocatorsInit();
    EngineInit();
    LayerManager::Init();
    CliInit();
    cModuleManager::GetMe()->PreInit(heaps.RenderHeap());
    mVblCountLast = 0;
    mVblDropCount = 0;
    mVblFirstCount = 0;
    mUpdateCount = 0;
    mVblDisplayEnableFlag = 0;
    // On a fresh framework this takes slot 0, the slot whose view runs on the active timeline's
    // render clock in ViewPortsUpdate.
    mpViewPortMain = ViewPortCreate();
    if (mpViewPortMain != nullptr) {
        mpViewPortMain->mViewType = RENDERVIEW_FULL;
    }
    mDisplayAspect = Screen::m_TVAspectType == eTVASPECT_16_9 ? dASPECT_WIDESCREEN : dASPECT_NORMAL;
    mRenderAspect = mDisplayAspect;
    mScreenDumpBuffer = 0;
    mScreenDump[0] = cScreenDump{};
    mScreenDump[1] = cScreenDump{};
    mScreenDumpCB = cScreenDumpCB{};
}

// The display list takes the scene heap less the frame's copy arena and its margin; the texture and
// material managers live in the render heap.
void cRenderFrameWork::EngineInit() {
    cHeapManager& heaps = cHeapManager::Singleton;
    PlatformResource::SetCurrentContext(0);
    Zeph::Allocator::ITaggedAllocator* renderHeap = heaps.RenderHeap();
    Scene::Init(renderHeap, heaps.SceneHeap(), DisplayListSize(), 2);
    EngineTextureManager::Init(renderHeap, renderHeap);
    EngineMaterialManager::Init(renderHeap);
    SetColourScale(cVector(1.0f, 1.0f, 1.0f, 1.0f));
}

// The scene heap must be larger than the reserve, since the unsigned subtraction would otherwise
// wrap to a huge size.
u32 cRenderFrameWork::DisplayListSize() { return cHeapManager::HeapSize(cHeapManager::kSceneHeap) - kSceneHeapReserve; }

// Materials name textures, so their registry closes first.
void cRenderFrameWork::AppDeInit() {
    // Modules shut down while the material, texture and scene managers still exist.
    cModuleManager::GetMe()->PostDeInit();
    cModelRender::AppDeInit();
    EngineMaterialManager::Close();
    EngineTextureManager::Close();
    Scene::Close();
    ViewPortDestroy(mpViewPortMain);
    mpViewPortMain = nullptr;
    for (u16 slot = 0; slot < CameraMan::kSlots; ++slot) {
        CameraMan::CameraDestroy(slot);
    }
}

void cRenderFrameWork::GameInit() {
    // Module start-up may take several rounds. Init is called again until it reports completion,
    // with the optional poll hook run between rounds, so this call blocks until every round is
    // done.
    while (!cModuleManager::GetMe()->Init()) {
        if (msFramePoll != nullptr) {
            msFramePoll();
        }
    }
    cModelRender::GameInit();
    auto* bridge = new ("RFW::GameInit::Bridge") KVS::cRenderFrameWorkBridge();
    mKVS_RenderFrameWorkBridge = bridge;
    bridge->LinkMsg(KVS::iMsgRunningTick, nullptr, kBridgePriority);
    bridge->LinkMsg(KVS::iMsgRunningPostTick, nullptr, kBridgePriority);
    bridge->LinkMsg(KVS::iMsgPausedTick, nullptr, kBridgePriority);
    // Registering fills in the message id that the link on the next line needs.
    KVS::CEventHandler::RegisterMsg(bridge->mRenderMsgId, "iMsgDoRender", KVS::kFormatCamera);
    bridge->LinkMsg(bridge->mRenderMsgId, KVS::kFormatCamera, kBridgePriority);
    bridge->mDirectorsCam = CameraMan::CameraCreate();
    mFramesBeforeGame = Scene::GetID();
}

void cRenderFrameWork::GameDeInit() {
    cModuleManager::GetMe()->DeInit();
    if (mKVS_RenderFrameWorkBridge != nullptr) {
        KVS::cRenderFrameWorkBridge* bridge = mKVS_RenderFrameWorkBridge;
        // The handler is unlinked before the message id itself is given up.
        bridge->UnLinkMsg(bridge->mRenderMsgId);
        KVS::CEventHandler::UnRegisterMsg(bridge->mRenderMsgId);
        if (bridge->mDirectorsCam < CameraMan::kSlots) {
            CameraMan::CameraDestroy(bridge->mDirectorsCam);
        }
        // The member is cleared before the object goes, so nothing can reach a half-destroyed
        // bridge through it.
        mKVS_RenderFrameWorkBridge = nullptr;
        // Destruction and release are separate steps because the memory goes back to the global
        // allocator. The destructor unlinks the three tick messages.
        bridge->~cRenderFrameWorkBridge();
        Morwel::GlobalAllocator::GetSingleton()->Free(bridge, 0);
    }
    cModelRender::GameDeInit();
}

// Hands out the first slot without the enabled bit, reset to defaults, or null when all are taken.
// The caller then sets view type, camera and region flags.
cRenderViewPort* cRenderFrameWork::ViewPortCreate() {
    for (cRenderViewPort& viewport : mViewPorts) {
        if ((viewport.mFlags & cRenderViewPort::kEnabled) == 0) {
            viewport.Reset();
            viewport.mFlags = cRenderViewPort::kEnabled;
            return &viewport;
        }
    }
    return nullptr;
}

void cRenderFrameWork::ViewPortDestroy(cRenderViewPort* viewport) {
    if (viewport != nullptr) {
        viewport->Reset();
    }
}

u32 cRenderFrameWork::PackColourScale(const cVector& scale) {
    const auto channel = [](float value) {
        const float scaled = value * 128.0f;
        // Truncated toward zero, then clamped; NaN counts as 0.
        if (!(scaled > 0.0f)) {
            return 0u;
        }
        return scaled >= 255.0f ? 255u : static_cast<u32>(scaled);
    };
    return channel(scale.x) | (channel(scale.y) << 8) | (channel(scale.z) << 16) | (channel(scale.w) << 24);
}

sCameraUpdate cRenderFrameWork::DefaultCameraRecord() {
    sCameraUpdate record{};
    record.Pos = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    record.Up = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    record.Dir = cVector(0.0f, 0.0f, 1.0f, 0.0f);
    record.Right = cVector(1.0f, 0.0f, 0.0f, 0.0f);
    // The record carries the full angle in degrees while the camera default is a half angle in
    // radians. ViewInit converts it back with the inverse factors.
    record.FovV = 2.0f * cCamera::default_hfov * 57.29578f;
    record.Near = cCamera::default_near;
    record.Far = cCamera::default_far;
    record.ProjectionType = PERSPECTIVE;
    return record;
}

// Rebuilds the scene's view list from the viewports, in slot order. Views are packed: with only
// viewports 0 and 2 enabled, they become views 0 and 1. ViewInit makes each view's region the
// active one, so a later viewport without a region of its own, or one that copies, starts from the
// region of the view before it.
void cRenderFrameWork::ViewPortsUpdate() {
    sRenderScene& scene = mRenderScene;
    scene.mViewCount = 0;
    for (u32 i = 0; i < kViewPorts; ++i) {
        const cRenderViewPort& viewport = mViewPorts[i];
        if ((viewport.mFlags & cRenderViewPort::kEnabled) == 0 || (viewport.mFlags & cRenderViewPort::kSkip) != 0) {
            continue;
        }
        // The scene holds eight views; later viewports wait for a free place.
        if (scene.mViewCount >= sRenderScene::kMaxViews) {
            break;
        }
        sRenderView& view = scene.mViews[scene.mViewCount];
        // A selection that gives no record (out of range, never made, on a freed slot, nothing written)
        // shows the default camera rather than whatever the record last held.
        sCameraUpdate record;
        if (!CameraMan::CameraBuild(&record, static_cast<u16>(viewport.mWorldIndex & 0xFFFF), m_GameRenderClock[m_ActiveTimeline])) {
            record = DefaultCameraRecord();
        }
        // The first viewport follows the active timeline's render clock. The others use the clock
        // that RenderTimeHandler is fed, and Update passes this time on per view.
        view.mTime = i == 0 ? m_GameRenderClock[m_ActiveTimeline] : m_Clocks[1];
        float aspect = mRenderAspect;
        if ((viewport.mFlags & cRenderViewPort::kOwnRegion) != 0) {
            view.mRegionHandle = RenderRegionManager::Create(viewport.mpRegionName, viewport.mRegionX, viewport.mRegionY,
                                                             viewport.mRegionWidth, viewport.mRegionHeight, 6, 0, 6, 0x30, 0, 0);
            aspect = viewport.mRegionAspect;
        } else if ((viewport.mFlags & cRenderViewPort::kCopyRegion) != 0) {
            const s32 active = RenderRegionManager::active_RenderRegion;
            if (const RenderRegion* region = RegionRecord(active)) {
                // The new region takes the active one's rectangle and format. Of its low 16 flag
                // bits, 0x16 are cleared and bit 0 is set, so 0x36 becomes 0x21.
                view.mRegionHandle = RenderRegionManager::Create(viewport.mpRegionName, region->x, region->y, region->Width,
                                                                 region->Height, ((region->m_dFlags & 0xFFFF) & ~0x16u) | 1,
                                                                 active, region->PSM, 0x30, 800, 450);
            } else {
                view.mRegionHandle = RenderRegionManager::INVALID_RENDERREGION_HANDLE;
            }
        } else {
            view.mRegionHandle = RenderRegionManager::active_RenderRegion;
            RenderRegionManager::SetCopyRGBA(view.mRegionHandle, PackColourScale(mColourScale));
        }
        view.mViewType = viewport.mViewType;
        view.mViewID = static_cast<s32>(viewport.mViewID);
        // Must be set before ViewInit, which divides by it to get the vertical angle.
        view.mCam.mAspect = aspect;
        ViewInit(view, &record);
        ++scene.mViewCount;
        ++mViewsBuilt;
    }
}

// Copies a camera record into the view and derives angles and LOD values, then hands over to the
// projection overload. A null record leaves the view as it was.
void cRenderFrameWork::ViewInit(sRenderView& view, const sCameraUpdate* record) {
    if (record == nullptr) {
        return;
    }
    cCamera& cam = view.mCam;
    RenderRegionManager::SetActiveRenderRegion(view.mRegionHandle);
    RenderRegionManager::SetClearColour(view.mRegionHandle, g_ClearColour);
    cam.mPos = record->Pos;
    cam.mDir = record->Dir;
    cam.mUp = record->Up;
    cam.mSide = record->Right;
    // A near plane is accepted only if it is not negative and lies below the far plane the camera
    // already holds. A far plane must then exceed the resulting near plane. A refused value leaves
    // the camera's previous one in place.
    if (record->Near >= 0.0f && record->Near < cam.mFar) {
        cam.mNear = record->Near;
    }
    if (record->Far > cam.mNear) {
        cam.mFar = std::min(record->Far, g_MaxFarPlane);
    }
    // Despite its name, FovV is used as the full horizontal angle in degrees, and the camera keeps
    // half of it in radians. With 90 degrees and an aspect of 16:9, the half angle is 0.785, its
    // tangent 1, and the vertical half angle atan(0.5625), about 0.512.
    cam.mHfov = record->FovV * 0.017453292f * 0.5f;
    cam.mVfov = std::atan(std::tan(cam.mHfov) / cam.mAspect);
    const float tanV = std::tan(cam.mVfov);
    cam.mTanFov2 = tanV * tanV;
    cam.mFocusDistance = record->FocusDistance;
    cam.mFocusRange = record->FocusRange;
    // A focus distance of exactly 0 switches depth blur off for the view.
    cam.mBlurFactor = record->FocusDistance == 0.0f ? 0.0f : 1.0f;
    cam.mLodScale = g_fLODScale * g_LOD_Factor;
    // A squared factor that includes the field of view: scale 1.2 with the angles above gives 1.44
    // / 0.316, about 4.55. A zero tangent gives 0 instead of a division by zero.
    cam.mLodScale2 = cam.mTanFov2 != 0.0f ? cam.mLodScale * cam.mLodScale / cam.mTanFov2 : 0.0f;
    cam.mLodOffset = g_fLODOffset;
    cam.mCut = record->CutFlag;
    view.mWorldIndex = record->Index;
    // Runs once all camera fields are set, because the overload called next reads the view matrix
    // and builds projections from the camera.
    cam.Update();
    ViewInit(view, record->ProjectionType);
}

// Sets the region's projection and the view's render and culling matrices. Without a valid region
// the size is taken as 0 and the flags as none. Culling uses the camera's own projection matrix,
// whichever projection type was chosen.
void cRenderFrameWork::ViewInit(sRenderView& view, eProjectionType projection) {
    cCamera& cam = view.mCam;
    const s32 handle = view.mRegionHandle;
    const RenderRegion* region = RegionRecord(handle);
    if (projection == ORTHOGRAPHIC) {
        view.mProjMat = RenderRegionManager::SetOrthographicProjection(handle, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        const float width = region != nullptr ? static_cast<float>(region->Width) : 0.0f;
        const float height = region != nullptr ? static_cast<float>(region->Height) : 0.0f;
        // The vertical half angle goes back to a full angle in degrees for this call.
        view.mProjMat = RenderRegionManager::SetPerspectiveProjection(handle, 57.29578f * 2.0f * cam.mVfov, cam.mAspect, width,
                                                                      height, cam.mNear, cam.mFar);
    }
    view.mRenderMat = cam.mView;
    view.mViewProjMat = view.mRenderMat * view.mProjMat;
    view.mRenderMatRef = Scene::Add_Matrix(&view.mRenderMat);
    const cMatrix cull = cam.BuildProjMat(1.0f, 1.0f);
    view.mCullMat = cam.mView * cull;
    view.mCullScisMat = cam.mView * cull;
    const u32 flags = region != nullptr ? region->m_dFlags : 0;
    cMatrix tiles[4];
    // Region flag 0x400 asks for two tiles side by side and 0x800 for two by two; with both set,
    // 0x400 wins. With neither, the view's tile matrices keep their earlier contents.
    if ((flags & 0x400) != 0) {
        cam.BuildTiledProjMat(1.0f, 1.0f, 2, 1, tiles);
        for (u32 t = 0; t < 2; ++t) {
            view.mCullTileMatrices[t] = cam.mView * tiles[t];
        }
    } else if ((flags & 0x800) != 0) {
        cam.BuildTiledProjMat(1.0f, 1.0f, 2, 2, tiles);
        for (u32 t = 0; t < 4; ++t) {
            view.mCullTileMatrices[t] = cam.mView * tiles[t];
        }
    }
    // Zoom relative to the default field of view: half the default tangent gives 2. Angles wider
    // than the default are held at 1.
    const float zoom = std::tan(cCamera::default_hfov) / std::tan(cam.mHfov);
    RenderRegionManager::SetZoom(handle, zoom >= 1.0f ? zoom : 1.0f);
    RenderRegionManager::SetActiveRenderRegion(handle);
    RenderRegionManager::SetCulling_Params(handle, view.mRenderMat, view.mCullMat, view.mCullScisMat, view.mCullTileMatrices);
}

// Serves dump requests with two buffers. A request marked active in the current buffer first hides
// the console for this frame; ScreenDumpEnd then swaps the buffers, and the next call finds the
// path in the other buffer and writes the dump.
void cRenderFrameWork::ScreenDumpStart() {
    cScreenDump& current = mScreenDump[mScreenDumpBuffer];
    cScreenDump& other = mScreenDump[1 - mScreenDumpBuffer];
    const bool consolePresent = msConsole.present != nullptr && msConsole.present();
    if (current.mActive && consolePresent && msConsole.setActive != nullptr) {
        msConsole.setActive(false);
    }
    const bool consoleShown = consolePresent && msConsole.active != nullptr && msConsole.active();
    // While the console is still shown the path stays pending. Once tried, it is cleared whether
    // or not the dump succeeded, so a failure is not repeated.
    if (other.mPath[0] != '\0' && !consoleShown) {
        if (Scene::ScreenDump(other.mPath) == 0 && consolePresent && msConsole.print != nullptr) {
            char line[160];
            std::snprintf(line, sizeof line, "Error dumping screen to %s\n", other.mPath);
            msConsole.print(line);
        }
        other.mPath[0] = '\0';
    }
    // Needs both callbacks, and is cleared after one use.
    if (mScreenDumpCB.mWriteCB != nullptr && mScreenDumpCB.mFinishCB != nullptr) {
        Scene::ScreenDump(mScreenDumpCB.mWriteCB);
        mScreenDumpCB.mFinishCB();
        mScreenDumpCB = cScreenDumpCB{};
    }
}

void cRenderFrameWork::ScreenDumpEnd() {
    // Swaps only when a request was active. The path stays in its buffer for the next
    // ScreenDumpStart.
    if (mScreenDump[mScreenDumpBuffer].mActive) {
        mScreenDump[mScreenDumpBuffer].mActive = false;
        mScreenDumpBuffer = 1 - mScreenDumpBuffer;
    }
}

// Runs one frame. While loading, views and modules are skipped, but time, screen dumps and the
// lights' flag are still handled.
void cRenderFrameWork::Update() {
    ++mFramesRun;
    GameTimeHandler(m_GameRenderClock[m_ActiveTimeline]);
    ShadowRender::BeginFrame();
    ScreenDumpStart();
    if (!mbLoading) {
        // Saved before ViewPortsUpdate, which changes the active region as it builds views.
        const s32 regionBefore = RenderRegionManager::active_RenderRegion;
        ViewPortsUpdate();
        cModuleManager* modules = cModuleManager::GetMe();
        // Called once for the whole scene, before any view is rendered.
        modules->RenderUpdate(mRenderScene, mGameTime);
        // 3000 ticks make 1.0, so 6000 ticks give 2.0.
        Scene::shaderTime = static_cast<float>(mGameTime.mTicks) * 0.00033333333f;
        for (u32 i = 0; i < mRenderScene.mViewCount; ++i) {
            sRenderView& view = mRenderScene.mViews[i];
            // Set again for each view because the parameters belong to the region: views sharing
            // one would otherwise all be culled with the matrices of the last view built.
            RenderRegionManager::SetCulling_Params(view.mRegionHandle, view.mRenderMat, view.mCullMat, view.mCullScisMat,
                                                   view.mCullTileMatrices);
            RenderRegionManager::SetActiveRenderRegion(view.mRegionHandle);
            SetGroperTime(view.mTime);
            modules->Render(view, mGameTime);
            RenderRegionManager::SetActiveRenderRegion(RenderRegionManager::INVALID_RENDERREGION_HANDLE);
        }
        // With no view there is no first view's region: the one active before the pass stays.
        RenderRegionManager::SetActiveRenderRegion(mRenderScene.mViewCount != 0 ? mRenderScene.mViews[0].mRegionHandle
                                                                                 : regionBefore);
    }
    // Cleared only after the modules have rendered, so they can still see the change during this
    // frame.
    cLights::Singleton.has_changed = false;
    ScreenDumpEnd();
}

void cRenderFrameWork::ResetForTests() {
    cBrisaModule::mSingleton.ResetForTests();
    // The channel's tree lives in the heap the test resets: the camera slots must not reach it.
    gVodezModule.ResetForTests();
    // Plug-ins create fog maps through the module whether or not a boot started it.
    cFogMapRender::mSingleton.ResetForTests();
    // Models register their textures with the animated-material runtime whether or not a boot started it.
    gGroperModule.ResetForTests();
    // Every frame binds the shadow texture to its region whether or not a boot started the module.
    ShadowRender::mSingleton.ResetForTests();
    mKVS_RenderFrameWorkBridge = nullptr;
    for (cRenderViewPort& viewport : mViewPorts) {
        viewport.Reset();
    }
    mpViewPortMain = nullptr;
    // Only the count is cleared. The view records keep their contents, including the camera planes
    // that ViewInit compares against.
    mRenderScene.mViewCount = 0;
    mGameTime = cTime(0);
    mRenderTime = cTime(0);
    mColourScale = cVector(1.0f, 1.0f, 1.0f, 1.0f);
    mbLoading = false;
    mRenderAspect = dASPECT_NORMAL;
    mDisplayAspect = dASPECT_NORMAL;
    mFramesRun = 0;
    mViewsBuilt = 0;
    mFramesBeforeGame = 0;
    mScreenDumpBuffer = 0;
    mScreenDump[0] = cScreenDump{};
    mScreenDump[1] = cScreenDump{};
    mScreenDumpCB = cScreenDumpCB{};
    CameraMan::Reset();
}
