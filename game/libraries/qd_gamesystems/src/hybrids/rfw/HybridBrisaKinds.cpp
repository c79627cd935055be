/*
 * Gives the special effect kinds their behaviour and describes each to the hybrid system. Init
 * copies the big-endian seed into native members, and SimUpdate works out a value from the time of
 * day, a waveform or a fixed setting and passes it to the entity's own plugin. State is kept per
 * entity, except for the level-of-detail distances, which go straight into the one shared particle
 * renderer. The tables at the end tie plugin offsets, seed fields and seed defaults to each kind,
 * and their field numbers must agree with the Tweak methods.
 */
#include "hybrids/rfw/HybridBrisaKinds.h"

#include <cmath>
#include <cstring>

#include "BrisaFX.h"
#include "ParticleRender.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrids/HybridKind.h"
#include "timetable_manager/TimeTableManager.h"

namespace {

constexpr f32 kTwoPi = 6.28318530718f;

// The timeline is looked up at each call, so after a change of timeline the next update is stamped
// with the new clock.
const cTime& ActiveGameClock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

// Reinterprets the bits rather than converting the number: 0x3F800000 becomes 1.0, not
// 1065353216.0. The memcpy does this without breaking the aliasing rules.
f32 FloatWord(u32 word) {
    f32 value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The time of day limited to the table's first and last inputs.
f32 ClampedTimeOfDay(const HybridWordArray& inputs) {
    // The count must be at least 1, or n - 1 would wrap round; both callers make sure of this with
    // TablesMatch. Inputs are expected in ascending order: with inputs from 0.25 to 0.75, a time
    // of 0.1 gives 0.25 and a time of 0.9 gives 0.75.
    const u32 n = inputs.Count();
    const f32 first = FloatWord(inputs.Word(0));
    const f32 last = FloatWord(inputs.Word(n - 1));
    f32 t = gTimeTableManager.GetCurrentNormalisedTime();
    t = t < first ? first : t;
    return t > last ? last : t;
}

// Must hold before either table is read. Equal counts make an index found in the inputs valid in
// the outputs, and the pointers are tested apart from the counts.
bool TablesMatch(const HybridWordArray& inputs, const HybridWordArray& outputs) {
    return inputs.Count() != 0 && inputs.Count() == outputs.Count() && inputs.mpWords && outputs.mpWords;
}

}  // namespace

void cHybridBrisaEffectFollower::Init(HybridSeed*) { SetPriority(1); }

void cHybridBlendableBrisa::Init(HybridSeed* seed) {
    // Both flags are set with or without a seed; without one the two blend values keep their
    // zeros.
    mbDontSleep = 1;
    mbIsAsleep = 0;
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedBlendableBrisa*>(seed);
        m_BlendZeroValue = own->m_BlendZeroValue;
        m_BlendOneValue = own->m_BlendOneValue;
    }
}

void cHybridTimeTableBrisa::Init(HybridSeed* seed) {
    mbDontSleep = 1;
    mbIsAsleep = 0;
    // Without a seed both arrays stay value-initialised, and SimUpdate gives up at its table
    // check.
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedTimeTable*>(seed);
        m_NormalisedTimeInputs = own->m_NormalisedTimeInputs;
        m_BrisaStateOutputs = own->m_StateOutputs;
    }
}

void cHybridTimeTableBrisa::SimUpdate(const cTime&) {
    if (!TablesMatch(m_NormalisedTimeInputs, m_BrisaStateOutputs)) {
        return;
    }
    const u32 n = m_NormalisedTimeInputs.Count();
    const f32 t = ClampedTimeOfDay(m_NormalisedTimeInputs);
    // Looks for the first input strictly above t and pairs it with the one before. The search can
    // start at 1 because t is never below the first of ascending inputs. With inputs 0, 0.5, 1 and
    // t = 0.6 it stops at i = 2, giving lo = 1 and hi = 2.
    u32 lo = 0;
    u32 hi = 0;
    for (u32 i = 1; i < n; ++i) {
        if (FloatWord(m_NormalisedTimeInputs.Word(i)) > t) {
            lo = i - 1;
            hi = i;
            break;
        }
    }
    const f32 inLo = FloatWord(m_NormalisedTimeInputs.Word(lo));
    const f32 inHi = FloatWord(m_NormalisedTimeInputs.Word(hi));
    // The inputs are equal when the search found nothing and lo and hi are both 0, as with a
    // single entry; k = 0 then avoids a division by zero. Otherwise, inputs 0.5 and 1 with t = 0.6
    // give k = 0.2, and outputs 10 and 20 then give 12.
    const f32 k = inHi != inLo ? (t - inLo) / (inHi - inLo) : 0.0f;
    // The word goes through s32 first so that negative outputs survive: 0xFFFFFFFF becomes -1, not
    // 4294967295.
    const f32 outLo = static_cast<f32>(static_cast<s32>(m_BrisaStateOutputs.Word(lo)));
    const f32 outHi = static_cast<f32>(static_cast<s32>(m_BrisaStateOutputs.Word(hi)));
    cBrisaFX::ScalerUpdate(m_BrisaEffect.GetScaler(), outLo + k * (outHi - outLo), ActiveGameClock());
}

void cHybridTimeTableGroper::Init(HybridSeed* seed) {
    mbDontSleep = 1;
    mbIsAsleep = 0;
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedTimeTable*>(seed);
        m_NormalisedTimeInputs = own->m_NormalisedTimeInputs;
        m_GroperStateOutputs = own->m_StateOutputs;
    }
    // Forgets the last value given, so that a repeated Init makes the next step hand the groper
    // its value again.
    mCurrentValue = 0xFFFFFFFFu;
}

void cHybridTimeTableGroper::SimUpdate(const cTime&) {
    if (!TablesMatch(m_NormalisedTimeInputs, m_GroperStateOutputs)) {
        return;
    }
    const u32 n = m_NormalisedTimeInputs.Count();
    const f32 t = ClampedTimeOfDay(m_NormalisedTimeInputs);
    // Steps without blending, unlike the effect table. With inputs 0, 0.5, 1, a time of 0.5 picks
    // entry 1 and a time of 0.6 already picks entry 2. The test on i + 1 keeps the index on the
    // last entry at most.
    u32 i = 0;
    while (i + 1 < n && FloatWord(m_NormalisedTimeInputs.Word(i)) < t) {
        ++i;
    }
    const u32 value = m_GroperStateOutputs.Word(i);
    // The groper is called only on a change, so a value it is given from elsewhere stays until the
    // table's output next changes.
    if (value != mCurrentValue) {
        m_Groper.SetValue(value);
        mCurrentValue = value;
    }
}

// Writes only the fields whose default is not zero; the others keep what the seed already holds.
// On the value-initialised seed in Init this gives type 0, base 0, frequency 1, amplitude 1 and a
// clamp range of 0 to 1.
void HybridSeedBrisaEffectBlender_Init(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedBrisaEffectBlender*>(seed);
    own->mFreq = 1.0f;
    own->mAmp = 1.0f;
    own->mClampMax = 1.0f;
}

void cHybridBrisaEffectBlender::Init(HybridSeed* seed) {
    alignas(16) HybridSeedBrisaEffectBlender defaults{};
    if (seed == nullptr) {
        HybridSeedBrisaEffectBlender_Init(&defaults);
    }
    // Binds to the given seed or to the local defaults without copying, so one path below serves
    // both cases.
    const auto& own = seed != nullptr ? *static_cast<const HybridSeedBrisaEffectBlender*>(seed) : defaults;
    mWaveForm.mType = own.mType;
    // This list and the one of stored values are paired by position and must keep the same order.
    // Tweak repeats the order, and the attribute table numbers the fields by it.
    f32* fields[] = {&mWaveForm.mBase,         &mWaveForm.mPhase,         &mWaveForm.mFreq,
                     &mWaveForm.mAmp,          &mWaveForm.mClampMin,      &mWaveForm.mClampMax,
                     &mWaveForm.mBaseVariance, &mWaveForm.mPhaseVariance, &mWaveForm.mFreqVariance,
                     &mWaveForm.mAmpVariance,  &mWaveForm.mClampMinVariance, &mWaveForm.mClampMaxVariance};
    const Zeph::Endian::BigF32* stored[] = {&own.mBase,         &own.mPhase,         &own.mFreq,
                                            &own.mAmp,          &own.mClampMin,      &own.mClampMax,
                                            &own.mBaseVariance, &own.mPhaseVariance, &own.mFreqVariance,
                                            &own.mAmpVariance,  &own.mClampMinVariance, &own.mClampMaxVariance};
    // Copied one by one because each assignment converts a big-endian float to a native one; a
    // block copy would leave the bytes in the stored order. The 12 must match the length of both
    // lists.
    for (u32 i = 0; i < 12; ++i) {
        *fields[i] = *stored[i];
    }
}

void cHybridBrisaEffectBlender::Tweak(u32 field, const void* value) {
    // The field is unsigned, so this one bound covers the whole range and field - 1 below stays
    // within the twelve entries.
    if (value == nullptr || field > 12) {
        return;
    }
    if (field == 0) {
        mWaveForm.mType = HybridTweakValue<u32>(value);
        return;
    }
    // Same order as in Init, shifted by one because field 0 is the type: field 3 reaches entry 2,
    // the frequency. The change shows at the next step, since the waveform is evaluated anew each
    // time.
    f32* fields[] = {&mWaveForm.mBase,         &mWaveForm.mPhase,         &mWaveForm.mFreq,
                     &mWaveForm.mAmp,          &mWaveForm.mClampMin,      &mWaveForm.mClampMax,
                     &mWaveForm.mBaseVariance, &mWaveForm.mPhaseVariance, &mWaveForm.mFreqVariance,
                     &mWaveForm.mAmpVariance,  &mWaveForm.mClampMinVariance, &mWaveForm.mClampMaxVariance};
    *fields[field - 1] = HybridTweakValue<f32>(value);
}

void cHybridBrisaEffectBlender::SimUpdate(const cTime& now) {
    // A second has 3000 ticks, so 4500 ticks give 1.5. The cast comes before the division to keep
    // the fraction. Time is not counted from Init, so the waveform does not restart when the
    // entity is initialised.
    const f32 seconds = static_cast<f32>(now.mTicks) / 3000.0f;
    // Two clocks are in play: the step's time shapes the wave, while the scaler is stamped with
    // the active timeline's game clock.
    cBrisaFX::ScalerUpdate(mBrisa.GetScaler(), mWaveForm.Evaluate(seconds), ActiveGameClock());
}

void cHybridBrisaTest::Init(HybridSeed* seed) {
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedBrisaTest*>(seed);
        m_Radius = own->m_Radius;
        m_Speed = own->m_Speed;
        m_Blend = own->m_Blend;
        m_Rotate = own->m_Rotate != 0u;
    }
    m_Angle = 0.0f;
    // The placement is kept as the centre of the circle, so the entity must be in position before
    // Init runs. SimUpdate overwrites mPosition but never m_Pos.
    m_Pos = mPosition;
}

void cHybridBrisaTest::Tweak(u32 field, const void* value) {
    if (value == nullptr) {
        return;
    }
    // The numbers follow the attribute table of this kind. A new value counts from the next step;
    // the angle reached so far and the centre are kept.
    switch (field) {
        case 0: m_Radius = HybridTweakValue<f32>(value); break;
        case 1: m_Speed = HybridTweakValue<f32>(value); break;
        case 2: m_Blend = HybridTweakValue<f32>(value); break;
        case 3: m_Rotate = HybridTweakValue<u32>(value) != 0u; break;
        default: break;
    }
}

void cHybridBrisaTest::SimUpdate(const cTime&) {
    cBrisaFX::ScalerUpdate(mBrisa.GetScaler(), m_Blend, ActiveGameClock());
    // The sim rate serves as the length of a step in seconds: at 0.02 and half a turn a second,
    // the angle grows by about 0.063 radians. A negative speed runs the circle backwards.
    m_Angle += kTwoPi * m_Speed * Morwel::Clocks::Dispatcher::GetSimRate();
    const f32 c = std::cos(m_Angle);
    const f32 s = std::sin(m_Angle);
    if (m_Rotate) {
        // Facing along the circle: z along the tangent, y kept up.
        cMatrix turn;
        turn.BuildRotateY(-m_Angle);
        // Starts from the stored placement each time instead of turning mPosition further, so
        // rounding errors do not build up in the orientation.
        mPosition.Mul(turn, m_Pos);
    } else {
        mPosition = m_Pos;
    }
    // Set last, because both branches above also overwrite the position. The centre comes from
    // m_Pos: for a centre of (10, 2, 5) and radius 3, angle 0 gives (13, 2, 5) and a quarter turn
    // gives (10, 2, 8). The height does not change.
    const cVector& centre = m_Pos.GetAxisW();
    mPosition.SetAxisW(cVector(centre.x + m_Radius * c, centre.y, centre.z + m_Radius * s, 1.0f));
}

// Fills the distances from 100 down to 30 in steps of 10: entry 0 gets 100, entry 7 gets 30.
void HybridSeedBrisaControl_Init(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedBrisaControl*>(seed);
    for (u32 i = 0; i < cHybridBrisaControl::kLods; ++i) {
        own->mLod[i] = 100.0f - 10.0f * static_cast<f32>(i);
    }
}

void cHybridBrisaControl::Init(HybridSeed* seed) {
    alignas(16) HybridSeedBrisaControl defaults{};
    if (seed == nullptr) {
        HybridSeedBrisaControl_Init(&defaults);
    }
    const auto& own = seed != nullptr ? *static_cast<const HybridSeedBrisaControl*>(seed) : defaults;
    for (u32 i = 0; i < kLods; ++i) {
        // Written straight to the shared renderer; the entity keeps no copy, and nothing in this
        // class puts the former distances back.
        cParticleRender::mSingleton.mLodDistances[i] = own.mLod[i];
    }
}

void cHybridBrisaControl::Tweak(u32 field, const void* value) {
    // The bound keeps the write inside the eight distances. Nothing checks that they stay in
    // descending order.
    if (value != nullptr && field < kLods) {
        cParticleRender::mSingleton.mLodDistances[field] = HybridTweakValue<f32>(value);
    }
}

namespace {

using Follower = cHybridBrisaEffectFollower;
using Targetable = cHybridBrisaEffectTargetable;
using Blendable = cHybridBlendableBrisa;
using TableBrisa = cHybridTimeTableBrisa;
using TableGroper = cHybridTimeTableGroper;
using Blender = cHybridBrisaEffectBlender;
using BrisaTest = cHybridBrisaTest;

// Each row pairs the offset of a plugin member with its kind. The two must agree, since offsetof
// does not check the member's type, and the number in the angle brackets must match the rows.
constinit auto gHybridBrisaEffectFollowerOffsetEntries = HybridPluginTable<3>({
    {offsetof(Follower, mBrisa), ePLUGIN_BRISA},
    {offsetof(Follower, mAudio), ePLUGIN_AUDIO},
    {offsetof(Follower, mFollower), ePLUGIN_FOLLOWER},
});
constinit auto gHybridBrisaEffectTargetableOffsetEntries = HybridPluginTable<3>({
    {offsetof(Targetable, mBrisa), ePLUGIN_BRISA},
    {offsetof(Targetable, mAudio), ePLUGIN_AUDIO},
    {offsetof(Targetable, mNonCombat), ePLUGIN_NON_COMBAT},
});
constinit auto gHybridBlendableBrisaOffsetEntries = HybridPluginTable<1>({{offsetof(Blendable, m_BrisaEffect), ePLUGIN_BRISA}});
constinit auto gHybridTimeTableBrisaOffsetEntries = HybridPluginTable<1>({{offsetof(TableBrisa, m_BrisaEffect), ePLUGIN_BRISA}});
constinit auto gHybridTimeTableGroperOffsetEntries = HybridPluginTable<1>({{offsetof(TableGroper, m_Groper), ePLUGIN_GROPER}});
constinit auto gHybridBrisaEffectBlenderOffsetEntries = HybridPluginTable<1>({{offsetof(Blender, mBrisa), ePLUGIN_BRISA}});
constinit auto gHybridBrisaTestOffsetEntries = HybridPluginTable<1>({{offsetof(BrisaTest, mBrisa), ePLUGIN_BRISA}});
// Empty because this kind has no plugins; it acts through the renderer alone.
constinit auto gHybridBrisaControlOffsetEntries = HybridPluginTable<0>({});

// Exposes a field of the base seed, because the follower has no seed type of its own.
constexpr HybridAttributeEntry gHybridFilterFlagsMetaTags[] = {
    {4, 0, offsetof(HybridSeed, mFlags), 0, "FilterFlags"},
    {},
};
constexpr HybridAttributeTable gHybridFilterFlagsAttributeTable(gHybridFilterFlagsMetaTags);

constexpr HybridAttributeEntry gHybridBlendableBrisaMetaTags[] = {
    {4, 0, offsetof(HybridSeedBlendableBrisa, m_BlendZeroValue), 0, "BlendZeroValue"},
    {4, 0, offsetof(HybridSeedBlendableBrisa, m_BlendOneValue), 1, "BlendOneValue"},
    {},
};
constexpr HybridAttributeTable gHybridBlendableBrisaAttributeTable(gHybridBlendableBrisaMetaTags);

// The arrays take 8 bytes in the seed and are marked as words, where the plain values in the other
// tables take 4.
constexpr HybridAttributeEntry gHybridTimeTableBrisaMetaTags[] = {
    {8, 0, offsetof(HybridSeedTimeTable, m_NormalisedTimeInputs), 0, "Normalised time input array", eHYBRIDFIELD_WORDS},
    {8, 0, offsetof(HybridSeedTimeTable, m_StateOutputs), 1, "Brisa state output array", eHYBRIDFIELD_WORDS},
    {},
};
constexpr HybridAttributeTable gHybridTimeTableBrisaAttributeTable(gHybridTimeTableBrisaMetaTags);

// Same seed layout as the effect's time table; only the name of the second array differs.
constexpr HybridAttributeEntry gHybridTimeTableGroperMetaTags[] = {
    {8, 0, offsetof(HybridSeedTimeTable, m_NormalisedTimeInputs), 0, "Normalised time input array", eHYBRIDFIELD_WORDS},
    {8, 0, offsetof(HybridSeedTimeTable, m_StateOutputs), 1, "Groper state output array", eHYBRIDFIELD_WORDS},
    {},
};
constexpr HybridAttributeTable gHybridTimeTableGroperAttributeTable(gHybridTimeTableGroperMetaTags);

using BlenderSeed = HybridSeedBrisaEffectBlender;
// The number before each name is the field number that Tweak expects, so rows must not be
// renumbered without changing Tweak and its list.
constexpr HybridAttributeEntry gHybridBrisaEffectBlenderMetaTags[] = {
    {4, 0, offsetof(BlenderSeed, mType), 0, "Type"},
    {4, 0, offsetof(BlenderSeed, mBase), 1, "Base"},
    {4, 0, offsetof(BlenderSeed, mPhase), 2, "Phase"},
    {4, 0, offsetof(BlenderSeed, mFreq), 3, "Freq"},
    {4, 0, offsetof(BlenderSeed, mAmp), 4, "Amp"},
    {4, 0, offsetof(BlenderSeed, mClampMin), 5, "ClampMin"},
    {4, 0, offsetof(BlenderSeed, mClampMax), 6, "ClampMax"},
    {4, 0, offsetof(BlenderSeed, mBaseVariance), 7, "BaseVariance"},
    {4, 0, offsetof(BlenderSeed, mPhaseVariance), 8, "PhaseVariance"},
    {4, 0, offsetof(BlenderSeed, mFreqVariance), 9, "FreqVariance"},
    {4, 0, offsetof(BlenderSeed, mAmpVariance), 10, "AmpVariance"},
    {4, 0, offsetof(BlenderSeed, mClampMinVariance), 11, "ClampMinVariance"},
    {4, 0, offsetof(BlenderSeed, mClampMaxVariance), 12, "ClampMaxVariance"},
    {},
};
constexpr HybridAttributeTable gHybridBrisaEffectBlenderAttributeTable(gHybridBrisaEffectBlenderMetaTags);

constexpr HybridAttributeEntry gHybridBrisaTestMetaTags[] = {
    {4, 0, offsetof(HybridSeedBrisaTest, m_Radius), 0, "CircleRadius"},
    {4, 0, offsetof(HybridSeedBrisaTest, m_Speed), 1, "CircleSpeed"},
    {4, 0, offsetof(HybridSeedBrisaTest, m_Blend), 2, "BrisaBlend"},
    {4, 0, offsetof(HybridSeedBrisaTest, m_Rotate), 3, "RotateEmitter"},
    {},
};
constexpr HybridAttributeTable gHybridBrisaTestAttributeTable(gHybridBrisaTestMetaTags);

// Offsets grow by 4 because each stored float takes four bytes: LOD5 lies 20 bytes into the array.
// A change in the number of distances has to be made here, in the seed, in kLods and in the
// defaults.
constexpr HybridAttributeEntry gHybridBrisaControlMetaTags[] = {
    {4, 0, offsetof(HybridSeedBrisaControl, mLod) + 0, 0, "LOD0"},
    {4, 0, offsetof(HybridSeedBrisaControl, mLod) + 4, 1, "LOD1"},
    {4, 0, offsetof(HybridSeedBrisaControl, mLod) + 8, 2, "LOD2"},
    {4, 0, offsetof(HybridSeedBrisaControl, mLod) + 12, 3, "LOD3"},
    {4, 0, offsetof(HybridSeedBrisaControl, mLod) + 16, 4, "LOD4"},
    {4, 0, offsetof(HybridSeedBrisaControl, mLod) + 20, 5, "LOD5"},
    {4, 0, offsetof(HybridSeedBrisaControl, mLod) + 24, 6, "LOD6"},
    {4, 0, offsetof(HybridSeedBrisaControl, mLod) + 28, 7, "LOD7"},
    {},
};
constexpr HybridAttributeTable gHybridBrisaControlAttributeTable(gHybridBrisaControlMetaTags);

}  // namespace

// constinit has these records built at compile time, so they do not depend on the order in which
// static objects are constructed.
constinit HybridInfo gHybridBrisaEffectFollowerInfo("HybridBrisaEffectFollower", HybridConstruct<Follower>,
                                                    gHybridBrisaEffectFollowerOffsetEntries.data(), &Follower::mBaseID,
                                                    sizeof(Follower), sizeof(HybridSeed),
                                                    &gHybridFilterFlagsAttributeTable, nullptr);
// Uses the base seed and has no attribute table, so no named fields are registered for this kind.
constinit HybridInfo gHybridBrisaEffectTargetableInfo("HybridBrisaEffectTargetable", HybridConstruct<Targetable>,
                                                      gHybridBrisaEffectTargetableOffsetEntries.data(),
                                                      &Targetable::mBaseID, sizeof(Targetable), sizeof(HybridSeed),
                                                      nullptr, nullptr);
constinit HybridInfo gHybridBlendableBrisaInfo("HybridBlendableBrisa", HybridConstruct<Blendable>,
                                               gHybridBlendableBrisaOffsetEntries.data(), &Blendable::mBaseID,
                                               sizeof(Blendable), sizeof(HybridSeedBlendableBrisa),
                                               &gHybridBlendableBrisaAttributeTable, nullptr);
constinit HybridInfo gHybridTimeTableBrisaInfo("HybridTimeTableBrisa", HybridConstruct<TableBrisa>,
                                               gHybridTimeTableBrisaOffsetEntries.data(), &TableBrisa::mBaseID,
                                               sizeof(TableBrisa), sizeof(HybridSeedTimeTable),
                                               &gHybridTimeTableBrisaAttributeTable, nullptr);
constinit HybridInfo gHybridTimeTableGroperInfo("HybridTimeTableGroper", HybridConstruct<TableGroper>,
                                                gHybridTimeTableGroperOffsetEntries.data(), &TableGroper::mBaseID,
                                                sizeof(TableGroper), sizeof(HybridSeedTimeTable),
                                                &gHybridTimeTableGroperAttributeTable, nullptr);
// The last argument is the function Init also calls when it gets no seed, which keeps the defaults
// in one place.
constinit HybridInfo gHybridBrisaEffectBlenderInfo("HybridBrisaEffectBlender", HybridConstruct<Blender>,
                                                   gHybridBrisaEffectBlenderOffsetEntries.data(), &Blender::mBaseID,
                                                   sizeof(Blender), sizeof(HybridSeedBrisaEffectBlender),
                                                   &gHybridBrisaEffectBlenderAttributeTable,
                                                   HybridSeedBrisaEffectBlender_Init);
constinit HybridInfo gHybridBrisaTestInfo("HybridBrisaTest", HybridConstruct<BrisaTest>,
                                          gHybridBrisaTestOffsetEntries.data(), &BrisaTest::mBaseID, sizeof(BrisaTest),
                                          sizeof(HybridSeedBrisaTest), &gHybridBrisaTestAttributeTable, nullptr);
constinit HybridInfo gHybridBrisaControlInfo("HybridBrisaControl", HybridConstruct<cHybridBrisaControl>,
                                             gHybridBrisaControlOffsetEntries.data(), &cHybridBrisaControl::mBaseID,
                                             sizeof(cHybridBrisaControl), sizeof(HybridSeedBrisaControl),
                                             &gHybridBrisaControlAttributeTable, HybridSeedBrisaControl_Init);
