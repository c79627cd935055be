// The placeholders' manager and the player that creates and steers them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "DDLayer/AudioDebug.h"
#include "Engine/RuntimeClock.h"
#include "VorskMain.h"
#include "snd/snd.h"

namespace audio::VorskRT {

// [SECTION] Manager

bool PlaceHolderManager::Init(Zeph::Allocator::IAllocator* alloc) {
    // A repeated call keeps the first allocator and reports success until Deinit clears mpAlloc.
    if (mpAlloc != nullptr) return true;
    mpAlloc = alloc;
    return mPHAllocator.Init(alloc);
}

void PlaceHolderManager::Deinit() {
    SNDSYS_entercritical();
    for (PlaceHolder* p = mPHAllocator.UsedItems(); p != nullptr;) {
        // The link is read before the release, which rebuilds the object in place and hands its
        // slot back to the pool.
        PlaceHolder* next = p->mpNext;
        ReleasePlaceHolderMemory(p);
        p = next;
    }
    // The priority links are stored inside the placeholders, so the list has to be cleared while
    // the pool's memory still exists.
    ClearHiPriorityList();
    mPHAllocator.Deinit();
    SNDSYS_leavecritical();
    mpAlloc = nullptr;
    mUsedHighWater = mFilteredCount = mActivePlaceholderCount = mUsedPHCount = 0;
}

// Walks the used items, so the cost grows with their number. Handle 0 means no placeholder, and a
// null result is normal for a handle kept after its placeholder was released.
PlaceHolder* PlaceHolderManager::FindPlaceHolder(u32 handle) const {
    if (handle == 0) return nullptr;
    for (PlaceHolder* p = mPHAllocator.UsedItems(); p != nullptr; p = p->mpNext) {
        if (p->mProperties.mPhHandle == handle) return p;
    }
    return nullptr;
}

u32 PlaceHolderManager::CreatePlaceHolder(CCategoryContainer* container, CEventData* record, const TbAudioEvent& event,
                                          PlaceHolder* parent) {
    // Entered again when a multi creates a child during Process, which already holds the section,
    // so this relies on the critical section nesting.
    SNDSYS_entercritical();
    PlaceHolder* memory = mPHAllocator.NewPlaceHolderMemory();
    if (memory == nullptr) {
        SNDSYS_leavecritical();
        return 0;
    }
    // The kind is made in place with fresh values; the pool's links stay as they are.
    PlaceHolder* previous = memory->mpPrevious;
    PlaceHolder* next = memory->mpNext;
    // The slot holds a live object even while free, because release leaves a plain PlaceHolder
    // there. It must be destroyed before another kind is built over it, and each kind has to fit
    // the pool's slot.
    memory->~PlaceHolder();
    const u16 flags = record != nullptr ? static_cast<u16>(record->mFlags) : 0;
    PlaceHolder* placeholder;
    // Any parent forces a single, so the tree is one level deep. Without a parent, the multi flag
    // wins over the stitched flag if a record has both.
    if (parent == nullptr && (flags & kEventMulti)) {
        placeholder = new (memory) PlaceHolderMulti;
    } else if (parent == nullptr && (flags & kEventStitched)) {
        placeholder = new (memory) PlaceHolderStitched;
    } else {
        placeholder = new (memory) PlaceHolderSingle;
    }
    placeholder->mpPrevious = previous;
    placeholder->mpNext = next;
    const u32 handle = placeholder->Init(container, record, event, parent);
    // One that cannot start goes at the next update, unless it only waits for its bank.
    if (handle == 0 && !placeholder->mProperties.IsFlagSet(kPhWaitingForBank)) placeholder->mProperties.SetFlag(kPhStopped);
    u32 used = 0;
    for (PlaceHolder* p = mPHAllocator.UsedItems(); p != nullptr; p = p->mpNext) ++used;
    mUsedHighWater = std::max(mUsedHighWater, used);
    SNDSYS_leavecritical();
    return handle;
}

void PlaceHolderManager::ReleasePlaceHolderMemory(PlaceHolder* placeholder) {
    SoundGuardScope guard;
    // Deinit has to run while the object is still its real kind; after the destructor only a fresh
    // base object remains at this address. The saved links are put back because the pool still
    // needs them to take the slot out of its list.
    placeholder->Deinit();
    PlaceHolder* previous = placeholder->mpPrevious;
    PlaceHolder* next = placeholder->mpNext;
    placeholder->~PlaceHolder();
    PlaceHolder* fresh = new (placeholder) PlaceHolder;
    fresh->mpPrevious = previous;
    fresh->mpNext = next;
    mPHAllocator.ReleasePlaceHolderMemory(fresh);
}

bool PlaceHolderManager::InHiPriorityList(const PlaceHolder* placeholder) const {
    for (const PlaceHolder* node = mHiPriorityList; node != nullptr; node = node->mpHiNext) {
        if (node == placeholder) return true;
    }
    return false;
}

void PlaceHolderManager::Process() {
    if (mPHAllocator.mpPHMemory == nullptr) return;
    // The list is rebuilt at each update, and it is emptied before the releases below so that it
    // cannot lead to a freed slot.
    ClearHiPriorityList();
    const u32 now = RuntimeNow();
    SNDSYS_entercritical();
    u32 visited = 0, filtered = 0;
    for (PlaceHolder* p = mPHAllocator.UsedItems(); p != nullptr;) {
        // The next link is saved first, since the current item may go back to the pool in this
        // pass.
        PlaceHolder* next = p->mpNext;
        ++visited;
        if (p->mProperties.IsFlagSet(kPhStopped) || p->FinishedPlaying(now)) {
            ReleasePlaceHolderMemory(p);
        } else if (p->mProperties.IsFlagSet(kPhReplaced)) {
            // A replaced placeholder is stopped but not listed, and its slot is released by a
            // later pass.
            p->StopNoFade();
        } else if (p->ProcessPositionAndPriority()) {
            AddToHiPriorityList(p);
        } else {
            ++filtered;
        }
        p = next;
    }
    // The count includes the placeholders released in this pass.
    mUsedPHCount = visited;
    mFilteredCount = filtered;
    for (PlaceHolder* p = mPHAllocator.UsedItems(); p != nullptr; p = p->mpNext) {
        // Whatever did not get into the list, whether filtered out or refused for its priority, is
        // silenced but kept, so it can compete again at the next update.
        if (!InHiPriorityList(p)) p->StopPlaying();
    }
    {
        SoundGuardScope guard;
        u32 active = 0;
        for (PlaceHolder* p = mHiPriorityList; p != nullptr; p = p->mpHiNext) {
            // Playback runs after the silencing above, so voices given up by unlisted placeholders
            // are dropped before listed ones ask for theirs.
            p->ProcessPlaying(now);
            ++active;
        }
        mActivePlaceholderCount = active;
    }
    SNDSYS_leavecritical();
}

void PlaceHolderManager::ClearHiPriorityList() {
    for (PlaceHolder* p = mHiPriorityList; p != nullptr;) {
        // Each node's own link is cleared too, so no placeholder carries an old neighbour into the
        // next list.
        PlaceHolder* next = p->mpHiNext;
        p->mpHiNext = nullptr;
        p = next;
    }
    mHiPriorityList = nullptr;
    mLowestItemProirity = 0;
}

void PlaceHolderManager::AddToHiPriorityList(PlaceHolder* placeholder) {
    const u32 priority = placeholder->mProperties.mDistPriority;
    // The bar is 0 while the list is short, so only a priority of 0 is refused then, which is an
    // event of priority 0 at 65535 units or farther.
    if (priority <= mLowestItemProirity) return;
    PlaceHolder* last = nullptr;
    u32 walked = 0;
    for (PlaceHolder* node = mHiPriorityList; node != nullptr && walked < kHiPriorityWalk; node = node->mpHiNext, ++walked) {
        // A newcomer goes to the head as soon as one of the first kHiPriorityWalk nodes ranks
        // below it; otherwise it goes to the tail, if the walk reached the end in time.
        if (node->mProperties.mDistPriority < priority) {
            placeholder->mpHiNext = mHiPriorityList;
            mHiPriorityList = placeholder;
            break;
        }
        last = node;
    }
    // The head test serves as "not placed yet", which holds because the placeholder is not in the
    // list when this is called.
    if (mHiPriorityList != placeholder) {
        if (walked >= kHiPriorityWalk) return;  // the walk's limit passed without a place
        placeholder->mpHiNext = nullptr;
        (last != nullptr ? last->mpHiNext : mHiPriorityList) = placeholder;
        mLowestItemProirity = priority;
    }
    u32 count = 0;
    for (PlaceHolder* node = mHiPriorityList; node != nullptr; node = node->mpHiNext) ++count;
    // The bar counts only once the list has kHiPriorityWalk entries. From then on, priorities
    // equal to or below the last one added at the tail are refused at the top.
    if (count < kHiPriorityWalk) mLowestItemProirity = 0;
}

u32 PlaceHolderManager::SetPlaceHolderPosition(u32 handle, const TbSoundPosition& position) {
    PlaceHolder* p = FindPlaceHolder(handle);
    if (p == nullptr) return 0;
    p->mProperties.SetPosition(position);
    return handle;
}

s32 PlaceHolderManager::GetPlaceHolderControlHandle(u32 handle) const {
    const PlaceHolder* p = FindPlaceHolder(handle);
    return p != nullptr ? p->mProperties.mVoiceHandle : -1;
}

void PlaceHolderManager::PauseAll() {
    for (PlaceHolder* p = mPHAllocator.UsedItems(); p != nullptr; p = p->mpNext) p->Pause();
}

void PlaceHolderManager::UnPauseAll() {
    for (PlaceHolder* p = mPHAllocator.UsedItems(); p != nullptr; p = p->mpNext) p->UnPause();
}

void PlaceHolderManager::StopAllUsingBank(u32 slot) {
    for (PlaceHolder* p = mPHAllocator.UsedItems(); p != nullptr; p = p->mpNext) {
        const CSampleData* sample = p->mProperties.mpSampleData;
        if (sample != nullptr && sample->mBankIndex == slot) p->StopNoFade();
    }
    // Process runs at once so that stopped placeholders are released before this returns, not at
    // the next update.
    Process();
}

void PlaceHolderManager::StopAllUsingCategory(u32 slot) {
    for (PlaceHolder* p = mPHAllocator.UsedItems(); p != nullptr; p = p->mpNext) {
        const CCategoryContainer* container = p->mProperties.mpCatContainer;
        if (container != nullptr && container->mOwnIndex == slot) p->StopNoFade();
    }
    Process();
}

// [SECTION] Player

bool VorskPlayer::Init() {
    if (TbSoundManager* manager = gVorskMain.GetSoundManager()) {
        // The manager gets pointers to the player's own arrays, so positions written later are
        // seen without another call, and the player has to outlive their use.
        manager->mpListenerPosition = mListenerPosition;
        manager->mpListenerVelocity = mListenerVelocity;
    }
    return true;
}

namespace {
// The player's calls change placeholders that a stitched placeholder's callbacks read on the driver
// thread: they hold the sound library's critical section.
struct Critical {
    Critical() { SNDSYS_entercritical(); }
    ~Critical() { SNDSYS_leavecritical(); }
    // A copy would leave the critical section a second time on destruction.
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;
};
PlaceHolder* Find(u32 handle) {
    PlaceHolderManager* manager = gVorskMain.GetPlaceHolderManager();
    return manager != nullptr ? manager->FindPlaceHolder(handle) : nullptr;
}
const char* HashName(u32 hash) {
    IGameInfo* info = gVorskMain.GetGameInfo();
    const char* name = info != nullptr ? info->GetHashName(static_cast<s32>(hash)) : nullptr;
    // The result goes to a %s format, where a null pointer would be undefined behaviour.
    return name != nullptr ? name : "";
}
}  // namespace

// Returns the handle that now stands for the event: the old one if it keeps its place, a new one,
// or 0 when nothing could be started.
u32 VorskPlayer::PlayEvent(u32 handle, const TbAudioEvent& event) {
    Critical critical;
    const u32 slot = event.GetCategory();
    TbMapStreamer* streamer = gVorskMain.GetMapStreamer();
    PlaceHolderManager* manager = gVorskMain.GetPlaceHolderManager();
    if (slot == 0 || slot >= kMaxCategories || streamer == nullptr || manager == nullptr) return 0;
    CCategoryContainer* container = streamer->GetCategoryContainer(slot);
    if (container == nullptr || container->GetCategory() == nullptr) return 0;
    CEventData* record = container->MapEvent(event);
    if (record == nullptr) {
        char text[256];
        std::snprintf(text, sizeof(text), "VorskPlayer::PlayEvent - event doesn't exist in category - Cat [%s] Event [%s]",
                      HashName(container->mGameIndex), HashName(event.GetEvent()));
        DefaultAudioTraceFn("%s\n", text);
        return 0;
    }
    if (PlaceHolder* old = manager->FindPlaceHolder(handle); old != nullptr && !old->mProperties.IsFlagSet(kPhStopped)) {
        // The upper half of mDistPriority is the event's priority: 0x0005FF9B gives 5. A new event
        // of priority 5 leaves the old one playing, while one of priority 6 replaces it. The old
        // one is only flagged here, and Process stops it.
        if ((old->mProperties.mDistPriority >> 16) >= static_cast<u32>(record->mPriority)) return handle;
        old->mProperties.SetFlag(kPhReplaced);
    }
    return manager->CreatePlaceHolder(container, record, event, nullptr);
}

u32 VorskPlayer::StopEvent(u32 handle) {
    Critical critical;
    if (handle == 0) return 0;
    PlaceHolder* p = Find(handle);
    // For a multi, 0 can also mean that its stop sound could not be created.
    return p != nullptr && p->Stop() ? 1 : 0;
}

// The second position is ignored, and success returns the handle itself rather than 1.
u32 VorskPlayer::UpdateEvent(u32 handle, const TbSoundPosition& position, const TbSoundPosition&) {
    Critical critical;
    PlaceHolderManager* manager = gVorskMain.GetPlaceHolderManager();
    return manager != nullptr ? manager->SetPlaceHolderPosition(handle, position) : 0;
}

u32 VorskPlayer::PauseEvent(u32 handle) {
    Critical critical;
    PlaceHolder* p = Find(handle);
    if (p == nullptr) return 0;
    p->Pause();
    return 1;
}

u32 VorskPlayer::UnPauseEvent(u32 handle) {
    Critical critical;
    PlaceHolder* p = Find(handle);
    if (p == nullptr) return 0;
    p->UnPause();
    return 1;
}

u32 VorskPlayer::SetEventVolume(u32 handle, u32 volume) {
    Critical critical;
    PlaceHolder* p = Find(handle);
    if (p == nullptr) return 0;
    // The result 1 only says the placeholder was found; a multi, for one, ignores a volume above
    // 100.
    p->SetVolume(volume);
    return 1;
}

u32 VorskPlayer::SetEventPitch(u32 handle, u32 pitch) {
    Critical critical;
    PlaceHolder* p = Find(handle);
    if (p == nullptr) return 0;
    p->SetPitch(pitch);
    return 1;
}

u32 VorskPlayer::SetEventGain(u32 handle, f32 gain) {
    Critical critical;
    PlaceHolder* p = Find(handle);
    if (p == nullptr) return 0;
    // A multi reads this gain when it requests a child, so children created after the call start
    // with it.
    p->mProperties.SetGain(gain);
    return 1;
}

u32 VorskPlayer::SetEventMinMaxDistances(u32 handle, f32 minimum, f32 maximum, f32 maxGain) {
    Critical critical;
    PlaceHolder* p = Find(handle);
    if (p == nullptr) return 0;
    // GetMinDistance uses the minimum only above 0, and GetMaxDistance reads the maximum only for
    // a placeholder without event data.
    p->mProperties.mMinDistanceOverride = minimum;
    p->mProperties.mMaxDistanceOverride = maximum;
    p->mProperties.mMaxDistanceGainOverride = maxGain;
    return 1;
}

s32 VorskPlayer::GetEventCurrentTime(u32 handle) {
    Critical critical;
    PlaceHolder* p = Find(handle);
    TbTarn* module = gVorskMain.GetTarnModule();
    if (p == nullptr || module == nullptr) return -1;
    return module->mStreamPlayer.GetStreamCurrentTime(p->mProperties.mVoiceHandle);
}

void VorskPlayer::PauseAll() {
    Critical critical;
    if (PlaceHolderManager* manager = gVorskMain.GetPlaceHolderManager()) manager->PauseAll();
}

void VorskPlayer::UnPauseAll() {
    Critical critical;
    if (PlaceHolderManager* manager = gVorskMain.GetPlaceHolderManager()) manager->UnPauseAll();
}

void VorskPlayer::CategoryStopAll(u32 slot) {
    Critical critical;
    if (PlaceHolderManager* manager = gVorskMain.GetPlaceHolderManager()) manager->StopAllUsingCategory(slot);
}

u32 VorskPlayer::SetListenerOrientation(u32 listener, u32 count, const TbSoundPosition& position, const TbSoundPosition& front,
                                        const TbSoundPosition& top, const TbSoundPosition& velocity) {
    if (listener >= 4 || count < 1 || count > 4) return 0;
    // The comparison is by bytes, so 0.0 and -0.0 count as a change. An unchanged listener returns
    // 0 without sending a system command.
    auto same = [](const TbSoundPosition& a, const TbSoundPosition& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    if (same(mListenerPosition[listener], position) && same(mListenerFrontDirection[listener], front) &&
        same(mListenerTopDirection[listener], top) && same(mListenerVelocity[listener], velocity)) {
        return 0;
    }
    mListenerPosition[listener] = position;
    mListenerFrontDirection[listener] = front;
    mListenerTopDirection[listener] = top;
    mListenerVelocity[listener] = velocity;
    TbSoundManager* manager = gVorskMain.GetSoundManager();
    if (manager == nullptr) return 0;
    manager->mUsedListeners = count;
    SoundGuardScope guard;
    TbSoundSystemInfo info;
    info.mMask = kInfoListenerPosition | kInfoListenerDirection | kInfoListenerVelocity;
    // The whole arrays are passed, not just the changed listener, and count tells how many entries
    // are in use.
    info.mpListenerPos = mListenerPosition;
    info.mpListenerDirFront = mListenerFrontDirection;
    info.mpListenerDirTop = mListenerTopDirection;
    info.mpListenerVelocity = mListenerVelocity;
    info.mNumberOfListeners = count;
    info.mNumberOfBanks = 32;
    info.mCacheSize = 0x80000;
    info.mMaxSampleRamSize = 0x2000000;
    SystemCommand::SetSystemInfo(info).Execute(*manager);
    return 1;
}

}  // namespace audio::VorskRT
