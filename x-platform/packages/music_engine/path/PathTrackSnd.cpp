#include "path/PathTrackSnd.h"

#include <climits>
#include <cstring>
#include <new>

#include "path/pathi.h"
#include "snd/snd.h"
#include "snd/sndbank.h"
#include "snd/sndvoice.h"

namespace Path {

namespace {

// Holds the sound library's critical section for one back-end call.
struct Critical {
    Critical() { SNDSYS_entercritical(); }
    ~Critical() { SNDSYS_leavecritical(); }
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;
};

const PATHNODE* EngineNode(s32 index) { return curproject != nullptr ? curproject->map.Node(index) : nullptr; }

}  // namespace

PathTrackSnd::PathTrackSnd() {
    mHandle = -1;
    mPlayOpts = &mOpts;
    if (IPathToSnd::sndimp != nullptr) {
        IPathToSnd::sndimp->GetDefaultPlayOpts(&mOpts);
    } else {
        SNDplaysetdef(&mOpts);
    }
}

void PathTrackSnd::Pause(int on) {
    if (on != 0 && mPausedPitch < 0) {
        mPausedPitch = GetPitchMult();
        SetPitchMult(0);
    } else if (on == 0 && mPausedPitch >= 0) {
        SetPitchMult(mPausedPitch);
        mPausedPitch = -1;
    }
}

void PathTrackSnd::SetName(const char* name) { std::strncpy(mName, name, sizeof(mName)); }

int PathTrackSnd::ReadyForNewRequest() {
    if (mUpdateStatus != 0) {
        CheckStatus();
    }
    return mStatus.readyforrequest;
}

int PathTrackSnd::GetPathStatus(PATHSTATUS* status) {
    if (mUpdateStatus != 0) {
        CheckStatus();
    }
    const PATHNODE* node = EngineNode(mStatus.playingnode);
    if (node != nullptr && node->Bars() != 0) {
        const s32 duration = mStatus.nodeduration;
        const s32 left = mStatus.timeleftinnode;
        const s32 beats = node->BeatsPerBar() * node->Bars();
        mStatus.barduration = duration / node->Bars();
        mStatus.beatduration = beats != 0 ? duration / beats : 0;
        mStatus.playingbeat = mStatus.beatduration != 0 ? (duration - left) / mStatus.beatduration + 1 : 0;
        mStatus.timeleftinbar = mStatus.barduration != 0 ? left % mStatus.barduration : 0;
        mStatus.timeleftinbeat = mStatus.beatduration != 0 ? left % mStatus.beatduration : 0;
    }
    *status = mStatus;
    return 1;
}

PathTrackSndBank::PathTrackSndBank(s32 maxSubBanks) {
    mMaxSubBanks = maxSubBanks > 0 ? maxSubBanks : 0;
    mSubBanks = mMaxSubBanks != 0 ? new (std::nothrow) PATHSUBBANKSTATUS[static_cast<u32>(mMaxSubBanks)] : nullptr;
    mMaxSubBanks = mSubBanks != nullptr ? mMaxSubBanks : 0;
}

PathTrackSndBank::~PathTrackSndBank() {
    Stop();
    for (s32 i = 0; i < mMaxSubBanks; ++i) {
        if (mSubBanks[i].subbanknum >= 0) {
            RemoveSubBank(mSubBanks[i].subbanknum);
        }
    }
    delete[] mSubBanks;
}

void PathTrackSndBank::Stop() {
    {
        Critical section;
        if (mVoice >= 0) {
            SNDstop(mVoice);
        }
    }
    mStatus.readyforrequest = 1;
    mVoice = -1;
    mHandle = -1;
    mVoiceRemaining = -1;
    mUpdateStatus = 1;
}

void PathTrackSndBank::CheckStatus() {
    mStatus = PATHSTATUS{};
    mStatus.playingnode = mStatus.currentnode = mStatus.currentrequest = mStatus.timeremaining = -1;
    mStatus.readyforrequest = 1;
    mVoiceRemaining = -1;
    mUpdateStatus = 0;
    if (mHandle < 0) {
        return;
    }
    Critical section;
    SNDSAMPLEFORMAT format{};
    SNDSAMPLEATTR attr{};
    SNDSAMPLEDESC desc{};
    if (mVoice < 0 || SNDBANK_patchinfo(mHandle, mPatch, &format, &attr, &desc) < 0) {
        mStatusCode = -8;
        mVoice = mHandle = -1;
        return;
    }
    // A patch with no rate has no length.
    const s32 b = format.samplerate != 0 ? static_cast<s32>(1000LL * desc.totalframes / format.samplerate) : 0;
    const s32 hundredths = SNDtimeremaining(mVoice);
    if (hundredths < 0) {
        mVoice = mHandle = -1;
        return;
    }
    s64 remaining = static_cast<s64>(hundredths) * 10;
    s64 duration = b;
    const PATHNODE* node = EngineNode(mNode);
    if (node != nullptr && node->BeatStepping()) {
        duration = static_cast<s64>(b) * node->BeatsPerBar();
        const s32 after = node->BeatsPerBar() - 1 - mEntry % (node->BeatsPerBar() != 0 ? node->BeatsPerBar() : 1);
        remaining += static_cast<s64>(after > 0 ? after : 0) * b;
    }
    if (const s32 volume = SNDCTRL_getprogvol(mVoice); volume >= 0) {
        mVolume = volume;
    }
    const s32 left = static_cast<s32>(remaining > INT_MAX ? INT_MAX : remaining);
    mStatus.playingnode = mStatus.currentnode = mNode;
    mStatus.playingbeat = mEntry;
    mStatus.currentrequest = mVoice;
    mStatus.nodeduration = static_cast<s32>(duration > INT_MAX ? INT_MAX : duration);
    mStatus.timeleftinnode = left;
    mStatus.timeremaining = left;
    mStatus.timebuffered = b;
    mStepLength = static_cast<u32>(b);
    mVoiceRemaining = left;
}

int PathTrackSndBank::Play(int node, unsigned position, int entryBeat, int, unsigned length) {
    PATHSUBBANKSTATUS* record = GetSubBankPtr(static_cast<s32>(position >> 16));
    if (record == nullptr || record->bankhandle < 0) {
        return -1;
    }
    const s32 patch = static_cast<s32>(position & 0xFFFF) + entryBeat - 1;
    s32 voice = 0;
    {
        Critical section;
        if (mVoice >= 0) {
            SNDstop(mVoice);
        }
        voice = SNDBANK_play(record->bankhandle, patch, &mOpts);
        if (voice >= 0) {
            SNDfxlevel(voice, mBus, mFXSendLevel);
        }
    }
    if (voice < 0) {
        mVoice = -1;
        return voice;
    }
    mVoice = voice;
    mPatch = patch;
    mHandle = record->bankhandle;
    mNode = node;
    mEntry = entryBeat - 1;
    mStepLength = length;
    record->lastplaytime = milliseconds;
    mUpdateStatus = 1;
    return voice;
}

int PathTrackSndBank::SetVolume(int volume) {
    if (volume < 0 || volume > 127) {
        return -8;
    }
    if (volume != mVolume) {
        Critical section;
        if (mVoice >= 0) {
            SNDvol(mVoice, volume);
        }
        mVolume = volume;
        mOpts.vol = static_cast<s8>(volume);
    }
    return 0;
}

int PathTrackSndBank::SetDryLevel(int level) {
    if (level < 0 || level > 127) {
        return -8;
    }
    if (level != mDryLevel) {
        Critical section;
        if (mVoice >= 0) {
            SNDCTRL_drylevel(mVoice, level);
        }
        mDryLevel = level;
        mOpts.drylevel = static_cast<s8>(level);
    }
    return 0;
}

int PathTrackSndBank::SetFXSendLevel(int bus, int level) {
    if (level < 0 || level > 127 || bus < 0 || bus > 7) {
        return -8;
    }
    if (level != mFXSendLevel || bus != mBus) {
        Critical section;
        if (mVoice >= 0) {
            SNDfxlevel(mVoice, bus, level);
        }
        mFXSendLevel = level;
        mBus = bus;
        mOpts.fxlevel0 = static_cast<s8>(level);
    }
    return 0;
}

int PathTrackSndBank::SetPitchMult(int mult) {
    if (mult < 0 || mult > 16384) {
        return -8;
    }
    if (mult != mOpts.pitchmult) {
        Critical section;
        if (mVoice >= 0) {
            SNDpitchmult(mVoice, static_cast<u16>(mult));
        }
        mOpts.pitchmult = static_cast<u16>(mult);
    }
    return 0;
}

int PathTrackSndBank::SetStretchMult(int mult) {
    if (mult < 2048 || mult > 8192) {
        return -8;
    }
    if (mult != mOpts.timemult) {
        Critical section;
        if (mVoice >= 0) {
            SNDCTRL_timemult(mVoice, static_cast<u16>(mult));
        }
        mOpts.timemult = static_cast<u16>(mult);
    }
    return 0;
}

PATHSUBBANKSTATUS* PathTrackSndBank::GetSubBankPtr(int n) {
    for (s32 i = 0; i < mMaxSubBanks && n >= 0; ++i) {
        if (mSubBanks[i].subbanknum == n) {
            return &mSubBanks[i];
        }
    }
    return nullptr;
}

PATHSUBBANKSTATUS* PathTrackSndBank::GetAvailSubBankPtr() {
    for (s32 i = 0; i < mMaxSubBanks; ++i) {
        if (mSubBanks[i].subbanknum < 0) {
            return &mSubBanks[i];
        }
    }
    return nullptr;
}

int PathTrackSndBank::AddSubBank(int n, void* data) {
    PATHSUBBANKSTATUS* record = GetSubBankPtr(n);
    if (record == nullptr || data == nullptr) {
        return -8;
    }
    record->filedata = data;
    s32 index = -1;
    Critical section;
    // The bank follows the file's 256-byte head.
    const s32 result = SNDBANK_asyncloadmem(&index, static_cast<u8*>(data) + 256);
    record->bankhandle = result >= 0 && index >= 0 ? index : -1;
    return result;
}

int PathTrackSndBank::AddSubBankDone(int n) {
    if (GetSubBankPtr(n) == nullptr) {
        return 0;
    }
    Critical section;
    return SNDBANK_asyncloadmemdone();
}

int PathTrackSndBank::DetachSubBankHeader(int n, int result) {
    PATHSUBBANKSTATUS* record = GetSubBankPtr(n);
    if (result != 7 || record == nullptr || record->bankhandle < 0) {
        return 0;
    }
    Critical section;
    const s32 size = SNDbankheadersize(record->bankhandle);
    void* copy = size > 0 ? PATHI_alloc(static_cast<u32>(size)) : nullptr;
    if (copy == nullptr) {
        return -8;
    }
    SNDbankheadercopy(copy, record->bankhandle);
    PATHI_free(record->filedata);
    record->filedata = copy;
    return 0;
}

int PathTrackSndBank::RemoveSubBank(int n) {
    PATHSUBBANKSTATUS* record = GetSubBankPtr(n);
    if (record == nullptr) {
        return -8;
    }
    if (record->external == 0) {
        Critical section;
        if (record->bankhandle >= 0) {
            if (mHandle == record->bankhandle) {
                Stop();
            }
            SNDbankremove(record->bankhandle);
        }
        PATHI_free(record->filedata);
    }
    *record = PATHSUBBANKSTATUS{};
    return 0;
}

int PathTrackSndBank::AttachSubBank(int n, int bank) {
    if (GetSubBankPtr(n) != nullptr) {
        return -188;
    }
    PATHSUBBANKSTATUS* record = GetAvailSubBankPtr();
    if (record == nullptr) {
        return -13;
    }
    *record = PATHSUBBANKSTATUS{};
    record->subbanknum = n;
    record->bankhandle = bank;
    record->ready = 1;
    record->external = 1;
    record->info.priority = 100;
    return 0;
}

int PathTrackSndBank::DetachSubBank(int n) {
    PATHSUBBANKSTATUS* record = GetSubBankPtr(n);
    if (record == nullptr) {
        return -8;
    }
    const s32 bank = record->bankhandle;
    *record = PATHSUBBANKSTATUS{};
    return bank;
}

PathToSnd::PathToSnd() { SNDSYS_add100hzclient(&PATHI_servicetimer); }

PathToSnd::~PathToSnd() { SNDSYS_remove100hzclient(&PATHI_servicetimer); }

// Streamed channels are not part of this sound library yet: a stream back end cannot be made.
int PathToSnd::CreateStreamTrack(IPathTrack** out, int, float, int) {
    *out = nullptr;
    return SNDERR_UNSUPPORTED;
}

int PathToSnd::CreateBankTrack(IPathTrack** out, int maxSubBanks) {
    *out = new (std::nothrow) PathTrackSndBank(maxSubBanks);
    return *out != nullptr ? 0 : -108;
}

void PathToSnd::GetDefaultPlayOpts(void* opts) { SNDplaysetdef(static_cast<SNDPLAYOPTS*>(opts)); }

}  // namespace Path

Path::IPathToSnd* PATH_vectortosnd() {
    delete Path::IPathToSnd::sndimp;
    Path::IPathToSnd::sndimp = new (std::nothrow) Path::PathToSnd();
    return Path::IPathToSnd::sndimp;
}
