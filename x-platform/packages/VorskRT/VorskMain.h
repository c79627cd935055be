#pragma once
// The runtime's main object: starts and stops the sound-bank runtime, owns the block of its managers
// (player, placeholders, sound manager, module, map streamer), runs its update and its system commands,
// and passes the sound library's bank user data on. One global instance, gVorskMain; main thread only.
#include "Allocator/IAllocator.h"
#include "Engine/MapStreamer.h"
#include "Engine/SoundManager.h"
#include "Modules/Tarn/TarnModule.h"
#include "PlaceHolders/PlaceHolderAllocator.h"
#include "platform/types.h"

namespace audio::VorskRT {

namespace TbSysCommand {
class Command;
}

class VorskPlayer {
public:
    bool Init();

    TbSoundPosition mListenerFrontDirection[4];
    TbSoundPosition mListenerTopDirection[4];
    TbSoundPosition mListenerVelocity[4];
    TbSoundPosition mListenerPosition[4];
};

class VorskDebugUtils {};

// The placeholders' manager over their pool. The update's filters and playing come with the runtime's
// playback; until then no placeholder is created and the update has nothing to do.
class PlaceHolderManager {
public:
    // Once: a second call does nothing.
    bool Init(Zeph::Allocator::IAllocator* alloc);
    void Process() {}
    void Deinit();
    // The used placeholder with that handle; null for 0 or none.
    PlaceHolder* FindPlaceHolder(u32 handle) const;
    // Admits a placeholder by its priority: at most 48 nodes are walked.
    void AddToHiPriorityList(PlaceHolder* placeholder);
    void ClearHiPriorityList();

    static constexpr u32 kHiPriorityWalk = 48;

    Zeph::Allocator::IAllocator* mpAlloc = nullptr;
    PlaceHolderAllocator mPHAllocator;
    PlaceHolder* mHiPriorityList = nullptr;
    u32 mLowestItemProirity = 0;
    u32 mActivePlaceholderCount = 0;
    u32 mUsedPHCount = 0;
};

// Receives the sound library's bank user data (type 0 bank added, 1 timbre played, 2 bank removed).
class INotifyBnkUserData {
public:
    virtual ~INotifyBnkUserData() = default;
    virtual void NotifyUserData(void* data, s32 size, s32 type) = 0;
};

struct VorskManagers {
    bool Init(Zeph::Allocator::IAllocator* alloc);
    void Deinit();

    VorskPlayer mVorskPlayer;
    VorskDebugUtils mVorskDebugUtils;
    PlaceHolderManager mPlaceHolderManager;
    TbSoundManager mSoundManager;
    TbTarn mTarnModule;
    TbMapStreamer mMapStreamer;
};

extern s32 gVorskDebugChannelActive[5];

class VorskMain {
public:
    bool Init(Zeph::Allocator::IAllocator* alloc);
    void Deinit();
    void Process();
    bool IsUp() const { return mpAlloc != nullptr && mpManagers != nullptr; }

    VorskPlayer* GetVorskPlayer() const { return mpManagers != nullptr ? &mpManagers->mVorskPlayer : nullptr; }
    TbSoundManager* GetSoundManager() const { return mpManagers != nullptr ? &mpManagers->mSoundManager : nullptr; }
    TbTarn* GetTarnModule() const { return mpManagers != nullptr ? &mpManagers->mTarnModule : nullptr; }
    TbMapStreamer* GetMapStreamer() const { return mpManagers != nullptr ? &mpManagers->mMapStreamer : nullptr; }
    PlaceHolderManager* GetPlaceHolderManager() const {
        return mpManagers != nullptr ? &mpManagers->mPlaceHolderManager : nullptr;
    }
    IGameInfo* GetGameInfo() const { return mpManagers != nullptr ? mpManagers->mMapStreamer.mpGameInfo : nullptr; }

    void NotifyUserData(void* data, s32 size, s32 type);
    void SetNotificationUserData(INotifyBnkUserData* notify) { mpNotifyBnkUserData = notify; }
    bool FlushCategory(u32 slot);
    bool SystemCommand(const TbSysCommand::Command& command);
    void EnableFullDebug();

    static void SNDUserDataCallback(s32 type, void* data, s32 size, s32 handle);

    // For the run report: categories and banks registered, banks loaded, bank loads waiting.
    struct Stats {
        u32 categories = 0;
        u32 banks = 0;
        u32 loaded = 0;
        u32 pending = 0;
    };
    Stats GetStats() const;

    Zeph::Allocator::IAllocator* mpAlloc = nullptr;
    VorskManagers* mpManagers = nullptr;
    INotifyBnkUserData* mpNotifyBnkUserData = nullptr;
};

extern VorskMain gVorskMain;

}  // namespace audio::VorskRT
