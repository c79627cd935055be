/*
 * Plays music segments through the sound library for two kinds of track: one plays patches of
 * loaded sub-banks, a single voice at a time, the other queues file or memory offsets on a stream.
 * Setters send a changed value to the live sound and store it in the track's play options. Play
 * and Stop mark the status stale, and the next status query then runs CheckStatus, which asks the
 * library what is still sounding. The factory creates both kinds and keeps the engine's 100 Hz
 * pass registered while it exists.
 */
#include "path/PathTrackSnd.h"

#include <climits>
#include <cstring>
#include <new>
#include <span>

#include "path/pathi.h"
#include "snd/snd.h"
#include "snd/sndbank.h"
#include "snd/sndstream.h"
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
    // The base class starts at 0, which the tests for a negative handle would take for a real one.
    mHandle = -1;
    mPlayOpts = &mOpts;
    if (IPathToSnd::sndimp != nullptr) {
        IPathToSnd::sndimp->GetDefaultPlayOpts(&mOpts);
    } else {
        SNDplaysetdef(&mOpts);
    }
}

// A pause is a pitch multiplier of 0, with the old one kept in mPausedPitch; -1 there means not
// paused. A second pause is ignored, since it would save the 0 and the resume would then restore
// silence.
void PathTrackSnd::Pause(int on) {
    if (on != 0 && mPausedPitch < 0) {
        mPausedPitch = GetPitchMult();
        SetPitchMult(0);
    } else if (on == 0 && mPausedPitch >= 0) {
        SetPitchMult(mPausedPitch);
        mPausedPitch = -1;
    }
}

void PathTrackSnd::SetName(const char* name) { std::strncpy(mName, name, sizeof(mName) - 1); }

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
    // Splits the node's time into bars and beats. With 2 bars of 4 beats, a duration of 4,000 and
    // 1,300 left, a bar is 2,000 and a beat 500; 2,700 / 500 + 1 gives beat 6, counted through the
    // node, with 1,300 left in the bar and 300 in the beat. A node without bars keeps what
    // CheckStatus wrote.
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
    // After a failed allocation the count drops to 0, so the loops over the records do not touch
    // the null array.
    mMaxSubBanks = mSubBanks != nullptr ? mMaxSubBanks : 0;
}

PathTrackSndBank::~PathTrackSndBank() {
    // The voice must end before the bank it plays from is removed below.
    Stop();
    for (s32 i = 0; i < mMaxSubBanks; ++i) {
        if (mSubBanks[i].subbanknum >= 0) {
            RemoveSubBank(mSubBanks[i].subbanknum);
        }
    }
    delete[] mSubBanks;
}

// Ends the voice and returns the track to idle; the sub-banks stay loaded for the next Play.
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

// Builds the status from nothing: an idle track reports ready, with node, request and time
// remaining at -1. A voice that has ended is noticed here, and its handle dropped.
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
    // A negative time means that the voice is over.
    if (hundredths < 0) {
        mVoice = mHandle = -1;
        return;
    }
    s64 remaining = static_cast<s64>(hundredths) * 10;
    s64 duration = b;
    const PATHNODE* node = EngineNode(mNode);
    // Here each beat is a patch of its own, so the node lasts a whole bar of patches and the beats
    // still to come count as time left. With 500 ms patches, 4 beats, mEntry 1 and 200 ms left in
    // the voice, two beats follow: 1,200 ms remain of 2,000.
    if (node != nullptr && node->BeatStepping()) {
        duration = static_cast<s64>(b) * node->BeatsPerBar();
        const s32 after = node->BeatsPerBar() - 1 - mEntry % (node->BeatsPerBar() != 0 ? node->BeatsPerBar() : 1);
        remaining += static_cast<s64>(after > 0 ? after : 0) * b;
    }
    // The library's volume replaces the stored one, so SetVolume compares against what the voice
    // really has; a negative answer keeps the old value.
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

// The position holds the sub-bank number in its high 16 bits and the first patch in its low 16;
// the 1-based entry beat steps on from there. Position 0x00030010 with entry beat 2 plays patch 17
// of sub-bank 3. Returns the voice, or a negative value on failure.
int PathTrackSndBank::Play(int node, unsigned position, int entryBeat, int, unsigned length) {
    PATHSUBBANKSTATUS* record = GetSubBankPtr(static_cast<s32>(position >> 16));
    if (record == nullptr || record->bankhandle < 0) {
        return -1;
    }
    const s32 patch = static_cast<s32>(position & 0xFFFF) + entryBeat - 1;
    s32 voice = 0;
    {
        Critical section;
        // The track has one voice, so the old one stops even if the new patch then fails to start.
        if (mVoice >= 0) {
            SNDstop(mVoice);
        }
        voice = SNDBANK_play(record->bankhandle, patch, &mOpts);
        if (voice >= 0) {
            // SetFXSendLevel stores only the level in the options, so a new voice has to be told
            // the bus here.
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
        // Play passes these options to the library, so a change made between voices reaches the
        // next one. The range test above keeps the value within s8.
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
    // 0 must stay allowed, because Pause uses it; 16,384 is four times the normal pitch.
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
    // Half to double the normal length, with 4,096 unchanged.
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
    // Free records hold -1, so a negative number must not be searched for: it would match one of
    // them.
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

// The caller must already have put n into a record. From here the record owns the file data, even
// when the load fails, and RemoveSubBank frees it.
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
    // A failed start leaves -1, which makes Play refuse this sub-bank.
    record->bankhandle = result >= 0 && index >= 0 ? index : -1;
    return result;
}

int PathTrackSndBank::AddSubBankDone(int n) {
    if (GetSubBankPtr(n) == nullptr) {
        return 0;
    }
    Critical section;
    // The library is asked without a bank handle; n only decides whether it is asked at all.
    return SNDBANK_asyncloadmemdone();
}

// Replaces the loaded file by a copy of the bank's header, which releases the rest of the file's
// memory. Any result other than 7 leaves the file in place, and so does a failed allocation, which
// answers -8.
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
    // The copy comes first, so that the old data is given up only once its replacement is
    // complete.
    PATHI_free(record->filedata);
    record->filedata = copy;
    return 0;
}

int PathTrackSndBank::RemoveSubBank(int n) {
    PATHSUBBANKSTATUS* record = GetSubBankPtr(n);
    if (record == nullptr) {
        return -8;
    }
    // A bank attached from outside belongs to whoever attached it: only the record is cleared.
    if (record->external == 0) {
        Critical section;
        if (record->bankhandle >= 0) {
            if (mHandle == record->bankhandle) {
                // Stop enters the critical section again while it is held here, so the section has
                // to allow nesting on one thread.
                Stop();
            }
            SNDbankremove(record->bankhandle);
        }
        PATHI_free(record->filedata);
    }
    *record = PATHSUBBANKSTATUS{};
    return 0;
}

// Puts a bank loaded elsewhere under number n, ready at once. A number already in use answers
// -188, a full table -13.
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

// Frees the record and hands the bank handle back; unlike RemoveSubBank, it leaves the bank in the
// sound library.
int PathTrackSndBank::DetachSubBank(int n) {
    PATHSUBBANKSTATUS* record = GetSubBankPtr(n);
    if (record == nullptr) {
        return -8;
    }
    const s32 bank = record->bankhandle;
    *record = PATHSUBBANKSTATUS{};
    return bank;
}

PathTrackSndStream::PathTrackSndStream(s32 depth) {
    mDepth = depth < 1 ? 1 : (depth > kMaxDepth ? kMaxDepth : depth);
    mMaxRequests = mDepth;
}

PathTrackSndStream::~PathTrackSndStream() {
    if (mHandle >= 0) {
        // The stream works in mMemory, so it is destroyed before that memory is freed.
        SNDSTRM_destroy(mHandle);
    }
    PATHI_free(mMemory);
}

// Drops the queued requests but keeps the stream, so Play can queue on it again.
void PathTrackSndStream::Stop() {
    if (mHandle >= 0) {
        SNDSTRM_purge(mHandle);
    }
    mStatus.readyforrequest = 1;
    mUpdateStatus = 1;
}

// Asks the library about each queued request and adds up what is left. Without a stream the track
// reports not ready, unlike an idle bank track.
void PathTrackSndStream::CheckStatus() {
    mStatus = PATHSTATUS{};
    mStatus.playingnode = mStatus.currentnode = mStatus.currentrequest = -1;
    mUpdateStatus = 0;
    if (mHandle < 0) {
        return;
    }
    Critical section;
    mStatus.readyforrequest = 1;
    s32 channel[3] = {};
    mStatusCode = SNDSTRM_status(mHandle, channel);
    if (mStatusCode >= 0) {
        mActiveRequests = channel[0];
        if (mActiveRequests >= mDepth) {
            mStatus.readyforrequest = 0;
        }
    }
    s64 total = 0;
    s64 buffered = 0;
    const Entry* playing = nullptr;
    // Entry 0 is the newest, so the walk ends at the oldest live request, whose values stay as the
    // playing node and its time left. With a waiting 2,000 ms entry at 0 and an older one with 800
    // ms left at 1, the time left in the node is 800 and the total 2,800.
    for (Entry& e : std::span(mQueue, static_cast<std::size_t>(mDepth))) {
        if (e.request < 0) {
            continue;
        }
        s32 request[4] = {};
        SNDSTRM_requeststatus(e.request, request);
        if (request[0] == 0 || request[0] == 2) {
            e.remaining = request[1] > 0 ? request[2] : e.length;
            mStatus.timeleftinnode = e.remaining;
            // Until the rest of this request is buffered, no further one is wanted.
            if (request[3] < e.remaining) {
                mStatus.readyforrequest = 0;
            }
        } else if (request[0] == 1) {
            e.remaining = e.length;
            mStatus.readyforrequest = 0;
        } else {
            // In any other state the request is over, and its slot is emptied.
            e = Entry{};
            continue;
        }
        total += e.remaining;
        buffered += request[3];
        if (e.node >= 0) {
            playing = &e;
        }
    }
    if (playing != nullptr) {
        mStatus.playingnode = playing->node;
        mStatus.playingbeat = playing->entryBeat;
    }
    mStatus.currentnode = mQueue[0].node;
    mStatus.currentrequest = mQueue[0].request;
    mStatus.nodeduration = mQueue[0].length;
    mStatus.timebuffered = static_cast<s32>(buffered > INT_MAX ? INT_MAX : buffered);
    mStatus.timeremaining = static_cast<s32>(total > INT_MAX ? INT_MAX : total);
    if (const s32 volume = SNDSTRM_getprogvol(mHandle); volume >= 0) {
        mVolume = volume;
    }
}

// Scales only the caller's copy; mStatus stays unscaled, so repeated queries do not scale twice.
// At pitch 2,048 and normal stretch the factor is 2, and 1,000 ms become 2,000. At pitch 0, as in
// a pause, every time becomes the largest value.
int PathTrackSndStream::GetPathStatus(PATHSTATUS* status) {
    const int result = PathTrackSnd::GetPathStatus(status);
    const s32 pitch = mOpts.pitchmult;
    const s32 stretch = mOpts.timemult;
    if (pitch == 4096 && stretch == 4096) {
        return result;
    }
    // The times the engine reads are the listener's: a slower pitch or a longer stretch lasts longer.
    s32* times[] = {&status->nodeduration,  &status->barduration,   &status->beatduration, &status->timeleftinnode,
                    &status->timeleftinbar, &status->timeleftinbeat, &status->timebuffered, &status->timeremaining};
    const f64 factor = pitch != 0 ? (4096.0 / pitch) * (stretch / 4096.0) : 0.0;
    for (s32* t : times) {
        if (pitch == 0) {
            *t = 0x7FFFFFFF;
        } else if (factor != 0.0) {
            // Converting an out-of-range double to an integer is undefined, so the value is
            // clipped first.
            const f64 scaled = *t * factor;
            *t = scaled > 2147483647.0 ? 0x7FFFFFFF : (scaled < -2147483648.0 ? INT_MIN : static_cast<s32>(scaled));
        }
    }
    return result;
}

// A negative index asks for the whole queue, 0 for the newest request. The values are those of the
// last CheckStatus, without the pitch and stretch scaling of GetPathStatus.
int PathTrackSndStream::TimeRemaining(int index) {
    if (index < 0) {
        return mStatus.timeremaining;
    }
    if (index >= mDepth || mQueue[index].request < 0) {
        return -8;
    }
    return mQueue[index].remaining;
}

int PathTrackSndStream::Play(int node, unsigned position, int, int hold, unsigned length) {
    // Positions count 128-byte units: 256 is byte 32,768. The product needs 64 bits, and the
    // largest position that passes is 16,777,215.
    const s64 offset = static_cast<s64>(position) * 128;
    if (offset > 0x7FFFFFFF) {
        return -8;
    }
    const s32 request = mCache != nullptr && offset < mCacheSize
                            ? SNDSTRM_queuemem(mHandle, hold, mCache, static_cast<s32>(offset))
                            : SNDSTRM_queuefile(mHandle, hold, mFilePath, static_cast<s32>(offset));
    if (request < 0) {
        return request;
    }
    // Only a request the library accepted shifts the queue. The move runs from the far end so that
    // no entry is overwritten before it is copied; the oldest falls out.
    for (s32 i = mDepth - 1; i > 0; --i) {
        mQueue[i] = mQueue[i - 1];
    }
    const s32 ms = static_cast<s32>(length > 0x7FFFFFFFu ? 0x7FFFFFFFu : length);
    mQueue[0] = Entry{ms, request, ms, node, -1};
    mStatus.readyforrequest = 0;
    mUpdateStatus = 1;
    return request;
}

int PathTrackSndStream::SetVolume(int volume) {
    if (volume < 0 || volume > 127) {
        return -8;
    }
    if (volume != mVolume) {
        Critical section;
        if (mHandle >= 0) {
            // The stream takes its volume as a fraction: 127 becomes 1.0 and 64 about 0.504.
            SNDSTRM_setvol(mHandle, -1, static_cast<f32>(volume) / 127.0f);
        }
        mVolume = volume;
        mOpts.vol = static_cast<s8>(volume);
    }
    return 0;
}

int PathTrackSndStream::SetDryLevel(int level) {
    if (level < 0 || level > 127) {
        return -8;
    }
    if (level != mDryLevel) {
        Critical section;
        if (mHandle >= 0) {
            SNDSTRM_drylevel(mHandle, level);
        }
        mDryLevel = level;
        mOpts.drylevel = static_cast<s8>(level);
    }
    return 0;
}

int PathTrackSndStream::SetFXSendLevel(int bus, int level) {
    if (level < 0 || level > 127 || bus < 0 || bus > 7) {
        return -8;
    }
    if (level != mFXSendLevel || bus != mBus) {
        Critical section;
        if (mHandle >= 0) {
            SNDSTRM_fxlevel(mHandle, bus, level);
        }
        mFXSendLevel = level;
        mBus = bus;
        mOpts.fxlevel0 = static_cast<s8>(level);
    }
    return 0;
}

int PathTrackSndStream::SetPitchMult(int mult) {
    if (mult < 0 || mult > 16384) {
        return -8;
    }
    if (mult != mOpts.pitchmult) {
        Critical section;
        if (mHandle >= 0) {
            SNDSTRM_pitchmult(mHandle, static_cast<u16>(mult));
        }
        mOpts.pitchmult = static_cast<u16>(mult);
        mUpdateStatus = 1;
    }
    return 0;
}

int PathTrackSndStream::SetStretchMult(int mult) {
    if (mult < 2048 || mult > 8192) {
        return -8;
    }
    if (mult != mOpts.timemult) {
        Critical section;
        if (mHandle >= 0) {
            SNDSTRM_timemult(mHandle, static_cast<u16>(mult));
        }
        mOpts.timemult = static_cast<u16>(mult);
        mUpdateStatus = 1;
    }
    return 0;
}

void PathTrackSndStream::SetFilePath(char* path) {
    if (path != nullptr) {
        std::strncpy(mFilePath, path, sizeof(mFilePath) - 1);
        mFilePath[sizeof(mFilePath) - 1] = '\0';
    }
}

// The cache stays the caller's, as the destructor frees only mMemory, so it must remain valid
// while requests play from it. A null pointer or a size of 0 or less turns it off.
void PathTrackSndStream::StreamCache(char* memory, int size) {
    mCache = memory;
    mCacheSize = memory != nullptr && size > 0 ? size : 0;
}

// Applies to the newest request; -1 when there is none.
int PathTrackSndStream::ModifyHold(int hold) {
    return mQueue[0].request >= 0 ? SNDSTRM_modifyhold(mQueue[0].request, hold) : -1;
}

// The track takes over both stream and memory, and its destructor ends them. A track that already
// has a stream answers -188.
int PathTrackSndStream::AttachStreamInstance(int stream, char* memory) {
    if (mHandle >= 0) {
        return -188;
    }
    mHandle = stream;
    mMemory = memory;
    mUpdateStatus = 1;
    return 0;
}

// Both go back to the caller, and the destructor then has no stream left to destroy.
int PathTrackSndStream::DetachStreamInstance(char*& memory) {
    if (mHandle < 0) {
        return -43;
    }
    const s32 stream = mHandle;
    memory = mMemory;
    mHandle = -1;
    mMemory = nullptr;
    mUpdateStatus = 1;
    return stream;
}

PathToSnd::PathToSnd() { SNDSYS_add100hzclient(&PATHI_servicetimer); }

PathToSnd::~PathToSnd() { SNDSYS_remove100hzclient(&PATHI_servicetimer); }

// Creates a track and, for a length above 0, the stream it plays on. The length test is written as
// a negation so that NaN is refused too. On failure the output stays null.
int PathToSnd::CreateStreamTrack(IPathTrack** out, int depth, float seconds, int bytesPerMs) {
    *out = nullptr;
    depth = depth < 1 ? 1 : depth;
    // A queue deeper than the back end keeps, or a length that is no length, is refused.
    if (depth > PathTrackSndStream::kMaxDepth || !(seconds >= 0.0f) || seconds > 3600.0f || bytesPerMs < 0) {
        return -8;
    }
    auto* track = new (std::nothrow) PathTrackSndStream(depth);
    if (track == nullptr) {
        return -108;
    }
    // A length of 0 gives a track with no stream; AttachStreamInstance can supply one later.
    if (seconds == 0.0f) {
        *out = track;
        return 0;
    }
    // Two seconds at the default rate of 48 bytes a millisecond give 31 packets and 96,000 bytes,
    // which are raised to the platform's minimum if that is larger; the stream's own overhead is
    // added last.
    const s64 rate = bytesPerMs != 0 ? bytesPerMs : 48;
    const s32 packets = static_cast<s32>(seconds * 15.0f) + 1;
    s64 size = static_cast<s64>(static_cast<f64>(seconds) * 1000.0 * static_cast<f64>(rate));
    const s32 least = IPathToTarn::tarnimp != nullptr ? IPathToTarn::tarnimp->GetMinStreamBufferSize(depth) : 0;
    size = size < least ? least : size;
    size += SNDSTRM_overhead(depth, packets);
    char* memory = size <= 0x7FFFFFFF ? static_cast<char*>(PATHI_alloc(static_cast<u32>(size))) : nullptr;
    if (memory == nullptr) {
        delete track;
        return -108;
    }
    const s32 stream = SNDSTRM_create(static_cast<const SNDPLAYOPTS*>(track->GetPlayOpts()), depth, packets, memory,
                                      static_cast<s32>(size));
    if (stream < 0) {
        // The track owns the memory only after AttachStreamInstance, so deleting it would not free
        // this buffer.
        PATHI_free(memory);
        delete track;
        return stream;
    }
    track->AttachStreamInstance(stream, memory);
    *out = track;
    return 0;
}

int PathToSnd::CreateBankTrack(IPathTrack** out, int maxSubBanks) {
    *out = new (std::nothrow) PathTrackSndBank(maxSubBanks);
    return *out != nullptr ? 0 : -108;
}

void PathToSnd::GetDefaultPlayOpts(void* opts) { SNDplaysetdef(static_cast<SNDPLAYOPTS*>(opts)); }

}  // namespace Path

Path::IPathToSnd* PATH_vectortosnd() {
    // The old factory must go before the new one registers: its destructor removes the 100 Hz
    // client by function pointer, the same one that the new factory adds.
    delete Path::IPathToSnd::sndimp;
    Path::IPathToSnd::sndimp = new (std::nothrow) Path::PathToSnd();
    return Path::IPathToSnd::sndimp;
}
