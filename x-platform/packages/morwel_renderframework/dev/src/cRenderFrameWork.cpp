#include "cRenderFrameWork.h"

#include "Brisa/cBrisaModule.h"

#include "Memory/cHeapManager.h"
#include "ModuleSystem/cModuleManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "NGC/Texture.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/core/memory/FrameworkHeap.h"
#include "framework/toolkits/time/Clocks.h"

namespace {

constexpr u16 kBridgePriority = 0x8000;

using Morwel::Clocks::m_ActiveTimeline;
using Morwel::Clocks::m_Clocks;
using Morwel::Clocks::m_GameClock;
using Morwel::Clocks::m_GameRenderClock;

}  // namespace

iGameRender* GAMERENDER = cRenderFrameWork::GetMe();

namespace KVS {

cRenderFrameWorkBridge::~cRenderFrameWorkBridge() {
    UnLinkMsg(mRenderMsgId);
    UnLinkMsg(iMsgRunningTick);
    UnLinkMsg(iMsgRunningPostTick);
    UnLinkMsg(iMsgPausedTick);
}

void cRenderFrameWorkBridge::HandleEvents(CMsg& msg) {
    cRenderFrameWork* framework = cRenderFrameWork::GetMe();
    cModuleManager* modules = cModuleManager::GetMe();
    if (mRenderMsgId == msg.Id) {
        framework->RenderTimeHandler(m_Clocks[1]);
        GAMERENDER->Update();
    } else if (iMsgRunningTick == msg.Id) {
        framework->RenderTimeHandler(m_Clocks[1]);
        framework->GameTimeHandler(m_GameRenderClock[m_ActiveTimeline]);
        m_ActiveTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
        modules->SimUpdate(m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS]);
        m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        modules->SimUpdate(m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]);
    } else if (iMsgRunningPostTick == msg.Id) {
        modules->LoadUpdate(m_GameClock[m_ActiveTimeline]);
    } else if (iMsgPausedTick == msg.Id) {
        m_ActiveTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
        modules->SimUpdate(m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS]);
        m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        modules->LoadUpdate(m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]);
    }
}

}  // namespace KVS

cRenderFrameWork* cRenderFrameWork::GetMe() {
    static cRenderFrameWork framework;
    return &framework;
}

// The frame builder takes the scene heap less the copy arena and its margin; modules get the global heap
// in place of the render heap.
void cRenderFrameWork::AppInit(s32, char**) {
    Zeph::Allocator::ITaggedAllocator& renderHeap = Morwel::Framework::FrameworkGlobalHeap();
    if (!cHeapManager::Singleton.IsInitialised()) cHeapManager::Singleton.Init();
    Scene::Init(&renderHeap, cHeapManager::Singleton.SceneHeap(), cHeapManager::kSceneHeapSize - 0x280400, 2);
    EngineTextureManager::Init(&renderHeap, &renderHeap);
    EngineMaterialManager::Init(&renderHeap);
    cModuleManager::GetMe()->PreInit(&renderHeap);
}

// Materials name textures, so their registry closes first.
void cRenderFrameWork::AppDeInit() {
    cModuleManager::GetMe()->PostDeInit();
    EngineMaterialManager::Close();
    EngineTextureManager::Close();
}

void cRenderFrameWork::GameInit() {
    while (!cModuleManager::GetMe()->Init()) {
        if (msFramePoll != nullptr) {
            msFramePoll();
        }
    }
    auto* bridge = new ("RFW::GameInit::Bridge") KVS::cRenderFrameWorkBridge();
    mKVS_RenderFrameWorkBridge = bridge;
    bridge->LinkMsg(KVS::iMsgRunningTick, nullptr, kBridgePriority);
    bridge->LinkMsg(KVS::iMsgRunningPostTick, nullptr, kBridgePriority);
    bridge->LinkMsg(KVS::iMsgPausedTick, nullptr, kBridgePriority);
    KVS::CEventHandler::RegisterMsg(bridge->mRenderMsgId, "iMsgDoRender", KVS::kFormatCamera);
    bridge->LinkMsg(bridge->mRenderMsgId, KVS::kFormatCamera, kBridgePriority);
}

void cRenderFrameWork::GameDeInit() {
    cModuleManager::GetMe()->DeInit();
    if (mKVS_RenderFrameWorkBridge != nullptr) {
        KVS::cRenderFrameWorkBridge* bridge = mKVS_RenderFrameWorkBridge;
        bridge->UnLinkMsg(bridge->mRenderMsgId);
        KVS::CEventHandler::UnRegisterMsg(bridge->mRenderMsgId);
        mKVS_RenderFrameWorkBridge = nullptr;
        bridge->~cRenderFrameWorkBridge();
        Morwel::GlobalAllocator::GetSingleton()->Free(bridge, 0);
    }
}

float cRenderFrameWork::GetRenderAspect() const {
    return Screen::m_TVAspectType == eTVASPECT_16_9 ? 16.0f / 9.0f : 4.0f / 3.0f;
}

void cRenderFrameWork::ViewPortsUpdate() { mRenderScene.mViewCount = 0; }

void cRenderFrameWork::Update() {
    GameTimeHandler(m_GameRenderClock[m_ActiveTimeline]);
    if (mbLoading) {
        return;
    }
    ViewPortsUpdate();
    cModuleManager* modules = cModuleManager::GetMe();
    modules->RenderUpdate(mRenderScene, mGameTime);
    Scene::shaderTime = static_cast<float>(mGameTime.mTicks) * 0.00033333333f;
    for (u32 i = 0; i < mRenderScene.mViewCount; ++i) {
        sRenderView& view = mRenderScene.mViews[i];
        RenderRegionManager::SetActiveRenderRegion(view.mRegionHandle);
        modules->Render(view, mGameTime);
        RenderRegionManager::SetActiveRenderRegion(RenderRegionManager::INVALID_RENDERREGION_HANDLE);
    }
    if (mRenderScene.mViewCount != 0) {
        RenderRegionManager::SetActiveRenderRegion(mRenderScene.mViews[0].mRegionHandle);
    }
}

void cRenderFrameWork::ResetForTests() {
    cBrisaModule::mSingleton.ResetForTests();
    mKVS_RenderFrameWorkBridge = nullptr;
    mRenderScene = sRenderScene{};
    mGameTime = cTime(0);
    mRenderTime = cTime(0);
    mbLoading = false;
}
