#pragma once
// Plugin kind 63: a speaking character's mouth from timed visemes (a line's "LIP1" data or the looping
// babble) and its eyelids from automatic blinks. In blend-shape mode (no facial entity named) the mouth
// becomes one jaw-opening value and the blinks two eye-closing values. Lip-sync data arrives as chunk
// bytes, big-endian, and is read into host records; it is checked against the chunk's length first.
#include "Maths/cTime.h"
#include "presentation/AnimManager/waveform/WaveForm.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrids/FacialPoses.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/animate/PluginAnimate.h"

class Skeleton;
class cHybridFacialAnimation;


struct LipSyncBufferEntry {
    u8 m_Intensity = 0;  // percent 0 to 100
    u8 m_Viseme = 0;     // phoneme code 0 to 40
    u16 m_EndTime = 0;   // centiseconds from the line's start; shown until and including it
};

// Lip-sync data as host records: a version-3 header and up to kMaxEntries entries.
struct LipSyncEntries {
    static constexpr u32 kMaxEntries = 300;
    u16 m_Version = 3;
    u16 m_NumEntries = 0;
    u32 m_Legacy = 0;
    LipSyncBufferEntry m_Entry[kMaxEntries] = {};
};

// A "LIP1" chunk as handed over by speech: its bytes and their count.
struct LipSyncBuffer {
    static constexpr u32 kHeaderBytes = 8;
    const u8* mpBytes = nullptr;
    u32 mLength = 0;
};

struct VisemeMapping {
    f32 m_JawDrop;  // jaw opening at full intensity
};

struct PluginSeedLipSync : HybridPluginSeed {
    Ptr32<const char> mFacialAnimation;  // "FacialHybridName": empty or null selects blend-shape mode
};
static_assert(sizeof(PluginSeedLipSync) == 20);

// The class-wide store of the line being spoken: one slot.
class StaticLipSyncBuffer {
public:
    struct SpeakerBuffer {
        cTime m_StartTime = cTime(0);
        HybridRef m_CurrentSpeakerRef;  // unbound: free
        LipSyncEntries m_Buffer;
    };
    static constexpr s32 kNumSpeakers = 1;

    // False for a null speaker, a chunk shorter than its header or its entries, or a version other
    // than 1 or 3; the slot is then unchanged.
    bool GrabBuffer(Hybrid* speaker, const LipSyncBuffer& buffer);
    bool GrabBuffer(Hybrid* speaker, const LipSyncEntries& buffer);
    s32 FindBuffer(Hybrid* speaker) const;
    bool CopyLipSyncBuffer(s32 index, const LipSyncBuffer& source);
    void Reset();

    SpeakerBuffer m_SpeakerBuffers[kNumSpeakers];
    static const LipSyncEntries ms_RandomBabbleBuffer;

private:
    void TakeSlot(s32 index, Hybrid* speaker);
};

// The class-wide facial bone buffers: two faces at a time are blended from buffers, by priority.
class StaticFacialBoneBuffer {
public:
    enum FacialPriorityLevel : u32 { FPL_EMPTY = 0, FPL_BACKGROUND = 1, FPL_CONVERSATION = 2, FPL_SPEAKER = 3 };
    struct StaticFacialBoneBufferData {
        FacialPriorityLevel m_SpeakerPriority = FPL_EMPTY;
        HybridRef m_CurrentSpeakerRef;  // unbound: free
        FacialAnimationBoneBuffer m_BoneBuffer;
    };
    static constexpr s32 kNumBuffers = 2;

    // The speaker's slot at `priority` or above (raised when lower); else a free slot, else the first of
    // the lowest-priority slots below `priority`, reset to the neutral pose. False when none is had.
    bool GrabBuffer(Hybrid* speaker, cHybridFacialAnimation* facial, FacialPriorityLevel priority);
    // The first slot bound to the speaker, or null.
    StaticFacialBoneBufferData* SlotOf(const Hybrid* speaker);
    void Reset();

    StaticFacialBoneBufferData m_BoneBuffers[kNumBuffers];
};

class PluginLipSync : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_LIP_SYNC;
    static constexpr s32 ms_LipSyncStartOffset = 3;           // in 40 ms units
    static constexpr s32 ms_BlendshapeLipSyncStartOffset = 6;  // in 40 ms units
    static constexpr u32 kNumPhonemes = 41;
    static const VisemeMapping* const ms_DefaultVisemeMapping[kNumPhonemes];
    static StaticLipSyncBuffer ms_GlobalLipSyncBuffer;
    static StaticFacialBoneBuffer ms_GlobalFacialBuffer;
    static const FacialVisemePose ms_DefaultVisemePose[kNumPhonemes];  // the face rig's pose of each code

    void Init(HybridPluginSeed* seed) override;
    void SimUpdate(const cTime& time) override;
    // Gives the owner's facial slot back.
    void DeInit() override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // A null buffer plays the babble, as does a refused one; `background` loops the babble.
    void StartLipSync(const LipSyncBuffer* buffer, bool background);
    void StopLipSync();
    static void StopAllActiveLipSync();
    // The standing emotion, blended in over `blendSeconds`; intensity 0 to 1.
    void SetCurrentFacialEmotion(FacialEmotionPose pose, f32 intensity, f32 blendSeconds);
    // A passing emotion over the standing one, shaped by a bell curve (seconds).
    void StartEmotionBeat(FacialEmotionPose pose, f32 intensity, f32 rise, f32 hold, f32 fall);
    // The face rig's idle animation, when a face rig is bound.
    void SetFacialIdleAnimation(const char* name);
    FacialEmotionPose GetActiveFacialEmotion() const;
    f32 GetActiveFacialEmotionIntensity() const;  // 0 to 1
    f32 GetActiveFacialEmotionBlend() const;      // 0 to 1
    bool BlinkNow(const cTime& now, bool force);
    void UpdateBlink(const cTime& now);
    // Radians, positive looking up; the lids follow it, at once or from the next full closure.
    void SetEyePitch(f32 pitch, bool afterNextBlink);
    void UpdateViseme(u32 viseme, f32 intensity);

    // The entry shown at `seconds` into a line, or null.
    static const LipSyncBufferEntry* EntryAt(const LipSyncEntries& buffer, f32 seconds);
    // Milliseconds the speech stream has played, -1 with no speech playing: the speech player's main
    // emitter unless a test installs a source of its own.
    using SpeechTimeSource = s32 (*)();
    static inline SpeechTimeSource ms_SpeechTime = nullptr;

    // Callbacks for an animation plugin's character variables. The head blend-shape callback: false
    // when the entity has no lip-sync plugin, else the jaw and eye values, and the lids count as shown.
    static bool AdjustHeadBlendshapes(Hybrid* entity, PluginAnimate::HeadBlendshapeValues& head,
                                      PluginAnimate::SimpleEyeBlendshapeValues& eyes);
    // The skeleton callback, its user data the face rig entity: the entity's lip-sync plugin puts the
    // face and the lids on the skeleton; nothing for an entity without one.
    static void SkeletonCallback(void* userData, Hybrid* entity, Skeleton& skeleton, f32 dt);
    // The face from the owner's bone buffer, or a single pose, then the eyelids turned about their X
    // axes by the lid positions.
    void InternalSkeletonCallback(cHybridFacialAnimation* facial, Skeleton& skeleton, f32 dt);
    // Degrees about X: upper lid from 20 (looking up) to -50 (shut), lower from -30 to 10 (shut).
    static f32 UpperLidDegrees(f32 closure) { return closure > 0.0f ? -50.0f * closure : -20.0f * closure; }
    static f32 LowerLidDegrees(f32 closure) { return closure > 0.0f ? 10.0f * closure : 30.0f * closure; }

    static void SeedDefaults(HybridPluginSeed*) {}

    f32 m_LastJaw = 0.0f;
    f32 m_CurrentJaw = 0.0f;   // the jaw opening handed to the head blend shapes
    f32 m_EyeClosing[2] = {};  // left, right
    f32 m_OldMappingWeight = 0.0f;
    const VisemeMapping* m_pCurrentMapping = nullptr;
    bool m_UseBlendshapes = false;
    bool m_SetupComplete = false;
    bool m_EyesMoved = false;
    bool m_BackgroundLipSync = false;
    f32 m_CurrentUpperEyelid = 0.0f;
    f32 m_CurrentLowerEyelid = 0.0f;
    s32 m_EyelidIndex[6] = {-1, -1, -1, -1, -1, -1};
    cTime m_LipSyncStartTime = cTime(0);
    PluginAnimate* m_pAnimate = nullptr;
    FacialEmotionPose m_CurrentEmotion = EP_NEUTRAL;
    WaveFormImpulse m_CurrentEmotionBlend;
    f32 m_CurrentEmotionIntensity = 0.0f;
    FacialEmotionPose m_CurrentEmotionBeat = EP_NEUTRAL;
    WaveFormImpulse m_CurrentEmotionBeatBlend;
    f32 m_CurrentEmotionBeatIntensity = 0.0f;
    static constexpr f32 ms_DefaultEmotionBlend = 0.3f;  // seconds
    cTime m_TimeOfLastBlink = cTime(0);
    s32 m_MsToNextBlink = 0;
    s32 m_MsBlinkDuration = 0;
    s32 m_BlinkValue = 0;  // percent closed
    f32 m_OpenPositionU = 0.0f;
    f32 m_OpenPositionL = 0.0f;
    f32 m_OpenPositionAfterNextBlinkU = 0.0f;
    f32 m_OpenPositionAfterNextBlinkL = 0.0f;
    HybridRef m_FacialAnimationHybrid;
    // For the run report: blinks started and steps worked since Init.
    u32 m_BlinksStarted = 0;
    u32 m_WorkingSteps = 0;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    bool Setup();
    // The bound face rig, or null.
    cHybridFacialAnimation* Facial() const;
    const LipSyncEntries* CurrentBuffer() const;
    f32 LipSyncSeconds(const cTime& now) const;
    cTime StartOffset() const;
    // Now less the start offset, never 0 (which means none).
    cTime StartTimeAt(const cTime& now) const;
    void ShowEntryAt(const LipSyncEntries& buffer, f32 seconds);
};

extern constinit HybridPluginInfo gPluginLipSyncInfo;
