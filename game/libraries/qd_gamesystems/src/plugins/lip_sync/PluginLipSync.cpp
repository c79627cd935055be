/*
 * Moves a character's mouth, eyelids and facial emotion. StartLipSync claims the shared lip-sync
 * slot for a spoken line, or uses the constant babble in the background; SimUpdate then finds the
 * entry for the current time and passes it to UpdateViseme. That drives either a shared bone
 * buffer, when a face rig is bound, or a single jaw value for blend shapes. The results leave
 * through the two callbacks at the end, which also apply the eyelids worked out by UpdateBlink.
 * Both static buffers are shared by all speakers, so a plugin checks that a slot still names its
 * own entity before using it.
 */
#include "plugins/lip_sync/PluginLipSync.h"

#include <algorithm>
#include <cstddef>

#include "Common/PlatformTrace.h"
#include "audio/AudioManager.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridFacialAnimation.h"
#include "plugins/animate/PluginAnimate.h"
#include "presentation/AnimManager/Skeleton.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using Seed = PluginSeedLipSync;

constexpr HybridAttributeEntry kPluginLipSyncMetaTags[] = {
    {4, 1, offsetof(Seed, mFacialAnimation), 0, "FacialHybridName"},
    {},
};
constexpr HybridAttributeTable kPluginLipSyncAttributeTable(kPluginLipSyncMetaTags);

// The order is fixed: Setup stores the bone indices in it, and InternalSkeletonCallback takes 0, 1
// and 4 as upper lids and 2, 3 and 5 as lower ones.
constexpr const char* kEyelidNames[6] = {"lt_eyelid_upper", "rt_eyelid_upper", "lt_eyelid_lower",
                                         "rt_eyelid_lower", "eyelid_upper",    "eyelid_lower"};

// UpdateViseme compares these objects by address, not by value. Going from g_VM_null to g_VM_mbpx
// therefore restarts the jaw blend although both hold 0.
constexpr VisemeMapping g_VM_null{0.0f};
constexpr VisemeMapping g_VM_mbpx{0.0f};
constexpr VisemeMapping g_VM_AAAOOW{0.5f};
constexpr VisemeMapping g_VM_IHAEAHEYAYh{0.5f};
constexpr VisemeMapping g_VM_AW{0.65f};
constexpr VisemeMapping g_VM_nNGCHjDHdgtkzZHTHsSH{0.0f};
constexpr VisemeMapping g_VM_IYEHy{0.2f};
constexpr VisemeMapping g_VM_UWUHOY{0.05f};
constexpr VisemeMapping g_VM_fv{0.13f};
constexpr VisemeMapping g_VM_l{0.3f};
constexpr VisemeMapping g_VM_w{0.1f};
constexpr VisemeMapping g_VM_rER{0.2f};

// Six seconds of babble stepping every 40 ms; the opening and the closing entries are fixed, the rest
// wander over the whole intensity and phoneme range.
constexpr LipSyncEntries MakeBabble() {
    LipSyncEntries babble{};
    constexpr u16 kCount = 151;
    constexpr LipSyncBufferEntry kOpening[5] = {{0, 0, 4}, {43, 25, 8}, {75, 5, 12}, {47, 32, 16}, {47, 32, 20}};
    babble.m_NumEntries = kCount;
    for (u16 n = 0; n < kCount; ++n) {
        LipSyncBufferEntry& entry = babble.m_Entry[n];
        if (n < 5) {
            entry = kOpening[n];
        } else {
            // The remainders keep the intensity within 0 to 100 and the code within 0 to 40, the
            // last valid one. Entry 5 gets 185 % 101 = 84 and 65 % 41 = 24.
            entry.m_Intensity = static_cast<u8>((n * 37u) % 101u);
            entry.m_Viseme = static_cast<u8>((n * 13u) % 41u);
        }
        // End times are in hundredths of a second: entry 0 ends at 4, entry 150 at 604.
        entry.m_EndTime = static_cast<u16>(4u * (n + 1u));
    }
    // The babble ends on the neutral code at zero intensity, so the mouth is at rest before a
    // background loop starts over.
    babble.m_Entry[kCount - 1].m_Intensity = 0;
    babble.m_Entry[kCount - 1].m_Viseme = 40;
    return babble;
}

// Reads byte by byte, so the data needs no alignment: 0x01 0x2C gives 300.
u16 ReadBE16(const u8* at) { return static_cast<u16>((at[0] << 8) | at[1]); }

// The mask keeps the index at 0 or 1 whatever the timeline value holds.
cTime Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1]; }

s32 Rand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}
// Without a random manager the answer is 1, which fails the "below 0.02" test in BlinkNow, so no
// quick second blink occurs.
f32 FRand() {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->FRand() : 1.0f;
}

// Whole milliseconds, cut towards zero: at 3 ticks each, 50 ticks give 16.
s32 Milliseconds(const cTime& span) { return span.mTicks / cTime::kTicksPerMillisecond; }

// The cast relies on the lookup being made by plugin kind. Null comes back for a null entity.
PluginLipSync* LipSyncOf(Hybrid* entity) {
    return entity != nullptr ? static_cast<PluginLipSync*>(gHybridManager.GetpPlugin(entity, ePLUGIN_LIP_SYNC))
                             : nullptr;
}

}  // namespace

constinit HybridPluginInfo gPluginLipSyncInfo("PluginLipSync", &PluginLipSync::mBaseID, PluginLipSync::kKind,
                                              sizeof(PluginLipSync), sizeof(PluginSeedLipSync),
                                              &kPluginLipSyncAttributeTable, &PluginLipSync::SeedDefaults);

constinit const LipSyncEntries StaticLipSyncBuffer::ms_RandomBabbleBuffer = MakeBabble();
StaticLipSyncBuffer PluginLipSync::ms_GlobalLipSyncBuffer;
StaticFacialBoneBuffer PluginLipSync::ms_GlobalFacialBuffer;

// Indexed by phoneme code and used when a face rig is bound. It must stay in step with
// ms_DefaultVisemeMapping, which serves blend shapes: code 13, for instance, is FP_AW here and
// g_VM_AW there.
const FacialVisemePose PluginLipSync::ms_DefaultVisemePose[kNumPhonemes] = {
    FP_NEUTRAL, FP_IYEHy,  FP_IHAEAHEYAYh, FP_IYEHy,  FP_IHAEAHEYAYh, FP_IHAEAHEYAYh, FP_UWUHOY, FP_UWUHOY,  // 0-7
    FP_AAAOOW,  FP_AAAOOW, FP_IHAEAHEYAYh, FP_IHAEAHEYAYh, FP_UWUHOY, FP_AW,  FP_AAAOOW, FP_l,             // 8-15
    FP_rER,     FP_IYEHy,  FP_w,           FP_rER,    FP_mbpx,                                            // 16-20
    FP_nNGCHjDHdgtkzZHTHsSH, FP_nNGCHjDHdgtkzZHTHsSH, FP_nNGCHjDHdgtkzZHTHsSH, FP_nNGCHjDHdgtkzZHTHsSH,   // 21-24
    FP_nNGCHjDHdgtkzZHTHsSH, FP_mbpx, FP_nNGCHjDHdgtkzZHTHsSH, FP_nNGCHjDHdgtkzZHTHsSH, FP_mbpx,          // 25-29
    FP_nNGCHjDHdgtkzZHTHsSH, FP_nNGCHjDHdgtkzZHTHsSH, FP_nNGCHjDHdgtkzZHTHsSH, FP_nNGCHjDHdgtkzZHTHsSH,   // 30-33
    FP_fv,      FP_fv,     FP_nNGCHjDHdgtkzZHTHsSH, FP_nNGCHjDHdgtkzZHTHsSH, FP_nNGCHjDHdgtkzZHTHsSH,      // 34-38
    FP_IHAEAHEYAYh, FP_NEUTRAL,                                                                           // 39-40
};

// [SECTION] The class-wide facial bone buffers

void StaticFacialBoneBuffer::Reset() {
    for (StaticFacialBoneBufferData& slot : m_BoneBuffers) {
        // Priority and speaker are cleared together, because GrabBuffer looks for a free slot by
        // the reference and for one to displace by the priority.
        slot.m_SpeakerPriority = FPL_EMPTY;
        slot.m_CurrentSpeakerRef.UnRegister();
        slot.m_BoneBuffer = FacialAnimationBoneBuffer{};
    }
}

StaticFacialBoneBuffer::StaticFacialBoneBufferData* StaticFacialBoneBuffer::SlotOf(const Hybrid* speaker) {
    for (StaticFacialBoneBufferData& slot : m_BoneBuffers) {
        // The null test keeps a null speaker from matching a free slot, whose reference also
        // yields null.
        if (speaker != nullptr && slot.m_CurrentSpeakerRef.GetpHybrid() == speaker) {
            return &slot;
        }
    }
    return nullptr;
}

// Claims a bone buffer in three tries: the speaker's own slot, then an unbound one, then the slot
// of lowest priority below the request. With holders at 1 and 2, a request of 3 displaces the 1,
// while a request of 1 is refused.
bool StaticFacialBoneBuffer::GrabBuffer(Hybrid* speaker, cHybridFacialAnimation* facial, FacialPriorityLevel priority) {
    if (speaker == nullptr || facial == nullptr) {
        return false;
    }
    if (StaticFacialBoneBufferData* own = SlotOf(speaker)) {
        // A claim can only rise here. SimUpdate asks again at background level on each step, and
        // that must not pull down a higher claim.
        own->m_SpeakerPriority = std::max(own->m_SpeakerPriority, priority);
        return true;
    }
    StaticFacialBoneBufferData* chosen = nullptr;
    for (StaticFacialBoneBufferData& slot : m_BoneBuffers) {
        if (!slot.m_CurrentSpeakerRef.IsBound()) {
            chosen = &slot;
            break;
        }
    }
    for (StaticFacialBoneBufferData& slot : m_BoneBuffers) {
        // Once a free slot has been found, this test turns the whole loop into a no-op.
        if (chosen == nullptr || chosen->m_CurrentSpeakerRef.IsBound()) {
            // The strict comparison leaves a holder of equal priority in place, so equals do not
            // take the buffer from each other in turn.
            if (slot.m_SpeakerPriority < priority && (chosen == nullptr || slot.m_SpeakerPriority < chosen->m_SpeakerPriority)) {
                chosen = &slot;
            }
        }
    }
    // The pose is reset before the ownership changes, so a failure leaves the slot with its old
    // speaker and priority. A displaced speaker is not told: its next SlotOf simply finds nothing.
    if (chosen == nullptr || !facial->ResetToPose(chosen->m_BoneBuffer, EP_NEUTRAL)) {
        return false;
    }
    chosen->m_SpeakerPriority = priority;
    chosen->m_CurrentSpeakerRef.Register(speaker);
    return true;
}

const VisemeMapping* const PluginLipSync::ms_DefaultVisemeMapping[kNumPhonemes] = {
    &g_VM_null,        &g_VM_IYEHy,       &g_VM_IHAEAHEYAYh, &g_VM_IYEHy,       &g_VM_IHAEAHEYAYh,  // 0-4
    &g_VM_IHAEAHEYAYh, &g_VM_UWUHOY,      &g_VM_UWUHOY,      &g_VM_AAAOOW,      &g_VM_AAAOOW,       // 5-9
    &g_VM_IHAEAHEYAYh, &g_VM_IHAEAHEYAYh, &g_VM_UWUHOY,      &g_VM_AW,          &g_VM_AAAOOW,       // 10-14
    &g_VM_l,           &g_VM_rER,         &g_VM_IYEHy,       &g_VM_w,           &g_VM_rER,          // 15-19
    &g_VM_mbpx,        &g_VM_nNGCHjDHdgtkzZHTHsSH, &g_VM_nNGCHjDHdgtkzZHTHsSH, &g_VM_nNGCHjDHdgtkzZHTHsSH,
    &g_VM_nNGCHjDHdgtkzZHTHsSH, &g_VM_nNGCHjDHdgtkzZHTHsSH, &g_VM_mbpx, &g_VM_nNGCHjDHdgtkzZHTHsSH,  // 24-27
    &g_VM_nNGCHjDHdgtkzZHTHsSH, &g_VM_mbpx, &g_VM_nNGCHjDHdgtkzZHTHsSH, &g_VM_nNGCHjDHdgtkzZHTHsSH,  // 28-31
    &g_VM_nNGCHjDHdgtkzZHTHsSH, &g_VM_nNGCHjDHdgtkzZHTHsSH, &g_VM_fv, &g_VM_fv,                        // 32-35
    &g_VM_nNGCHjDHdgtkzZHTHsSH, &g_VM_nNGCHjDHdgtkzZHTHsSH, &g_VM_nNGCHjDHdgtkzZHTHsSH,                // 36-38
    &g_VM_IHAEAHEYAYh, &g_VM_null,                                                                      // 39-40
};

// [SECTION] The class-wide lip-sync slot

void StaticLipSyncBuffer::Reset() {
    for (SpeakerBuffer& slot : m_SpeakerBuffers) {
        slot.m_CurrentSpeakerRef.UnRegister();
        slot.m_StartTime = Now();
        slot.m_Buffer.m_Version = 3;
        slot.m_Buffer.m_NumEntries = 0;
        slot.m_Buffer.m_Legacy = 0;
    }
}

// Prefers the speaker's own slot, then an unbound one, then the one started longest ago, so an
// index always comes back, possibly another speaker's. The speaker must not be null, or it would
// match an unbound slot. The plugin's own methods read slot 0 only, so more slots would need
// changes there too.
s32 StaticLipSyncBuffer::FindBuffer(Hybrid* speaker) const {
    for (s32 n = 0; n < kNumSpeakers; ++n) {
        if (m_SpeakerBuffers[n].m_CurrentSpeakerRef.GetpHybrid() == speaker) {
            return n;
        }
    }
    for (s32 n = 0; n < kNumSpeakers; ++n) {
        if (!m_SpeakerBuffers[n].m_CurrentSpeakerRef.IsBound()) {
            return n;
        }
    }
    s32 oldest = 0;
    for (s32 n = 1; n < kNumSpeakers; ++n) {
        if (m_SpeakerBuffers[n].m_StartTime < m_SpeakerBuffers[oldest].m_StartTime) {
            oldest = n;
        }
    }
    return oldest;
}

// Hands the slot over. A different previous speaker is stopped first, and its StopLipSync releases
// the slot while it still bears that speaker's name. A speaker who already holds the slot only
// gets a new start time.
void StaticLipSyncBuffer::TakeSlot(s32 index, Hybrid* speaker) {
    SpeakerBuffer& slot = m_SpeakerBuffers[index];
    Hybrid* previous = slot.m_CurrentSpeakerRef.GetpHybrid();
    if (previous != speaker) {
        if (PluginLipSync* plugin = LipSyncOf(previous)) {
            plugin->StopLipSync();
        }
        slot.m_CurrentSpeakerRef.Register(speaker);
    }
    slot.m_StartTime = Now();
}

namespace {

// The one check of a chunk before anything reads its entries: a header, version 1 or 3, and every entry
// the count claims inside the chunk (the count comes from outside).
bool ChunkHolds(const LipSyncBuffer& buffer, u16& version, u32& count) {
    if (buffer.mpBytes == nullptr || buffer.mLength < LipSyncBuffer::kHeaderBytes) {
        return false;
    }
    // Both header fields are big-endian: the version in bytes 0 and 1, the entry count in 2 and 3.
    // They are written out even when the chunk is then refused.
    version = ReadBE16(buffer.mpBytes);
    count = ReadBE16(buffer.mpBytes + 2);
    if (version != 1 && version != 3) {
        PlatformTrace("StaticLipSyncBuffer - WARNING lip-sync data of version %u refused\n", version);
        return false;
    }
    // Version 3 takes 4 bytes an entry and version 1 takes 2, so ten entries need 40 or 20 bytes
    // after the header. The count is at most 65535, so the product fits in 32 bits.
    const u32 needed = LipSyncBuffer::kHeaderBytes + (version == 3 ? 4u : 2u) * count;
    if (needed > buffer.mLength) {
        PlatformTrace("StaticLipSyncBuffer - WARNING %u entries need %u bytes, the chunk has %u\n", count, needed,
                      buffer.mLength);
        return false;
    }
    return true;
}

}  // namespace

bool StaticLipSyncBuffer::GrabBuffer(Hybrid* speaker, const LipSyncBuffer& buffer) {
    u16 version = 0;
    u32 count = 0;
    // Checked before the slot is taken, so that a refused chunk leaves the slot as it was.
    if (speaker == nullptr || !ChunkHolds(buffer, version, count)) {
        return false;
    }
    const s32 index = FindBuffer(speaker);
    TakeSlot(index, speaker);
    return CopyLipSyncBuffer(index, buffer);
}

// Takes entries that are already unpacked, such as the babble, and copies them whole; only version
// 3 is accepted.
bool StaticLipSyncBuffer::GrabBuffer(Hybrid* speaker, const LipSyncEntries& buffer) {
    if (speaker == nullptr || buffer.m_Version != 3) {
        return false;
    }
    const s32 index = FindBuffer(speaker);
    TakeSlot(index, speaker);
    m_SpeakerBuffers[index].m_Buffer = buffer;
    return true;
}

// Unpacks a chunk into the slot, with either version ending up in the version 3 layout, so that
// EntryAt has one form to read. It checks the chunk itself and does not depend on GrabBuffer
// having done so.
bool StaticLipSyncBuffer::CopyLipSyncBuffer(s32 index, const LipSyncBuffer& source) {
    u16 version = 0;
    u32 count = 0;
    if (index < 0 || index >= kNumSpeakers || !ChunkHolds(source, version, count)) {
        return false;
    }
    LipSyncEntries& into = m_SpeakerBuffers[index].m_Buffer;
    const u8* entries = source.mpBytes + LipSyncBuffer::kHeaderBytes;
    into.m_Version = 3;
    into.m_Legacy = 0;
    if (version == 3) {
        // Entries beyond the slot's capacity are dropped from the end, so a very long line stops
        // moving the mouth early.
        const u32 kept = std::min(count, LipSyncEntries::kMaxEntries);
        for (u32 n = 0; n < kept; ++n) {
            const u8* at = entries + 4 * n;
            into.m_Entry[n] = {at[0], at[1], ReadBE16(at + 2)};
        }
        into.m_NumEntries = static_cast<u16>(kept);
        return true;
    }
    // Samples 40 ms apart; a run of equal samples becomes one entry ending 20 ms after its last sample.
    u32 made = 0;
    u32 k = 0;
    // Samples A, A, B become two entries: A ends at 4 * 1 + 2 = 6 and B at 4 * 2 + 2 = 10. The
    // inner loop accepts at least the sample just read, so k moves on at every turn.
    while (k < count && made < LipSyncEntries::kMaxEntries) {
        const u8 intensity = entries[2 * k];
        const u8 code = entries[2 * k + 1];
        LipSyncBufferEntry& entry = into.m_Entry[made++];
        entry.m_Intensity = intensity;
        entry.m_Viseme = code;
        while (k < count && entries[2 * k] == intensity && entries[2 * k + 1] == code) {
            entry.m_EndTime = static_cast<u16>(4 * k + 2);
            ++k;
        }
    }
    into.m_NumEntries = static_cast<u16>(made);
    return true;
}

// [SECTION] The plugin

const LipSyncBufferEntry* PluginLipSync::EntryAt(const LipSyncEntries& buffer, f32 seconds) {
    // Written as a negation so that NaN is refused along with negative times.
    if (!(seconds >= 0.0f)) {
        return nullptr;
    }
    const f32 centiseconds = 100.0f * seconds;
    // Converting a float of 2^32 or more to u32 is undefined, so such times are refused first.
    if (centiseconds >= 4294967296.0f) {
        return nullptr;
    }
    const u32 key = static_cast<u32>(centiseconds);
    const u32 count = std::min<u32>(buffer.m_NumEntries, LipSyncEntries::kMaxEntries);
    for (u32 n = 0; n < count; ++n) {
        // The first entry that ends at or after the key wins, which needs end times in rising
        // order. In the babble, 0.05 s gives key 5 and so entry 1, which ends at 8. Past the last
        // end time there is no entry, and SimUpdate takes that as the end of the line.
        if (buffer.m_Entry[n].m_EndTime >= key) {
            return &buffer.m_Entry[n];
        }
    }
    return nullptr;
}

void PluginLipSync::Init(HybridPluginSeed* seed) {
    const char* facial = nullptr;
    if (seed != nullptr) {
        facial = static_cast<const Seed*>(seed)->mFacialAnimation.Get();
    }
    // The seed's name picks the mode for good: with a name the face rig is driven, without one the
    // blend shapes. Unregistering drops a rig bound by an earlier Init.
    const bool named = facial != nullptr && facial[0] != '\0';
    if (named) {
        m_FacialAnimationHybrid.Register(facial);
    } else {
        m_FacialAnimationHybrid.UnRegister();
    }
    // Zero stands for "no lip sync" throughout the class.
    m_LipSyncStartTime = cTime(0);
    m_pAnimate = nullptr;
    m_UseBlendshapes = !named;
    m_LastJaw = 0.0f;
    m_CurrentJaw = 0.0f;
    m_EyeClosing[0] = m_EyeClosing[1] = 0.0f;
    m_pCurrentMapping = nullptr;
    m_OldMappingWeight = 0.0f;
    m_CurrentUpperEyelid = m_CurrentLowerEyelid = 0.0f;
    m_EyesMoved = false;
    m_BackgroundLipSync = false;
    const cTime now = Now();
    m_CurrentEmotion = m_CurrentEmotionBeat = EP_NEUTRAL;
    m_CurrentEmotionBlend.Reset(now);
    m_CurrentEmotionBeatBlend.Reset(now);
    m_CurrentEmotionIntensity = m_CurrentEmotionBeatIntensity = 0.0f;
    m_TimeOfLastBlink = cTime(0);
    // The first wait counts from clock time 0, so once the clock is past five seconds the first
    // working step blinks at once.
    m_MsToNextBlink = Rand(1000, 5000);
    m_MsBlinkDuration = 0;
    m_BlinkValue = 0;
    m_OpenPositionU = m_OpenPositionL = 0.0f;
    m_OpenPositionAfterNextBlinkU = m_OpenPositionAfterNextBlinkL = 0.0f;
    m_SetupComplete = false;
    m_BlinksStarted = 0;
    m_WorkingSteps = 0;
}

// Answers whether setup was complete before this call, so the step that completes it does no work.
bool PluginLipSync::Setup() {
    if (m_SetupComplete) {
        return true;
    }
    // Tried again on each step until the animation plugin has a view, since the bones are looked
    // up through it. A lid the rig lacks is stored as -1 and skipped when the lids are turned.
    if (m_pAnimate == nullptr && mpHybrid != nullptr) {
        auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_ANIMATE));
        if (animate != nullptr && animate->GetView() != nullptr) {
            m_pAnimate = animate;
            for (u32 n = 0; n < 6; ++n) {
                PluginAnimate::BoneIdentifier bone;
                m_EyelidIndex[n] = animate->GetBoneIdFromName(kEyelidNames[n], bone) ? bone.m_Index : -1;
            }
        }
    }
    // The callbacks that would carry the face to the skeleton need character variables, which no
    // animation plugin here has: setup completes once the face rig is bound or blend shapes are chosen.
    if (m_pAnimate != nullptr && (m_UseBlendshapes || Facial() != nullptr)) {
        m_SetupComplete = true;
    }
    return false;
}

cHybridFacialAnimation* PluginLipSync::Facial() const {
    // The reference may name an entity of another type, so the type id is compared before the
    // cast. Null also means that the rig does not exist yet.
    Hybrid* entity = m_FacialAnimationHybrid.GetpHybrid();
    return entity != nullptr && entity->mTypeID == cHybridFacialAnimation::mBaseID ? static_cast<cHybridFacialAnimation*>(entity)
                                                                                   : nullptr;
}

void PluginLipSync::DeInit() {
    // Gives the bone buffer back, so that it does not stay bound to a departing entity.
    if (StaticFacialBoneBuffer::StaticFacialBoneBufferData* slot = ms_GlobalFacialBuffer.SlotOf(mpHybrid)) {
        slot->m_SpeakerPriority = StaticFacialBoneBuffer::FPL_EMPTY;
        slot->m_CurrentSpeakerRef.UnRegister();
    }
}

void PluginLipSync::SetFacialIdleAnimation(const char* name) {
    if (cHybridFacialAnimation* facial = Facial()) {
        facial->SetIdleAnimation(name);
    }
}

cTime PluginLipSync::StartOffset() const {
    // The offsets count steps of 120 ticks, which is 40 ms at 3000 ticks a second; an offset of 3
    // would be 120 ms.
    return cTime((m_UseBlendshapes ? ms_BlendshapeLipSyncStartOffset : ms_LipSyncStartOffset) * 120);
}

cTime PluginLipSync::StartTimeAt(const cTime& now) const {
    // A start time of 0 reads as "no lip sync": one started as the game clock reaches the start offset
    // starts a tick (1/3000 s) earlier instead of never running.
    const cTime start = now - StartOffset();
    return start == cTime(0) ? cTime(-1) : start;
}

const LipSyncEntries* PluginLipSync::CurrentBuffer() const {
    // Background babble reads the shared constant and holds no slot, so it can run on many
    // characters at once. A spoken line is found only while the slot still names this entity; null
    // tells SimUpdate that the line was lost or never begun.
    if (m_BackgroundLipSync) {
        return &StaticLipSyncBuffer::ms_RandomBabbleBuffer;
    }
    const auto& slot = ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0];
    if (mpHybrid != nullptr && slot.m_CurrentSpeakerRef.GetpHybrid() == mpHybrid) {
        return &slot.m_Buffer;
    }
    return nullptr;
}

f32 PluginLipSync::LipSyncSeconds(const cTime& now) const {
    if (m_BackgroundLipSync) {
        return static_cast<f32>((now - m_LipSyncStartTime).mTicks) / static_cast<f32>(cTime::kTicksPerSecond);
    }
    // A spoken line follows the speech stream, not the game clock, so the mouth waits when the
    // audio does. The added 120 ms make it run ahead: 880 ms played reads the entry at 1.0 s.
    // ms_SpeechTime, when set, replaces the audio player as the source.
    const s32 played = ms_SpeechTime != nullptr ? ms_SpeechTime() : gAudioManager.mSpeechPlayer.m_MainEmitter.GetStreamCurrentTime();
    return static_cast<f32>(played + 3 * 40) / 1000.0f;
}

void PluginLipSync::ShowEntryAt(const LipSyncEntries& buffer, f32 seconds) {
    // A time without an entry leaves the face as it was. Intensities are stored as percentages, so
    // 43 becomes 0.43.
    if (const LipSyncBufferEntry* entry = EntryAt(buffer, seconds)) {
        UpdateViseme(entry->m_Viseme, static_cast<f32>(entry->m_Intensity) / 100.0f);
    }
}

void PluginLipSync::SimUpdate(const cTime&) {
    // Setup answers false on the step that completes it too, so work begins one step later.
    if (!Setup() || m_pAnimate == nullptr) {
        return;
    }
    ++m_WorkingSteps;
    const cTime now = Now();
    cHybridFacialAnimation* facial = Facial();
    const bool inConversation = gGameBabbleInterface.IsInCurrentConversation(mpHybrid);
    // The order of the conditions matters: the buffer is claimed in a conversation as well, and
    // only the lowering below is kept for characters outside one.
    if (facial != nullptr && facial->IsReady() &&
        ms_GlobalFacialBuffer.GrabBuffer(mpHybrid, facial, StaticFacialBoneBuffer::FPL_BACKGROUND) && !inConversation) {
        auto* slot = ms_GlobalFacialBuffer.SlotOf(mpHybrid);
        // GrabBuffer never lowers a claim, so without this a character would keep its conversation
        // rank after the talk has ended.
        if (slot != nullptr && slot->m_SpeakerPriority >= StaticFacialBoneBuffer::FPL_CONVERSATION) {
            slot->m_SpeakerPriority = StaticFacialBoneBuffer::FPL_BACKGROUND;
        }
    }
    if (Milliseconds(now - m_TimeOfLastBlink) > m_MsToNextBlink) {
        BlinkNow(now, true);
    }
    const LipSyncEntries* buffer = CurrentBuffer();
    if (buffer == nullptr) {
        // Without a buffer the neutral viseme is shown at full weight, which brings the mouth back
        // to rest.
        UpdateViseme(0, 1.0f);
    } else if (m_LipSyncStartTime != cTime(0)) {
        if (const LipSyncBufferEntry* entry = EntryAt(*buffer, LipSyncSeconds(now))) {
            UpdateViseme(entry->m_Viseme, static_cast<f32>(entry->m_Intensity) / 100.0f);
        } else if (!m_BackgroundLipSync) {
            // A spoken line that has run past its last entry ends here; background babble starts
            // over instead.
            StopLipSync();
        } else {
            m_LipSyncStartTime = StartTimeAt(now);
            // Shown in the same step as the restart, so the loop has no step without a viseme.
            ShowEntryAt(*buffer, LipSyncSeconds(now));
        }
    }
    // Runs after BlinkNow, so a blink begun in this step is already measured from its own start.
    UpdateBlink(now);
    m_CurrentEmotionBlend.Update(now);
    m_CurrentEmotionBeatBlend.Update(now);
    if (!inConversation) {
        // Out of conversation the face settles on neutral; the blend restarts each step.
        m_CurrentEmotion = EP_NEUTRAL;
        m_CurrentEmotionBlend.Init(now, WaveFormImpulse::LINEAR, ms_DefaultEmotionBlend, 0.0f, 0.0f, 1.0f);
        m_CurrentEmotionIntensity = 1.0f;
    }
    // Comes after the viseme because both change the same bone buffer, and the emotion is blended
    // over the mouth shape already there.
    if (auto* slot = ms_GlobalFacialBuffer.SlotOf(mpHybrid); facial != nullptr && slot != nullptr) {
        facial->SlerpToEmotion(slot->m_BoneBuffer, GetActiveFacialEmotion(), GetActiveFacialEmotionIntensity(),
                               GetActiveFacialEmotionBlend());
    }
}

void PluginLipSync::SetCurrentFacialEmotion(FacialEmotionPose pose, f32 intensity, f32 blendSeconds) {
    // Lasts only within a conversation: outside one, the next working step of SimUpdate puts
    // neutral back.
    m_CurrentEmotion = pose;
    m_CurrentEmotionBlend.Init(Now(), WaveFormImpulse::LINEAR, blendSeconds, 0.0f, 0.0f, 1.0f);
    m_CurrentEmotionIntensity = std::clamp(intensity, 0.0f, 1.0f);
}

// A beat is a passing expression laid over the current emotion, which it leaves stored. The
// intensity is kept as given and clamped when read.
void PluginLipSync::StartEmotionBeat(FacialEmotionPose pose, f32 intensity, f32 rise, f32 hold, f32 fall) {
    m_CurrentEmotionBeat = pose;
    m_CurrentEmotionBeatBlend.Init(Now(), WaveFormImpulse::BELLCURVE, rise, hold, fall, 1.0f);
    m_CurrentEmotionBeatIntensity = intensity;
}

namespace {
bool Runs(const WaveFormImpulse& impulse) { return impulse.m_Type != WaveFormImpulse::NONE; }
}  // namespace

FacialEmotionPose PluginLipSync::GetActiveFacialEmotion() const {
    // While the beat rises or holds, its pose is the active one; once it falls, the stored emotion
    // is already the target. GetActiveFacialEmotionIntensity makes the same test, and the two must
    // agree or a pose would get the other's strength.
    return Runs(m_CurrentEmotionBeatBlend) && !m_CurrentEmotionBeatBlend.m_IsFalling ? m_CurrentEmotionBeat : m_CurrentEmotion;
}

f32 PluginLipSync::GetActiveFacialEmotionIntensity() const {
    const f32 intensity = Runs(m_CurrentEmotionBeatBlend) && !m_CurrentEmotionBeatBlend.m_IsFalling
                              ? m_CurrentEmotionBeatIntensity
                              : m_CurrentEmotionIntensity;
    return std::clamp(intensity, 0.0f, 1.0f);
}

f32 PluginLipSync::GetActiveFacialEmotionBlend() const {
    f32 blend = 1.0f;
    if (Runs(m_CurrentEmotionBlend)) {
        blend = m_CurrentEmotionBlend.OutputValue();
    }
    if (Runs(m_CurrentEmotionBeatBlend)) {
        // During the fall the weight belongs to the returning emotion, so it is the complement: a
        // beat that has sunk to 0.3 gives 0.7. A running beat overrides the emotion's own blend.
        blend = m_CurrentEmotionBeatBlend.m_IsFalling ? 1.0f - m_CurrentEmotionBeatBlend.OutputValue()
                                                      : m_CurrentEmotionBeatBlend.OutputValue();
    }
    return std::clamp(blend, 0.0f, 1.0f);
}

void PluginLipSync::UpdateViseme(u32 viseme, f32 intensity) {
    // Codes come from outside data and index both tables, so one beyond 40 is ignored and the
    // mouth keeps its shape.
    if (viseme >= kNumPhonemes) {
        return;
    }
    if (cHybridFacialAnimation* facial = Facial()) {
        if (auto* slot = ms_GlobalFacialBuffer.SlotOf(mpHybrid)) {
            facial->SlerpToViseme(slot->m_BoneBuffer, ms_DefaultVisemePose[viseme], intensity);
        }
        // With a rig bound the jaw value is left alone, even when this entity holds no bone
        // buffer.
        return;
    }
    if (!m_UseBlendshapes) {
        return;
    }
    const VisemeMapping* mapping = ms_DefaultVisemeMapping[viseme];
    if (mapping != m_pCurrentMapping) {
        m_pCurrentMapping = mapping;
        // The weight is halved in this same call, so a change takes two calls whatever their
        // spacing. From a jaw of 0 to a target of 0.5, the first gives 0.25 and the second 0.5.
        m_OldMappingWeight = 1.0f;
        m_LastJaw = m_CurrentJaw;
    }
    m_OldMappingWeight = std::max(m_OldMappingWeight - 0.5f, 0.0f);
    // The cap matters because the intensity byte may exceed 100: 255 gives 2.55 * 0.5 = 1.275,
    // which is held at 0.75.
    const f32 target = std::clamp(intensity * mapping->m_JawDrop, 0.0f, 0.75f);
    m_CurrentJaw = (1.0f - m_OldMappingWeight) * target + m_OldMappingWeight * m_LastJaw;
}

void PluginLipSync::StartLipSync(const LipSyncBuffer* buffer, bool background) {
    // Cleared before anything is claimed, so a start that fails does not leave old babble running.
    m_BackgroundLipSync = false;
    if (cHybridFacialAnimation* facial = Facial(); facial != nullptr && facial->IsReady()) {
        ms_GlobalFacialBuffer.GrabBuffer(mpHybrid, facial,
                                         background ? StaticFacialBoneBuffer::FPL_BACKGROUND : StaticFacialBoneBuffer::FPL_SPEAKER);
    }
    if (!background) {
        // A missing or refused chunk falls back to the babble, played as a spoken line: it needs
        // the slot and stops at its end instead of looping.
        const bool taken = (buffer != nullptr && ms_GlobalLipSyncBuffer.GrabBuffer(mpHybrid, *buffer)) ||
                           ms_GlobalLipSyncBuffer.GrabBuffer(mpHybrid, StaticLipSyncBuffer::ms_RandomBabbleBuffer);
        if (!taken) {
            return;
        }
    }
    m_BackgroundLipSync = background;
    m_OldMappingWeight = 0.0f;
    // With no mapping remembered, the first viseme counts as a change and blends up from the
    // closed jaw set below.
    m_pCurrentMapping = nullptr;
    m_LastJaw = 0.0f;
    m_CurrentJaw = 0.0f;
    const cTime now = Now();
    m_LipSyncStartTime = StartTimeAt(now);
    if (const LipSyncEntries* current = CurrentBuffer()) {
        // The first entry is shown at once instead of waiting for the next step.
        ShowEntryAt(*current, LipSyncSeconds(now));
    }
}

void PluginLipSync::StopLipSync() {
    // The speaker rank drops to conversation level but the bone buffer is kept, so the face can go
    // on showing emotions.
    if (auto* slot = ms_GlobalFacialBuffer.SlotOf(mpHybrid); slot != nullptr && slot->m_SpeakerPriority == StaticFacialBoneBuffer::FPL_SPEAKER) {
        slot->m_SpeakerPriority = StaticFacialBoneBuffer::FPL_CONVERSATION;
    }
    auto& slot = ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0];
    // Only a slot that still names this entity is released, so a late stop cannot cut off whoever
    // took it over.
    if (mpHybrid != nullptr && slot.m_CurrentSpeakerRef.GetpHybrid() == mpHybrid) {
        slot.m_CurrentSpeakerRef.UnRegister();
    }
    m_LipSyncStartTime = cTime(0);
    m_BackgroundLipSync = false;
    m_CurrentJaw = 0.0f;
    m_pCurrentMapping = nullptr;
}

void PluginLipSync::StopAllActiveLipSync() {
    for (auto& slot : ms_GlobalFacialBuffer.m_BoneBuffers) {
        // The ranks fall first, so the StopLipSync below no longer finds the speaker level and
        // leaves them at background. Characters on background babble hold no lip-sync slot and
        // carry on.
        if (slot.m_SpeakerPriority >= StaticFacialBoneBuffer::FPL_CONVERSATION) {
            slot.m_SpeakerPriority = StaticFacialBoneBuffer::FPL_BACKGROUND;
        }
    }
    if (PluginLipSync* plugin = LipSyncOf(ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0].m_CurrentSpeakerRef.GetpHybrid())) {
        plugin->StopLipSync();
    }
}

bool PluginLipSync::BlinkNow(const cTime& now, bool force) {
    // Unless forced, a blink within 150 ms of the last one's start is refused.
    if (Milliseconds(now - m_TimeOfLastBlink) <= 150 && !force) {
        return false;
    }
    m_MsBlinkDuration = Rand(150, 110);
    m_TimeOfLastBlink = now;
    ++m_BlinksStarted;
    // About one blink in fifty is followed quickly by another. Waits count from the start of a
    // blink, which is why its duration is added in both branches.
    if (m_MsToNextBlink > 150 && FRand() < 0.02f) {
        m_MsToNextBlink = m_MsBlinkDuration + 200;  // a quick second blink
    } else {
        m_MsToNextBlink = m_MsBlinkDuration + Rand(1000, 5000);
    }
    return true;
}

void PluginLipSync::UpdateBlink(const cTime& now) {
    const s32 ms = Milliseconds(now - m_TimeOfLastBlink);
    const s32 duration = m_MsBlinkDuration;
    // The lid closes over 20 ms, stays shut and opens over the last 20. For a duration of 120, 10
    // ms gives 50, 20 to 99 ms give 100, and 110 ms gives 50 again. A negative time, after the
    // clock has moved back, counts as no blink.
    if (ms >= 0 && ms < duration) {
        if (ms < 20) {
            m_BlinkValue = ms * 100 / 20;
        } else if (ms < duration - 20) {
            m_BlinkValue = 100;
        } else {
            m_BlinkValue = (duration - ms) * 100 / 20;
        }
    } else {
        m_BlinkValue = 0;
    }
    // A new open position is taken over only while the lid is fully shut, which hides the jump. If
    // no step lands in that stretch, the change waits for a later blink.
    if (m_BlinkValue == 100) {
        m_OpenPositionU = m_OpenPositionAfterNextBlinkU;
        m_OpenPositionL = m_OpenPositionAfterNextBlinkL;
    }
    if (m_BlinkValue > 0) {
        m_EyesMoved = true;
        const f32 v = static_cast<f32>(m_BlinkValue) / 100.0f;
        // The lid moves from its open position to 1, which is shut: open at -0.5 and halfway
        // through closing, it stands at -0.5 + 1.5 * 0.5 = 0.25.
        m_CurrentUpperEyelid = m_OpenPositionU + (1.0f - m_OpenPositionU) * v;
        m_CurrentLowerEyelid = m_OpenPositionL + (1.0f - m_OpenPositionL) * v;
    } else {
        m_CurrentUpperEyelid = m_OpenPositionU;
        m_CurrentLowerEyelid = m_OpenPositionL;
    }
    // Blend shapes have one closing value per eye, taken from the upper lid; the lower lid's
    // position reaches only the bones.
    m_EyeClosing[0] = m_CurrentUpperEyelid;
    m_EyeClosing[1] = m_CurrentUpperEyelid;
}

void PluginLipSync::SetEyePitch(f32 pitch, bool afterNextBlink) {
    constexpr f32 kDeg = 0.017453292f;
    f32 upper = 0.0f;
    f32 lower = 0.0f;
    // Pitch is in radians, and each direction has its own limits, scaled so that the results stay
    // within -1 to 1, with 0 at rest. +5 degrees gives upper -0.25 and lower 0.5; -25 degrees
    // gives upper 0.5 and lower about -0.83.
    if (pitch > 0.0f) {
        upper = -std::min(pitch, 20.0f * kDeg) / (20.0f * kDeg);
        lower = std::min(pitch, 10.0f * kDeg) / (10.0f * kDeg);
    } else if (pitch < 0.0f) {
        upper = std::max(pitch, -50.0f * kDeg) / (-50.0f * kDeg);
        lower = std::max(pitch, -30.0f * kDeg) / (30.0f * kDeg);
    }
    // Stored in both cases: otherwise the next blink would bring back an older position after an
    // immediate change.
    m_OpenPositionAfterNextBlinkU = upper;
    m_OpenPositionAfterNextBlinkL = lower;
    if (!afterNextBlink) {
        m_OpenPositionU = upper;
        m_OpenPositionL = lower;
    }
}

// [Callbacks]

bool PluginLipSync::AdjustHeadBlendshapes(Hybrid* entity, PluginAnimate::HeadBlendshapeValues& head,
                                          PluginAnimate::SimpleEyeBlendshapeValues& eyes) {
    // Without a lip-sync plugin the answer is false and both value sets stay untouched.
    auto* lip = entity != nullptr ? static_cast<PluginLipSync*>(gHybridManager.GetpPlugin(entity, ePLUGIN_LIP_SYNC)) : nullptr;
    if (lip == nullptr) {
        return false;
    }
    head.m_JawOpen = lip->m_CurrentJaw;
    lip->m_EyesMoved = false;
    eyes.m_Left = lip->m_EyeClosing[0];
    eyes.m_Right = lip->m_EyeClosing[1];
    return true;
}

void PluginLipSync::SkeletonCallback(void* userData, Hybrid* entity, Skeleton& skeleton, f32 dt) {
    // The plugin is looked up by entity on each call, so a character without one is skipped. The
    // user data must be the facial animation itself, since it is cast unchecked.
    auto* lip = entity != nullptr ? static_cast<PluginLipSync*>(gHybridManager.GetpPlugin(entity, ePLUGIN_LIP_SYNC)) : nullptr;
    if (lip != nullptr) {
        lip->InternalSkeletonCallback(static_cast<cHybridFacialAnimation*>(userData), skeleton, dt);
    }
}

void PluginLipSync::InternalSkeletonCallback(cHybridFacialAnimation* facial, Skeleton& skeleton, f32) {
    if (facial != nullptr && m_pAnimate != nullptr) {
        const AnimateFacialTarget target(*m_pAnimate);
        const LipSyncEntries* buffer = CurrentBuffer();
        // Chooses one source for the face: this entity's bone buffer, already blended by
        // SimUpdate, or else the pose of the current entry, or else the active emotion. A
        // character that got no bone buffer thus still moves its mouth.
        if (StaticFacialBoneBuffer::StaticFacialBoneBufferData* slot = ms_GlobalFacialBuffer.SlotOf(mpHybrid)) {
            facial->PushBoneBufferToAnimation(slot->m_BoneBuffer, target, skeleton);
        } else {
            // Game time only: the line's entry by how long ago it started; between lines the emotion.
            const LipSyncBufferEntry* entry = nullptr;
            if (buffer != nullptr && m_LipSyncStartTime != cTime(0)) {
                entry = EntryAt(*buffer, static_cast<f32>((Now() - m_LipSyncStartTime).mTicks) /
                                             static_cast<f32>(cTime::kTicksPerSecond));
            }
            if (entry != nullptr) {
                // An unknown code becomes neutral here, whereas UpdateViseme ignores it: with no
                // bone buffer there is no earlier shape to keep.
                const u32 code = entry->m_Viseme < kNumPhonemes ? entry->m_Viseme : 0;
                facial->PushLipSyncPoseToAnimation(ms_DefaultVisemePose[code], static_cast<f32>(entry->m_Intensity) / 100.0f,
                                                   target, skeleton);
            } else {
                facial->PushEmotionPoseToAnimation(GetActiveFacialEmotion(), GetActiveFacialEmotionIntensity(), target,
                                                   skeleton);
            }
        }
    }
    m_EyesMoved = false;
    constexpr f32 kRadiansPerDegree = 0.017453292f;
    cMatrix upper;
    cMatrix lower;
    upper.BuildRotateX(UpperLidDegrees(m_CurrentUpperEyelid) * kRadiansPerDegree);
    lower.BuildRotateX(LowerLidDegrees(m_CurrentLowerEyelid) * kRadiansPerDegree);
    const auto turn = [&skeleton](s32 bone, const cMatrix& rotation) {
        if (bone >= 0) {
            // The rotation is applied to the local matrix the bone has now, so the lids must be
            // turned after the face pose has been pushed.
            skeleton.SetBoneLocalSpace(bone, rotation * skeleton.GetBoneLocalSpace(bone));
        }
    };
    // Rigs with a lid per eye use those four; the others one upper and one lower lid.
    if (m_EyelidIndex[0] >= 0) {
        // The left upper lid alone decides that the rig has a lid per eye; any of the other three
        // that is missing is skipped by its -1 index.
        turn(m_EyelidIndex[0], upper);
        turn(m_EyelidIndex[1], upper);
        turn(m_EyelidIndex[2], lower);
        turn(m_EyelidIndex[3], lower);
    } else {
        turn(m_EyelidIndex[4], upper);
        turn(m_EyelidIndex[5], lower);
    }
}
