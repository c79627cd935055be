#pragma once
// A headless main loop on a manual time base: the framework and the render side are reset, opened as
// start-up opens them (with the framework's hooks installed), and polled at chosen moments. Everything a poll sends and every
// module call lands in one log, in order.
#include <string>
#include <vector>

#include "ModuleSystem/cModuleManager.h"
#include "Memory/cHeapManager.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "NGC/Texture.h"
#include "Stream/Stream.h"
#include "cRenderFrameWork.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/mainloop/MainLoop.h"
#include "framework/startup/StartUp.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/vi.h"
#include "testing/manual_clock.h"

namespace LoopTest {

using Log = std::vector<std::string>;

// A module that logs its updates as "Name:Call:timeline:time".
class LogModule final : public iModule {
public:
    LogModule(const char* name, Morwel::Clocks::Timeline timeline, Log& log) : mName(name), mLog(&log) {
        mTimeline = timeline;
    }
    const char* GetpModuleName() const override { return mName; }
    int Init() override { return MODULE_DONE; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override { return Record("Sim", time); }
    int LoadUpdate(const cTime& time) override { return Record("Load", time); }
    int RenderUpdate(sRenderScene&, const cTime& time) override { return Record("RenderUpdate", time); }

private:
    int Record(const char* call, const cTime& time) {
        mLog->push_back(std::string(mName) + ":" + call + ":" + std::to_string(Morwel::Clocks::m_ActiveTimeline) + ":" +
                        std::to_string(time.mTicks));
        return MODULE_DONE;
    }
    const char* mName;
    Log* mLog;
};

// Logs every framework message it is linked to, ahead of every other handler.
class MessageLog final : public KVS::CEventHandler {
public:
    explicit MessageLog(Log& log) : mLog(&log) {}
    ~MessageLog() override {
        for (KVS::CEventId* id : mIds) {
            UnLinkMsg(*id);
        }
    }
    void Watch(KVS::CEventId& id, const char* name, bool hasFrame = false) {
        mIds.push_back(&id);
        mNames.push_back(name);
        mHasFrame.push_back(hasFrame);
        LinkMsg(id, nullptr, 0xFFFF);
    }
    void WatchFramework() {
        Watch(KVS::iMsgGSCRunningPreTick, "GSCPreTick");
        Watch(KVS::iMsgGSCRunningTick, "GSCTick", true);
        Watch(KVS::iMsgGSCRunningPostTick, "GSCPostTick");
        Watch(KVS::iMsgRunningPreTick, "RunningPreTick");
        Watch(KVS::iMsgRunningTick, "RunningTick", true);
        Watch(KVS::iMsgRunningPostTick, "RunningPostTick");
        Watch(KVS::iMsgPausedPreTick, "PausedPreTick");
        Watch(KVS::iMsgPausedTick, "PausedTick", true);
        Watch(KVS::iMsgPausedPostTick, "PausedPostTick");
        Watch(KVS::iMsgDoRender, "DoRender");
        Watch(KVS::iMsgPreShowRaster, "PreShowRaster");
    }
    void HandleEvents(KVS::CMsg& msg) override {
        for (std::size_t i = 0; i < mIds.size(); ++i) {
            if (*mIds[i] == msg.Id) {
                mLog->push_back(mHasFrame[i] ? mNames[i] + ":" + std::to_string(KVS::UInt32FromData(msg.pData)) : mNames[i]);
                return;
            }
        }
    }

private:
    Log* mLog;
    std::vector<KVS::CEventId*> mIds;
    std::vector<std::string> mNames;
    std::vector<bool> mHasFrame;
};

// Forgets every framework object (they live in the heaps), then rebuilds the heaps from fresh arenas.
inline void ResetEverything() {
    // The slot set-up of the loop's opening gives the stream its buffers from the heap about to be rebuilt.
    SAS::Stream::msSingleton.ResetForTests();
    cRenderFrameWork::GetMe()->ResetForTests();
    Morwel::Clocks::ResetForTests();
    KVS::MainLoop::ResetForTests();
    cModuleManager::GetMe()->ResetForTests();
    KVS::ResetMessageSystem();
    Scene::ResetForTests();
    Screen::ResetForTests();
    cHeapManager::Singleton.ResetForTests();
    // Frames run on retraces that the waiting thread raises: fast and in a reproducible order.
    Platform::GxReset();
    Platform::ViReset();
    Platform::ViSetDeterministic(true);
    EngineTextureManager::ResetForTests();
    EngineMaterialManager::ResetForTests();
    g_EnableGameGSCTick = true;
    Morwel::GlobalAllocator::ResetForTests();
    Platform::ConsoleMemoryReset();
}

// Start-up as far as the loop needs it, on a manual clock. Modules made before Open take part in PreInit.
class Harness {
public:
    explicit Harness(float refreshHz) {
        ResetEverything();
        KVS::StartUp::InstallFrameworkHooks();
        Screen::m_TVSystemRefreshRate = refreshHz;
        Scene::SetMaxDisplayRate(true, 2);
        Morwel::Clocks::PreOpen();
    }
    ~Harness() { ResetEverything(); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    void Open() {
        GAMERENDER->AppInit(0, nullptr);
        KVS::MainLoop::Open(640, 448);
    }
    // Advances the time base by ms, then runs one poll.
    bool PollAfter(s64 ms) {
        clock.AdvanceMilliseconds(ms);
        return KVS::MainLoop::Poll();
    }

    Testing::ManualClock clock{0};
};

}  // namespace LoopTest
