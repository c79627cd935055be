#pragma once
// The mixer: every sound's volume is the product of a chain of faders (mix buses), and named snapshots
// move groups of faders at once. Its layout comes from one block of mixer data ("MIXR", big-endian): a
// fader tree, the faders' defaults, a decision tree that picks a fader from criteria, snapshots and
// names. The block is checked whole against its size before anything of it is used, and then read in
// place (offsets stay offsets; nothing is written into it). Main thread only.
#include "platform/types.h"
#include "services/AudioObjects.h"

namespace audio {

class AudioServicesHandler;

// What the mixer asks of whoever makes the faders. Times in ms; values 0..1.
class IMixerHandler {
public:
    virtual ~IMixerHandler() = default;
    virtual void RemoveAll() = 0;
    virtual void AddFader(s32 hash, s32 parentHash, f32 value, bool muted) = 0;
    virtual void SetFader(s32 hash, f32 value, s32 time) = 0;
    virtual void HoldFader(s32 hash, f32 value, s32 time) = 0;
    virtual void ReleaseFader(s32 hash, s32 time) = 0;
    virtual void Mutefader(s32 hash, bool mute) = 0;
};

// One fader at run time: its position fades linearly to mEnd; a held fader remembers where a release
// returns to. Its value is 0 when it, its solo state or the whole mixer is muted, else its position
// times its parent's value.
class MixerImpl final : public IMixerBus {
public:
    static constexpr u32 kTypeId = 0x4D495831;  // "MIX1"
    static constexpr f32 kNotHeld = -1.0f;

    explicit MixerImpl(s32 tag) : mTagId(tag) {}
    f32 GetValue() const override;
    // Moves at once, without a fade.
    void SetPosition(f32 position) override;
    s32 GetTagId() const override { return mTagId; }
    u32 GetTypeId() const override { return kTypeId; }
    void Update(u32 now) override;
    f32 GetPosition() const { return mPosition; }
    IMixerBus* GetParentBus() const { return mpParent; }
    void SetParentBus(IMixerBus* parent) { mpParent = parent; }
    // Clearing it also clears it on every MixerImpl ancestor, so a soloed fader's parents are heard.
    void SetSoloMuteState(bool state);
    void StartFade(f32 to, u32 now, s32 time);

    IMixerBus* mpParent = nullptr;
    f32 mPosition = 1.0f;
    s32 mTagId = 0;
    f32 mStart = 0.0f;
    f32 mEnd = 0.0f;
    f32 mHoldPoint = kNotHeld;
    u32 mStartTime = 0;
    u32 mEndTime = 0;
    bool mMute = false;
    bool mSoloMute = false;
};

// Creates and drives the faders the mixer announces, keeps the current snapshot and runs a snapshot that
// is held for a while and then released by itself.
class MixerHandler final : public IMixerHandler {
public:
    static constexpr u32 kMaxFaders = 50;

    MixerHandler() = default;
    MixerHandler(const MixerHandler&) = delete;
    MixerHandler& operator=(const MixerHandler&) = delete;
    ~MixerHandler() override;

    // False without services; registers itself with the services' mixer control.
    bool Init(AudioServicesHandler* services);
    void Deinit();
    void TrimMemory() {}
    // The services' mixer takes the data; false when it refuses it (what was loaded stays).
    bool Load(const void* data, u32 size);
    void Unload();
    // True when the services' mixer reads this data.
    bool UsesData(const void* data) const;
    void OnUpdate(u32 now);

    void RemoveAll() override;
    void AddFader(s32 hash, s32 parentHash, f32 value, bool muted) override;
    void SetFader(s32 hash, f32 value, s32 time) override;
    void HoldFader(s32 hash, f32 value, s32 time) override;
    void ReleaseFader(s32 hash, s32 time) override;
    void Mutefader(s32 hash, bool mute) override;

    // The hash of "off" ends solo mode; a fader's hash solos it (or, in solo mode, toggles it).
    void SoloFader(s32 hash);
    MixerImpl* GetFader(s32 hash) const;
    bool GetFaderSoloState(const MixerImpl* fader) const { return fader != nullptr && !fader->mSoloMute; }
    void SetMixerSoloState(bool on);
    void SetAllBusesSoloMuteState(bool state);

    void SetSnapshot(u32 hash, s32 time);
    void HoldSnapshot(u32 hash, s32 time);
    void ReleaseSnapshot(u32 hash, s32 time);
    // Holds the snapshot (fading in over fadeIn), then releases it fadeIn + hold ms later over fadeOut;
    // while one is pending another only becomes current.
    void HoldReleaseSnapshot(s32 hash, s32 fadeIn, s32 hold, s32 fadeOut);
    u32 GetCurrentSnapshotHash() const { return mpAudioServicesHandler != nullptr ? mCurrentSnapshot : 0; }
    u32 FaderCount() const { return mPool.InUse(); }

    // Every fader reads 0 (the "noaudio" option).
    static bool mMuteMixer;

private:
    IMixerControl* Control() const;

    struct HeldSnapshot {
        u32 mName = 0;
        u32 mHoldTime = 0;
        s32 mReleaseTime = 0;
    };

    AudioServicesHandler* mpAudioServicesHandler = nullptr;
    u32 mCurrentTime = 0;
    bool mSolo = false;
    u32 mCurrentSnapshot = 0;
    u32 mPreviousSnapshot = 0;
    HeldSnapshot mHeldSnapshot;
    FixedPool<MixerImpl, kMaxFaders> mPool;
};

}  // namespace audio

namespace Morwel::audio {

// The loaded mixer data: announces the fader tree to its handler, finds faders by criteria and applies
// snapshots through the handler.
class Mixer final : public ::audio::IMixerControl {
public:
    static constexpr u32 kMagic = 0x4D495852;  // "MIXR"

    // False, keeping what was loaded, when the data is not whole mixer data within `size` bytes or no
    // handler is set; else the old data is unloaded and the new faders announced, parents first.
    bool Load(const void* data, s32 size);
    void Unload();
    bool IsLoaded() const { return mpData != nullptr; }
    bool UsesData(const void* data) const { return data != nullptr && mpData == data; }
    // The name of the hash in the string table, "" when there is none.
    const char* Hash2String(s32 hash) const;

    s32 FindFader(const ::audio::MixerCriterion* criteria, u32 count) override;
    void ApplyPreset(u32 hash, s32 time) override;
    void HoldPreset(u32 hash, s32 time) override;
    void ReleasePreset(u32 hash, s32 time) override;
    void ApplyAutomation(s32, s32) override {}
    void SetHandler(::audio::IMixerHandler* handler) override { mpHandler = handler; }

    // A list of records in the data: the offset of its first record in the block, and their number.
    struct List {
        u32 first = 0;
        u32 count = 0;
    };

private:
    List ListIn(u32 chunk, u32 at) const;  // the checked list whose header is at `at`
    u32 Word(u32 at) const;
    f32 Float(u32 at) const;
    s32 FindFaderRecord(s32 hash) const;  // offset of the first fader with that hash, -1 for none
    s32 FindPresetRecord(u32 hash) const;
    void Announce(u32 node, s32 parentHash);

    ::audio::IMixerHandler* mpHandler = nullptr;
    const u8* mpData = nullptr;
    u32 mSize = 0;
    // Offsets in the block: of records, and of the chunks their lists count from.
    u32 mInfo = 0;
    u32 mFaderTree = 0;
    u32 mTreeChunk = 0, mDecisionChunk = 0, mPresetChunk = 0, mStringChunk = 0;
    List mFaders, mDecisionTree, mPresets, mStrings;
};

}  // namespace Morwel::audio
