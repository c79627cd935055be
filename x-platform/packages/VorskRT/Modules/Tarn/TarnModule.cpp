/*
 * Runs the sound runtime's per-update work and keeps the bank-load queue, custom reverb presets
 * and listener state. Banks are queued by AddToBankLoadList, put in order by BankLoadStart and
 * loaded from the head one at a time by ProcessBankLoadList, which Process calls before servicing
 * the library and then the two stream players. While a bank loads, memory requests come back
 * through a static pointer to the module, and the block is handed to the bank at the head of the
 * queue. Init has to run before Process, since it gives both players their allocator.
 */
#include "Modules/Tarn/TarnModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Allocator/IAllocator.h"
#include "DDLayer/AudioDebug.h"
#include "VorskMain.h"
#include "file/filesys.h"
#include "snd/sndbank.h"
#include "snd/sndfxproc.h"
#include "snd/sndvoice.h"

namespace audio::VorskRT {

TbTarn* TbTarn::mpAsyncBankLoadMallocContext = nullptr;
const ISharedBuffer* TbTarn::mpAsyncSharedBuf = nullptr;

namespace {
constexpr s32 kSndReverbLookup[10] = {0, 230, 120, 130, 140, 170, 190, 280, 290, 270};

// A plain function for the bank loader's callback pointer, which carries no object. It reaches the
// module through the static context and returns null when no module exists.
void* LocalMalloc(s32 size) {
    TbTarn* module = TbTarn::mpAsyncBankLoadMallocContext;
    return module != nullptr ? module->AsyncBankLoadMalloc(size) : nullptr;
}
}  // namespace

TbTarn::TbTarn() {
    std::copy(std::begin(kSndReverbLookup), std::end(kSndReverbLookup), mSndReverbLookup);
    mpAsyncBankLoadMallocContext = this;
}

TbTarn::~TbTarn() {
    mPacketStreamPlayer.Deinit();
    if (mpSWReverb != nullptr) mpSWReverb->Release();
    mpSWReverb = nullptr;
    // A module constructed later may have taken over the context, so it is cleared only if it
    // still points here.
    if (mpAsyncBankLoadMallocContext == this) mpAsyncBankLoadMallocContext = nullptr;
}

s32 TbTarn::Init(const TbSoundSystemInfo& info) {
    // The caller's explicit maximum counts only when its mask bit is set; otherwise the number of
    // buffers to use is the limit.
    mMaxChannels = (info.mMask & kInfoMaxBuffers) ? info.mMaxBuffers : info.mBuffersToUse;
    mNumListeners = 0;
    mpProcessedBanks = &mProcessedBanks[0];
    // The allocator is read from gVorskMain at this moment, so it must be set before Init.
    mPacketStreamPlayer.Init(gVorskMain.mpAlloc);
    mStreamPlayer.Init(gVorskMain.mpAlloc);
    return 1;
}

void TbTarn::Process() {
    ProcessBankLoadList();
    SNDSYS_service();
    mStreamPlayer.Process();
    mPacketStreamPlayer.Process();
    // Cleared last, so a restart requested by RestartAll stays visible to everything run in this
    // update.
    mRestart = false;
}

void TbTarn::Close() {
    mPacketStreamPlayer.Deinit();
    mpProcessedBanks = nullptr;
    mStreamPlayer.Deinit();
}

void TbTarn::SetAsyncBuffer(const ISharedBuffer* buffer) {
    mpAsyncSharedBuf = buffer;
    Bank::CASyncBank::mpAsyncSharedBuf = buffer;
    Bank::CASyncBank::mpLocalMalloc = LocalMalloc;
    SNDBANK_asyncpriority(200);
}

bool TbTarn::StopChannel(u32 handle, u32 flags) {
    // The flags say which player issued the handle. The packet flag is tested first, so it wins if
    // both are set; with neither, the handle goes to the library as a voice.
    if (flags & kChannelPacketStreamed) return mPacketStreamPlayer.Stop(handle);
    if (flags & kChannelStreamed) return mStreamPlayer.StopStream(handle);
    SNDSYS_entercritical();
    const s32 result = SNDstop(static_cast<s32>(handle));
    SNDSYS_leavecritical();
    return result >= 0;
}

s32 TbTarn::SetChannelVolume(u32, TbSoundSampleInfo&) {
    AUDIO_ASSERT_MSG("TbTarn::SetChannelVolume - not supported");
    return 0;
}

s32 TbTarn::PauseAll() {
    mPaused = true;
    return 1;
}

void TbTarn::RestartAll() {
    mPaused = false;
    mRestart = true;
}

void TbTarn::StopAll() {}

s32 TbTarn::GetPercentageMemUsed() { return SNDMEM_gethighwater(); }
f32 TbTarn::GetIOPCPUUsage() { return SNDPROFILE_iopcpu(); }

s32 TbTarn::GetNumberOfPlayingChannels() {
    SNDPROFVOICES voices{};
    SNDPROFILE_voices(&voices);
    // The first 16-bit value the profile fills in.
    return static_cast<s32>(static_cast<u16>(voices.currentmaincpu));
}

// Reports the first listener only. Each pointer may be null to skip that part, otherwise it must
// have room for three floats.
void TbTarn::GetListenerDirection(f32* position, f32* forwards) {
    if (position != nullptr) {
        position[0] = mListener[0].mPos.x;
        position[1] = mListener[0].mPos.y;
        position[2] = mListener[0].mPos.z;
    }
    if (forwards != nullptr) {
        forwards[0] = mListener[0].mForwards.x;
        forwards[1] = mListener[0].mForwards.y;
        forwards[2] = mListener[0].mForwards.z;
    }
}

s32 TbTarn::SetUsedChannels(s32 n) {
    Snd::System::SetVoices(0, n);
    return Snd::System::SetVoices(2, n);
}

// Converts a pitch step to a frequency factor, with 96 steps to a doubling: 96 gives 2.0, 48 about
// 1.414, 0 gives 1.0 and -96 gives 0.5.
f32 TbTarn::ConvertPitchIndexToFrequency(s32 index) {
    if (index == 0) return 1.0f;
    if (index > 0) return std::pow(2.0f, static_cast<f32>(index) / 96.0f);
    return 1.0f / std::pow(2.0f, static_cast<f32>(-index) / 96.0f);
}

// [SECTION] Reverb

s32 TbTarn::RegisterReverbPresetData(char* data, EReverbPreset preset, u32 size) {
    if (data == nullptr) {
        DefaultAudioTraceFn("SOUND - Attempting to register Reverb preset with no data\n");
        return 0;
    }
    if (preset < 0 || preset >= eMaxReverb) return 0;
    CCustomReverb& entry = mpCustomReverbs[preset];
    // A preset can be registered once; a second attempt fails and leaves the first data in place.
    if (entry.mpData != nullptr) {
        DefaultAudioTraceFn("SOUND - ReverbPreset %d already has data\n", preset);
        return 0;
    }
    // Only the pointer is kept, and SetReverb reads it later, so the caller must keep the data
    // alive.
    entry.mpData = data;
    entry.mSize = size;
    entry.mPreset = preset;
    mReverbStatus |= kReverbCustomRegistered;
    return 1;
}

// Replaces the current software reverb with a registered preset. With nothing registered it does
// nothing and reports success. The old processor is released before the preset is checked, so
// choosing a preset without data leaves no software reverb, and the result then tells whether a
// custom one had been installed before.
bool TbTarn::SetReverb(EReverbPreset preset, f32, f32, f32 level) {
    if (!(mReverbStatus & kReverbCustomRegistered)) return true;
    const bool wasInstalled = (mReverbStatus & kReverbCustomInstalled) != 0;
    if (mpSWReverb != nullptr) {
        mpSWReverb->Release();
        mpSWReverb = nullptr;
    }
    if (preset < 0 || preset >= eMaxReverb || mpCustomReverbs[preset].mpData == nullptr) return wasInstalled;
    if (Snd::GlobalFxProcessor::CreateInstance(0, 0, &mpSWReverb) < 0 || mpSWReverb == nullptr) {
        mpSWReverb = nullptr;
        return wasInstalled;
    }
    mpSWReverb->SetCustom(mpCustomReverbs[preset].mpData, mpCustomReverbs[preset].mSize);
    mReverbStatus |= kReverbCustomInstalled;
    return mpSWReverb->SetOutputLevel(level) >= 0;
}

bool TbTarn::SetReverbLevel(f32 level) {
    level = std::clamp(level, 0.0f, 1.0f);
    bool ok = true;
    for (Snd::GlobalFxProcessor* processor : {mpHWReverb, mpSWReverb, mpIOPReverb}) {
        if (processor == nullptr) continue;
        // The first processor to refuse the level ends the update; those after it keep their old
        // level.
        if (!ok) break;
        ok = processor->SetOutputLevel(level) >= 0;
    }
    return ok;
}

// [SECTION] Listeners

s32 TbTarn::SetListenerPosition(u32 count, const TbSoundPosition* positions) {
    // One to four listeners fit the array. Each of the three setters also rewrites the listener
    // count, so the last call decides it.
    if (count == 0 || count > 4 || positions == nullptr) return 0;
    mNumListeners = static_cast<s32>(count);
    for (u32 i = 0; i < count; ++i) mListener[i].mPos = positions[i];
    return 1;
}

s32 TbTarn::SetListenerVelocity(u32 count, const TbSoundPosition* velocities) {
    if (count == 0 || count > 4 || velocities == nullptr) return 0;
    mNumListeners = static_cast<s32>(count);
    for (u32 i = 0; i < count; ++i) mListener[i].mVel = velocities[i];
    return 1;
}

s32 TbTarn::SetListenerDirection(u32 count, const TbSoundPosition* front, const TbSoundPosition* top) {
    if (count == 0 || count > 4 || front == nullptr || top == nullptr) return 0;
    mNumListeners = static_cast<s32>(count);
    for (u32 i = 0; i < count; ++i) {
        CListener& l = mListener[i];
        l.mUp = top[i];
        l.mForwards = front[i];
        const TbSoundPosition& u = l.mUp;
        const TbSoundPosition& f = l.mForwards;
        // Right is the cross product of up and forwards: up (0,1,0) and forwards (0,0,1) give
        // (1,0,0). It has unit length only if both inputs are unit vectors at right angles.
        l.mRight = {u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
    }
    return 1;
}

// [SECTION] Bank-load list

bool TbTarn::AddToBankLoadList(Bank::CBank* bank, const char* name, s32 offset, s32 length, s32 priority) {
    // A name of 128 characters or more is refused, which leaves room for the terminator and keeps
    // the strcpy below within mName.
    if (bank == nullptr || name == nullptr || strnlen(name, kLoadNameSize) >= kLoadNameSize) return false;
    if (mCurrentBankToAdd < 0 || mCurrentBankToAdd >= static_cast<s32>(kLoadListSize)) return false;
    CBankStorage& entry = mProcessedBanks[mCurrentBankToAdd];
    entry.mpBank = bank;
    entry.mPriority = priority;
    std::strcpy(entry.mName, name);
    entry.mOffset = offset;
    entry.mLength = length;
    entry.mLocation = 0;
    ++mCurrentBankToAdd;
    ++mBanksToProcess;
    return true;
}

// Looks up where each waiting bank lies and sorts by that location alone; the stored priority is
// not consulted. Locations 30, 10, 20 become 10, 20, 30. Passing false also suspends a load
// already under way, until a later call passes true.
void TbTarn::BankLoadStart(bool ok) {
    // A load already under way keeps its place at the head of the list.
    const s32 first = mCurrentBankToProcess + (mLoadRunning ? 1 : 0);
    const s32 end = std::min(mCurrentBankToProcess + mBanksToProcess, static_cast<s32>(kLoadListSize));
    for (s32 i = first; i < end; ++i) {
        u64 second = 0;
        // Reset first, so an entry whose lookup writes nothing counts as 0 and sorts to the front.
        mProcessedBanks[i].mLocation = 0;
        TarnFile::GetInfoFastByName(mProcessedBanks[i].mName, 0, mProcessedBanks[i].mLocation, second);
    }
    // Stable: only a later entry lying earlier on disc moves forwards.
    for (s32 pass = first; pass + 1 < end; ++pass) {
        for (s32 i = first; i + 1 < end - (pass - first); ++i) {
            if (mProcessedBanks[i + 1].mLocation < mProcessedBanks[i].mLocation) {
                std::swap(mProcessedBanks[i], mProcessedBanks[i + 1]);
            }
        }
    }
    mbBankLoadProcessOk = ok;
}

void TbTarn::EmptyEntry(CBankStorage& entry) { entry = CBankStorage{}; }

// Closes the gap at an index by moving later entries down one. The caller empties that entry
// first, because nothing overwrites it when it is the last one. With entries 0 to 2 in use and
// index 0, entries 1 and 2 move to 0 and 1, and slot 2 is cleared.
void TbTarn::ShiftLoadList(s32 index) {
    if (index < 0 || index >= static_cast<s32>(kLoadListSize)) {
        AUDIO_ASSERT_MSG("TbTarn::ShiftLoadList - index past the list");
        return;
    }
    s32 last = index;
    for (s32 j = index + 1; j < static_cast<s32>(kLoadListSize); ++j) {
        const bool nextEmpty = j + 1 >= static_cast<s32>(kLoadListSize) || mProcessedBanks[j + 1].mpBank == nullptr;
        // Stops only at two empty slots in a row, so a single gap does not cut off the entries
        // behind it.
        if (mProcessedBanks[j].mpBank == nullptr && nextEmpty) break;
        mProcessedBanks[j - 1] = mProcessedBanks[j];
        mProcessedBanks[j - 1].mName[kLoadNameSize - 1] = '\0';
        last = j;
    }
    // The last entry moved leaves no copy behind.
    if (last != index) EmptyEntry(mProcessedBanks[last]);
    --mCurrentBankToAdd;
}

void TbTarn::ProcessBankLoadList() {
    if (!mbBankLoadProcessOk) return;
    if (mBanksToProcess > 0) {
        CBankStorage& entry = mProcessedBanks[mCurrentBankToProcess];
        if (entry.mpBank != nullptr) {
            mLoadRunning = true;
            // Nonzero means the load is still going, so the entry stays at the head and is
            // continued on the next update.
            if (entry.mpBank->ProcessLoad(entry.mName, entry.mOffset, entry.mLength) != 0) return;
            if (!entry.mpBank->IsLoaded() && mpCriticalDebugHandler != nullptr) {
                mpCriticalDebugHandler->BankLoadFailed(entry.mName);
            }
        }
        mLoadRunning = false;
        EmptyEntry(entry);
        // Shifting brings the next bank into the same slot, which is why mCurrentBankToProcess is
        // not advanced.
        ShiftLoadList(mCurrentBankToProcess);
        --mBanksToProcess;
    }
    if (mBanksToProcess <= 0) {
        mBanksToProcess = 0;
        mCurrentBankToProcess = 0;
        mCurrentBankToAdd = 0;
    }
}

// Removes the first entry queued for a bank. A load that has started is run to its end here,
// blocking the caller, before its entry is dropped.
void TbTarn::FlushFromBankLoadList(Bank::CBank* bank) {
    if (bank == nullptr) return;
    for (s32 i = 0; i < static_cast<s32>(kLoadListSize); ++i) {
        CBankStorage& entry = mProcessedBanks[i];
        if (entry.mpBank != bank) continue;
        if (bank->StartedLoad()) {
            while (bank->ProcessLoad(entry.mName, entry.mOffset, entry.mLength) != 0) {
            }
        }
        // Without this, BankLoadStart would take the next bank, now at the head, for one already
        // loading and leave it out of the sort.
        if (i == mCurrentBankToProcess) mLoadRunning = false;
        EmptyEntry(entry);
        ShiftLoadList(i);
        --mBanksToProcess;
        if (mBanksToProcess <= 0) {
            mBanksToProcess = 0;
            mCurrentBankToProcess = 0;
            mCurrentBankToAdd = 0;
        }
        return;
    }
}

// Allocates the memory for the bank at the head of the queue, labelled with its name. Returns null
// for a size of zero or less, without an allocator, or when the allocation fails; the bank is then
// left unchanged.
void* TbTarn::AsyncBankLoadMalloc(s32 size) {
    char name[200];
    CBankStorage& entry = mProcessedBanks[std::clamp<s32>(mCurrentBankToProcess, 0, kLoadListSize - 1)];
    if (entry.mpBank != nullptr) {
        std::snprintf(name, sizeof(name), "Bank Async load Data (%s)", entry.mName);
    } else {
        std::snprintf(name, sizeof(name), "Bank Async load Data");
    }
    Zeph::Allocator::IAllocator* alloc = gVorskMain.mpAlloc;
    if (alloc == nullptr || size <= 0) return nullptr;
    const Zeph::TagValuePair tag(Zeph::kTagAllocationName, static_cast<const void*>(name));
    void* block = alloc->Alloc(static_cast<u32>(size), tag);
    if (block != nullptr && entry.mpBank != nullptr) {
        // The bank owns the loaded data from now on.
        entry.mpBank->mpData = static_cast<char*>(block);
        entry.mpBank->mExternallyAllocated = false;
    }
    return block;
}

}  // namespace audio::VorskRT
