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

class PlaceHolderManager;

// The game's door to the runtime: plays, stops and steers events and moves the listeners. Main thread.
class VorskPlayer {
public:
    bool Init();
    // The new placeholder's handle; the old handle when its placeholder outranks the request; 0 when
    // nothing could be started.
    u32 PlayEvent(u32 handle, const TbAudioEvent& event);
    u32 StopEvent(u32 handle);
    u32 UpdateEvent(u32 handle, const TbSoundPosition& position, const TbSoundPosition& velocity);
    u32 PauseEvent(u32 handle);
    u32 UnPauseEvent(u32 handle);
    u32 SetEventVolume(u32 handle, u32 volume);  // 0 .. 100
    u32 SetEventPitch(u32 handle, u32 pitch);    // 0 .. 100
    u32 SetEventGain(u32 handle, f32 gain);
    u32 SetEventMinMaxDistances(u32 handle, f32 minimum, f32 maximum, f32 maxGain);
    s32 GetEventCurrentTime(u32 handle);  // ms, -1 unknown
    void PauseAll();
    void UnPauseAll();
    void CategoryStopAll(u32 slot);
    // 1 when sent; 0 for bad indices or vectors that did not change.
    u32 SetListenerOrientation(u32 listener, u32 count, const TbSoundPosition& position, const TbSoundPosition& front,
                               const TbSoundPosition& top, const TbSoundPosition& velocity);

    TbSoundPosition mListenerFrontDirection[4];
    TbSoundPosition mListenerTopDirection[4];
    TbSoundPosition mListenerVelocity[4];
    TbSoundPosition mListenerPosition[4];
};

class VorskDebugUtils {};

// The placeholders' manager over their pool: each update it ranks the placeholders by priority, drops
// those out of range or filtered, admits the best to the high-priority list and lets those play. The
// update holds the sound library's (recursive) critical section for its whole pass: a stitched
// placeholder's callbacks run on the driver thread, and a release must not happen beside them.
class PlaceHolderManager {
public:
    // Once: a second call does nothing.
    bool Init(Zeph::Allocator::IAllocator* alloc);
    void Process();
    void Deinit();
    // A handle, or 0: none free, or the placeholder could not start (one waiting for its bank stays and
    // plays once the bank has loaded).
    u32 CreatePlaceHolder(CCategoryContainer* container, CEventData* record, const TbAudioEvent& event, PlaceHolder* parent);
    // The used placeholder with that handle; null for 0 or none.
    PlaceHolder* FindPlaceHolder(u32 handle) const;
    u32 SetPlaceHolderPosition(u32 handle, const TbSoundPosition& position);
    s32 GetPlaceHolderControlHandle(u32 handle) const;
    void PauseAll();
    void UnPauseAll();
    void StopAllUsingBank(u32 slot);
    void StopAllUsingCategory(u32 slot);
    // Admits a placeholder by its priority: at most 48 nodes are walked.
    void AddToHiPriorityList(PlaceHolder* placeholder);
    void ClearHiPriorityList();
    void ReleasePlaceHolderMemory(PlaceHolder* placeholder);

    // For the run report: in use now and at most, filtered (out of range or by a filter) in the last update.
    u32 mUsedHighWater = 0;
    u32 mFilteredCount = 0;

    static constexpr u32 kHiPriorityWalk = 48;

    Zeph::Allocator::IAllocator* mpAlloc = nullptr;
    PlaceHolderAllocator mPHAllocator;
    PlaceHolder* mHiPriorityList = nullptr;
    u32 mLowestItemProirity = 0;
    u32 mActivePlaceholderCount = 0;
    u32 mUsedPHCount = 0;

private:
    bool InHiPriorityList(const PlaceHolder* placeholder) const;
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
        // Playback: placeholders in use now and at most, filtered in the last update, streams and
        // packet streams in use.
        u32 placeholders = 0;
        u32 placeholdersMost = 0;
        u32 filtered = 0;
        u32 streams = 0;
        u32 packetStreams = 0;
    };
    Stats GetStats() const;

    Zeph::Allocator::IAllocator* mpAlloc = nullptr;
    VorskManagers* mpManagers = nullptr;
    INotifyBnkUserData* mpNotifyBnkUserData = nullptr;
};

extern VorskMain gVorskMain;

}  // namespace audio::VorskRT
