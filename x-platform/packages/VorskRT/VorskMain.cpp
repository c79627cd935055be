/*
 * Brings the sound-bank runtime up and down and drives its update through one global object. Init
 * places the managers in a single block from the caller's allocator, starts them and then
 * registers a user-data callback with the sound library; Deinit removes the callback before it
 * takes the managers down. A null mpManagers means the runtime is down, and Process, FlushCategory
 * and GetStats then do nothing or return empty results. Init, Process and Deinit hold a
 * SoundGuardScope around their sound manager calls.
 */
#include "VorskMain.h"

#include <algorithm>
#include <new>

#include "DDLayer/AudioDebug.h"
#include "Engine/SystemCommand/SysCommand.h"
#include "snd/snd.h"

namespace audio::VorskRT {

VorskMain gVorskMain;
s32 gVorskDebugChannelActive[5] = {};

bool VorskManagers::Init(Zeph::Allocator::IAllocator* alloc) {
    SoundGuardScope guard;
    TbSoundSystemInfo info;
    info.mFlags = 12;
    info.mMask = 64;
    info.mBuffersToUse = 64;
    info.mNumberOfBanks = 32;
    info.mCacheSize = 0x80000;
    info.mMaxSampleRamSize = 0x2000000;
    mSoundManager.mpSystemModule = &mTarnModule;
    // A failed start returns before gpSoundManager is set, so the global does not come to point
    // into a block that VorskMain::Init is about to free.
    if (mTarnModule.Init(info) == 0) return false;
    SystemCommand::SetSystemInfo(info).Execute(mSoundManager);
    gpSoundManager = &mSoundManager;
    mVorskPlayer.Init();
    mPlaceHolderManager.Init(alloc);
    return true;
}

void VorskManagers::Deinit() {
    mPlaceHolderManager.Deinit();
    mMapStreamer.RemoveAll();
}

bool VorskMain::Init(Zeph::Allocator::IAllocator* alloc) {
    gVorskDebugChannelActive[0] = 1;
    std::fill(gVorskDebugChannelActive + 1, gVorskDebugChannelActive + 4, 0);
    // A set allocator marks a running instance, so a second Init is refused and leaves the
    // managers as they are.
    if (mpAlloc != nullptr) return false;
    mpAlloc = alloc;
    if (alloc == nullptr) return false;
    const Zeph::TagValuePair tag(Zeph::kTagAllocationName, "VorskMain::Init::VorskManagers - Instance");
    void* block = alloc->Alloc(sizeof(VorskManagers), tag);
    if (block == nullptr) {
        mpAlloc = nullptr;
        return false;
    }
    mpManagers = new (block) VorskManagers;
    // Both pointers are set by now, so Deinit takes its full path and frees the block; Init can
    // then be tried again.
    if (!mpManagers->Init(alloc)) {
        Deinit();
        return false;
    }
    SNDSYS_adduserdataclient(SNDUserDataCallback);
    return true;
}

void VorskMain::Deinit() {
    SNDSYS_removeuserdataclient(SNDUserDataCallback);
    if (mpAlloc == nullptr || mpManagers == nullptr) {
        mpAlloc = nullptr;
        return;
    }
    mpManagers->Deinit();
    {
        // The sound manager stops and closes the module while the module still exists; its close runs
        // under the guard, as the runtime's own entry points do.
        SoundGuardScope guard;
        // Members are destroyed in reverse order of declaration, so the destructor takes the
        // module before the sound manager that points to it; Close must come first.
        mpManagers->mSoundManager.Close();
        mpManagers->~VorskManagers();
    }
    mpAlloc->Free(mpManagers, 0);
    mpManagers = nullptr;
    mpAlloc = nullptr;
}

void VorskMain::Process() {
    if (mpManagers == nullptr) return;
    mpManagers->mPlaceHolderManager.Process();
    SoundGuardScope guard;
    SystemCommand::Process().Execute(mpManagers->mSoundManager);
}

void VorskMain::NotifyUserData(void* data, s32 size, s32 type) {
    if (mpNotifyBnkUserData != nullptr) mpNotifyBnkUserData->NotifyUserData(data, size, type);
}

bool VorskMain::FlushCategory(u32 slot) {
    TbMapStreamer* streamer = GetMapStreamer();
    return streamer != nullptr && streamer->RemoveCategory(slot);
}

bool VorskMain::SystemCommand(const TbSysCommand::Command& command) { return command.Execute(); }

void VorskMain::EnableFullDebug() { std::fill(std::begin(gVorskDebugChannelActive), std::end(gVorskDebugChannelActive), 1); }

VorskMain::Stats VorskMain::GetStats() const {
    Stats stats;
    const TbMapStreamer* streamer = GetMapStreamer();
    if (streamer == nullptr) return stats;
    // Entry 0 holds a marker and not a container, so counting starts at 1.
    for (u32 slot = 1; slot < kMaxCategories; ++slot) stats.categories += streamer->mpCategoryList[slot] != nullptr ? 1 : 0;
    for (const CBankContainer* container : streamer->mpBankList) {
        if (container == nullptr) continue;
        ++stats.banks;
        stats.loaded += container->mpBank != nullptr && container->mpBank->IsLoaded() ? 1 : 0;
    }
    // A negative count is held at 0, since the cast would turn -1 into 4294967295.
    stats.pending = static_cast<u32>(std::max(mpManagers->mTarnModule.mBanksToProcess, 0));
    const PlaceHolderManager& holders = mpManagers->mPlaceHolderManager;
    for (const PlaceHolder* p = holders.mPHAllocator.UsedItems(); p != nullptr; p = p->mpNext) ++stats.placeholders;
    stats.placeholdersMost = holders.mUsedHighWater;
    stats.filtered = holders.mFilteredCount;
    stats.streams = static_cast<u32>(mpManagers->mTarnModule.mStreamPlayer.GetNumStreamsActive());
    stats.packetStreams = static_cast<u32>(mpManagers->mTarnModule.mPacketStreamPlayer.InUse());
    return stats;
}

void VorskMain::SNDUserDataCallback(s32 type, void* data, s32 size, s32) { gVorskMain.NotifyUserData(data, size, type); }

}  // namespace audio::VorskRT
