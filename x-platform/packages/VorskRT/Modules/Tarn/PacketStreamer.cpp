// Packet streams: a placeholder's sequence of memory-bank samples played back to back, XA samples as
// packets on a packet player (the next one submitted when half of the current has played), others as
// voices timed by the runtime's clock.
#include <algorithm>

#include "Allocator/IAllocator.h"
#include "Engine/RuntimeClock.h"
#include "Modules/Tarn/StreamPlayers.h"
#include "PlaceHolders/PlaceHolder.h"
#include "VorskMain.h"
#include "snd/snd.h"
#include "snd/sndbank.h"
#include "snd/sndpktplay.h"
#include "snd/sndvoice.h"

namespace audio::VorskRT {

namespace {

// A critical-section scope: packet streams are shared with the packet player's callbacks.
struct Critical {
    // Entries nest: PacketStreamPlayer::Play holds a scope while PacketPlay, FillPacketBuffer and
    // Remove open their own, so the library's section must allow the same thread to enter again.
    Critical() { SNDSYS_entercritical(); }
    ~Critical() { SNDSYS_leavecritical(); }
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;
};

// Turns the bank's channel layout into a plain channel count. A layout not listed, such as
// eChannelInvalid, gives 0.
u8 ChannelCode(Bank::SFChannel channels) {
    switch (channels) {
        case Bank::eMono: return 1;
        case Bank::eStereo: return 2;
        case Bank::eMulti4: return 4;
        case Bank::eMulti5: return 5;
        case Bank::eMulti6: return 6;
        default: return 0;
    }
}

// The module fills play options from a request, as for any voice.
void FillOptions(SNDPLAYOPTS& options, TbSoundSampleInfo& info, s8 reverb) {
    // Has to come first, since it resets the whole structure and would wipe out the reverb level
    // and whatever the module sets.
    SNDplaysetdef(&options);
    options.fxlevel0 = reverb;
    if (TbTarn* module = gVorskMain.GetTarnModule()) module->SetChannelInfo(-1, &options, info);
}

}  // namespace

// [SECTION] Player

void PacketStreamPlayer::Init(Zeph::Allocator::IAllocator* alloc) {
    // The first allocator stays until Deinit clears it; a second call changes nothing.
    if (mpAlloc != nullptr) return;
    mpAlloc = alloc;
    for (PacketStream& stream : mPacketStream) {
        if (stream.mpAlloc == nullptr) stream.mpAlloc = alloc;
    }
}

// Removes running streams before taking their allocator away, because Remove needs it to free the
// packet player's memory. Clearing mpAlloc at the end lets Init bind a new one.
void PacketStreamPlayer::Deinit() {
    Critical critical;
    for (PacketStream& stream : mPacketStream) {
        if (stream.mHandle >= 0) {
            stream.mPaused = false;
            stream.Remove(true);
        }
        stream.Deinit();
    }
    mpAlloc = nullptr;
}

// Takes the first slot with a negative handle. Returns the new handle, or -1 when each slot is
// taken or the stream cannot start; on a failed start the stream's own Remove has already put the
// slot's handle back to -1.
s32 PacketStreamPlayer::Play(TbSoundSampleInfo& info) {
    Critical critical;
    for (PacketStream& stream : mPacketStream) {
        if (stream.mHandle >= 0) continue;
        u32 handle = mHandleIndex + 1;
        // Handles run from 1 to 0x3FFFFFFF and then start again at 1, so they stay positive and
        // cannot be confused with the -1 of a free slot.
        if (handle > 0x3FFFFFFF) handle = 1;
        mHandleIndex = handle;
        // Set before the stream starts: PacketStream::Play returns this value, and ProcessFrame
        // and OnFinish ignore a stream whose handle is negative.
        stream.mHandle = static_cast<s32>(handle);
        return stream.Play(info) < 0 ? -1 : static_cast<s32>(handle);
    }
    return -1;
}

// Takes no lock itself; the callers here hold one while they use the result, or the slot could
// change under them.
PacketStream* PacketStreamPlayer::FindStream(s32 handle) {
    // Free slots hold -1, so without this test a search for -1 would return a free slot.
    if (handle < 0) return nullptr;
    for (PacketStream& stream : mPacketStream) {
        if (stream.mHandle == handle) return &stream;
    }
    return nullptr;
}

bool PacketStreamPlayer::Stop(u32 handle) {
    Critical critical;
    PacketStream* stream = FindStream(static_cast<s32>(handle));
    if (stream == nullptr) return false;
    // Remove does not reset the pause flag. Left set, it would pass to the slot's next stream and
    // keep Process from releasing it.
    stream->mPaused = false;
    stream->Remove(true);
    return true;
}

s32 PacketStreamPlayer::GetControlHandle(s32 handle) {
    Critical critical;
    PacketStream* stream = FindStream(handle);
    return stream != nullptr ? stream->mSNDControlHandle : 0;
}

// Changes only the factor by which ProcessVoice advances its position, 1.0 being normal speed. The
// next sample's start may replace it with the pitch the placeholder then asks for.
void PacketStreamPlayer::UpdatePitch(s32 handle, f32 factor) {
    Critical critical;
    if (PacketStream* stream = FindStream(handle)) stream->mCurrPitchFactor = factor;
}

// Counts taken slots, including streams that have finished but still wait for Process to release
// them.
s32 PacketStreamPlayer::InUse() const {
    return static_cast<s32>(std::count_if(std::begin(mPacketStream), std::end(mPacketStream),
                                          [](const PacketStream& s) { return s.mHandle >= 0; }));
}

// Advances the streams that are timed by the clock and releases those that have ended. Packet
// streams are advanced by FramesFunc instead, so for them only the release happens here.
void PacketStreamPlayer::Process() {
    Critical critical;
    for (PacketStream& stream : mPacketStream) {
        if (stream.mHandle < 0) continue;
        // A voice stream has no packet player and its mChannelHandle stays -1, so each kind is
        // judged by its own handle.
        const bool hasPlayer = stream.mNonPacketStreamed ? stream.mSNDControlHandle >= 0 : stream.mChannelHandle >= 0;
        if (!hasPlayer) continue;
        const u32 now = RuntimeNow();
        if (stream.mNonPacketStreamed) stream.ProcessVoice(now);
        // A stream that ends without a callback leaves mStopTime at 0 and can go at once. A
        // sequence that ran out at clock 5000 has 6000 here and goes on the first pass after that.
        if (stream.mRemoveMe && !stream.mPaused && stream.mStopTime < now) {
            stream.mStopTime = 0;
            // Kept aside because Remove clears it. The placeholder is told after the removal, so
            // it finds the slot already free if it starts another sound.
            PlaceHolder* placeholder = stream.mpPlaceholder;
            stream.Remove(true);
            if (placeholder != nullptr) placeholder->OnSoundFinishedPlaying();
        }
    }
}

// [SECTION] One stream

s32 PacketStream::Play(TbSoundSampleInfo& info) {
    // Starts the sample on whichever player suits its format. Returns the handle the player
    // assigned, or -1 after Remove has cleared the slot.
    mpPlaceholder = info.mpPh;
    if (mpAlloc == nullptr || mChannelHandle >= 0) {
        Remove(false);
        return -1;
    }
    mpBank = info.mpBank;
    mPatchNumber = info.mNumber;
    mReverbLevel = info.mReverbLevel;
    mFormat = Bank::CSampleFormat{22050, Bank::eFormatInvalid, Bank::eChannelInvalid, Bank::eDefault};
    if (mpBank == nullptr || !mpBank->GetFormat(mPatchNumber, mFormat)) {
        Remove(false);
        return -1;
    }
    // Only XA data in main memory goes through the packet player; any other format or location is
    // played as a voice.
    if (mFormat.mFormat == Bank::eXa && mFormat.mPlayloc == Bank::eMain) return PacketPlay(info);
    // Set before the attempt, because Remove reads it to decide whether a voice or a packet player
    // has to be released.
    mNonPacketStreamed = true;
    return NonPacketPlay(info);
}

s32 PacketStream::PacketPlay(TbSoundSampleInfo& info) {
    // The memory is sized for kPacketChannels, not for this sample's channel count.
    const s32 size = SNDPKTPLAY_overhead(kPacketChannels);
    const Zeph::TagValuePair tag(Zeph::kTagAllocationName, "audio::VorskRT::PacketStream::PktOverhead");
    mpPacket = mpAlloc->Alloc(static_cast<u32>(size), tag);
    if (mpPacket == nullptr) {
        Remove(false);
        return -1;
    }
    // The stream's own address goes along as user data and comes back in FinishFunc and
    // FramesFunc, so the object must stay where it is while the player exists.
    mChannelHandle = SNDPKTPLAY_create(FinishFunc, FramesFunc, this, mpPacket, size);
    if (mChannelHandle >= 0) {
        mStreamingPosition = mNextSubmitPosition = 0;
        SNDSAMPLEATTR attributes;
        SND_attrsetdef(&attributes);
        attributes.rendermode = 4;
        // Bank data is played in place, so no history word can go in front of each sample: the XA
        // decoder carries its history from packet to packet instead.
        attributes.platformver = 3;
        SNDPLAYOPTS options;
        FillOptions(options, info, info.mReverbLevel);
        // A sequence takes precedence over a loop count. With neither bit set the callback stays
        // null and mLooping false, and GetNextPatch ends the stream after one sample.
        if (info.mMask & kInfoSequenced) {
            mpCallback = info.mCallback;
        } else if (info.mMask & kInfoLoopCount) {
            mLooping = true;
        }
        // Start and first submission share one scope. A frames callback between them would find
        // mNextSubmitPosition still 0 and ask for the next sample too early.
        Critical critical;
        const SNDSAMPLEFORMAT format{static_cast<u16>(mFormat.mRate), ChannelCode(mFormat.mChannels),
                                     static_cast<u8>(mFormat.GetSNDSampleRep())};
        mSNDControlHandle = SNDPKTPLAY_start(mChannelHandle, &format, &attributes, &options);
        if (mSNDControlHandle >= 0 && FillPacketBuffer()) return mHandle;
    }
    Remove(false);
    return -1;
}

// Submits the current patch as one packet and sets the frame count at which the next is due: a
// sample of 10000 frames asks for its successor at 5000.
bool PacketStream::FillPacketBuffer() {
    mCurrentPatchSize = 0;
    if (mpBank == nullptr) return false;
    SNDSAMPLEFORMAT format{};
    SNDSAMPLEATTR attributes{};
    SNDSAMPLEDESC description{};
    Critical critical;
    // Patch numbers count from 1 while the library's index counts from 0.
    if (SNDBANK_patchinfo(mpBank->mBank, mPatchNumber - 1, &format, &attributes, &description) < 0) return false;
    SNDPACKET packet{};
    packet.ssf = {static_cast<u16>(mFormat.mRate), ChannelCode(mFormat.mChannels), static_cast<u8>(mFormat.GetSNDSampleRep())};
    packet.framesword = SNDPACKET_frames(description.totalframes, true);
    // Copies the channels' addresses, not their data, so the bank must stay in memory while the
    // packet plays.
    for (u32 c = 0; c < 6; ++c) packet.psamples[c] = description.psamples[c];
    mCurrentPatchSize = static_cast<s32>(description.totalframes);
    mNextSubmitPosition = mCurrentPatchSize / 2;
    return SNDPKTPLAY_submit(mChannelHandle, &packet) >= 0;
}

s32 PacketStream::NonPacketPlay(TbSoundSampleInfo& info) {
    mStreamingPosition = mNextSubmitPosition = 0;
    SNDPLAYOPTS options;
    FillOptions(options, info, info.mReverbLevel);
    // The library's pitch is fixed point with 4096 as normal speed, so 6144 becomes 1.5. These
    // options serve only for this factor; FillNonPacketBuffer builds its own for the voice, and
    // the factor stands if the placeholder supplies no sample info.
    mCurrPitchFactor = static_cast<f32>(options.pitchmult) / 4096.0f;
    if (info.mMask & kInfoSequenced) {
        mpCallback = info.mCallback;
    } else if (info.mMask & kInfoLoopCount) {
        mLooping = true;
    }
    if (FillNonPacketBuffer()) return mHandle;
    Remove(false);
    return -1;
}

bool PacketStream::FillNonPacketBuffer() {
    if (mpBank == nullptr) return false;
    const u32 now = RuntimeNow();
    mCurrentPatchSize = mpBank->GetPatchLengthms(mPatchNumber);
    mStreamingPosition = 0;
    // Position is kept in hundredths of a millisecond so that scaling by pitch keeps its
    // fractions: a sample of 250 ms ends at 25000.
    mNextSubmitPosition = mCurrentPatchSize * 100;
    // The next ProcessVoice measures its elapsed time from here.
    mCurrTime = now;
    SNDPLAYOPTS options;
    SNDplaysetdef(&options);
    options.fxlevel0 = mReverbLevel;
    if (mpPlaceholder != nullptr) {
        TbSoundSampleInfo info;
        // Asked anew for each sample, so the new voice starts with the placeholder's present
        // settings and not those of the original request.
        if (mpPlaceholder->FillSampleInfo(now, info)) {
            if (TbTarn* module = gVorskMain.GetTarnModule()) module->SetChannelInfo(-1, &options, info);
            mCurrPitchFactor = static_cast<f32>(options.pitchmult) / 4096.0f;
        }
    }
    Critical critical;
    const s32 voice = SNDBANK_play(mpBank->mBank, mPatchNumber - 1, &options);
    if (voice < 0) {
        mSNDControlHandle = -1;
        return false;
    }
    mSNDControlHandle = voice;
    // Runs inside the critical section, so the callback should return quickly.
    if (mpCallback != nullptr) mpCallback->StartedCallback(voice);
    return true;
}

bool PacketStream::GetNextPatch() {
    // Once the end has been noted, later calls stop here; otherwise each pass would ask the
    // callback again and push mStopTime further away.
    if (mComplete) return false;
    if (mpCallback == nullptr) {
        if (mLooping) return true;
        mComplete = true;
        return false;
    }
    // These defaults mean nothing to play, so a callback that sets neither ends the sequence.
    Bank::CBank* bank = nullptr;
    s32 patch = -1;
    mpCallback->SoundCallback(bank, patch);
    if (bank != nullptr && patch != -1 && !mpCallback->Complete()) {
        mpBank = bank;
        mPatchNumber = patch;
        return true;
    }
    // The sequence has run out: the slot goes a second later.
    mStopTime = RuntimeNow() + 1000;
    return false;
}

void PacketStream::ProcessFrame(s32 frames) {
    if (mHandle < 0) return;
    mStreamingPosition += frames;
    if (mStreamingPosition < mNextSubmitPosition) return;
    if (GetNextPatch()) {
        if (mNonPacketStreamed) {
            FillNonPacketBuffer();
            if (mpPlaceholder != nullptr) mpPlaceholder->OnSoundFinishedPlaying();
        } else {
            // Must precede FillPacketBuffer, which overwrites the size. With a current sample of
            // 10000 frames and a position of 5120 this gives -4880: the count reaches 0 as the
            // current sample ends, and a following sample of 8000 frames asks for its successor at
            // 4000.
            mStreamingPosition -= mCurrentPatchSize;
            FillPacketBuffer();
        }
        return;
    }
    mComplete = true;
    if (mNonPacketStreamed) OnFinish();
}

// Only marks a completed stream; Process destroys the player later, outside the player's own
// callback. While the sequence goes on, the placeholder merely hears that one sample has ended.
void PacketStream::OnFinish() {
    if (mHandle < 0) return;
    if (mComplete) {
        mRemoveMe = true;
    } else if (mpPlaceholder != nullptr) {
        mpPlaceholder->OnSoundFinishedPlaying();
    }
}

void PacketStream::ProcessVoice(u32 now) {
    mPrevTime = mCurrTime;
    mCurrTime = now;
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32.
    const u32 elapsed = mCurrTime - mPrevTime;
    // At normal pitch 16 ms add 1600, at a factor of 2.0 they add 3200, so a 250 ms sample is over
    // after 125 ms.
    mStreamingPosition += static_cast<s32>(mCurrPitchFactor * static_cast<f32>(elapsed * 100u));
    if (mStreamingPosition < mNextSubmitPosition) return;
    if (!GetNextPatch()) {
        mComplete = true;
        mRemoveMe = true;
        return;
    }
    FillNonPacketBuffer();
    if (mpPlaceholder != nullptr) mpPlaceholder->OnSoundFinishedPlaying();
}

void PacketStream::FinishFunc(s32, void* user, s32, void*) {
    if (user != nullptr) static_cast<PacketStream*>(user)->OnFinish();
}

void PacketStream::FramesFunc(s32, s32 frames, void* user, void*) {
    if (user != nullptr) static_cast<PacketStream*>(user)->ProcessFrame(frames);
}

// Returns the slot to its free state but keeps the allocator, so it can be used again at once. The
// failed starts pass false for stop; Stop, Deinit and Process pass true.
void PacketStream::Remove(bool stop) {
    Critical critical;
    // The player's last events arrive while it stops: they no longer reach the placeholder.
    mComplete = true;
    mpCallback = nullptr;
    mpPlaceholder = nullptr;
    if (mNonPacketStreamed) {
        if (mSNDControlHandle >= 0) {
            if (stop) SNDstop(mSNDControlHandle);
            SNDrelease(mSNDControlHandle);
        }
    } else if (mChannelHandle >= 0) {
        if (stop) SNDPKTPLAY_stop(mChannelHandle);
        SNDPKTPLAY_destroy(mChannelHandle);
    }
    mpBank = nullptr;
    mPatchNumber = 0;
    mChannelHandle = mSNDControlHandle = -1;
    // Freed only after the player has been destroyed, since the player was created in this memory.
    if (mpPacket != nullptr && mpAlloc != nullptr) mpAlloc->Free(mpPacket, 0);
    mpPacket = nullptr;
    mComplete = mRemoveMe = mNonPacketStreamed = mLooping = false;
    mStreamingPosition = mNextSubmitPosition = mCurrentPatchSize = 0;
    mStopTime = 0;
    mCurrPitchFactor = 1.0f;
    mHandle = -1;
}

// Without an allocator Play refuses the slot until the player's Init supplies one again.
void PacketStream::Deinit() {
    if (mpPacket != nullptr && mpAlloc != nullptr) mpAlloc->Free(mpPacket, 0);
    mpPacket = nullptr;
    mpAlloc = nullptr;
}

}  // namespace audio::VorskRT
