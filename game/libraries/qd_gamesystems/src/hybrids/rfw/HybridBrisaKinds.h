#pragma once
// Effect kinds besides the plain effect: an effect that follows another entity, one a non-combat
// action can target, and those that drive their effect's intensity (its scaler) from data: the time
// of day, a waveform, a fixed test circle; and the one that sets the particle renderer's level-of-detail
// distances. Scalers are stamped with the game clock of the active timeline.
#include "ParticleWaveForm.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/noncombat/PluginNonCombat.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/shared/PluginFollower.h"

class cHybridBrisaEffectFollower : public Hybrid {
public:
    // Updates in band 1, after what it follows.
    void Init(HybridSeed* seed) override;

    PluginBrisa mBrisa;
    PluginAudio mAudio;
    PluginFollower mFollower;

    static inline u32 mBaseID = 0;
};

class cHybridBrisaEffectTargetable : public Hybrid {
public:
    PluginBrisa mBrisa;
    PluginAudio mAudio;
    PluginNonCombat mNonCombat;

    static inline u32 mBaseID = 0;
};

struct HybridSeedBlendableBrisa : HybridSeed {
    Zeph::Endian::BigF32 m_BlendZeroValue;
    Zeph::Endian::BigF32 m_BlendOneValue;
};

// Holds two blend values that nothing reads.
class cHybridBlendableBrisa : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void SimUpdate(const cTime&) override {}

    PluginBrisa m_BrisaEffect;
    f32 m_BlendZeroValue = 0.0f;
    f32 m_BlendOneValue = 0.0f;

    static inline u32 mBaseID = 0;
};

// Both time tables: normalised times of day in, effect intensities or groper values out.
struct HybridSeedTimeTable : HybridSeed {
    HybridWordArray m_NormalisedTimeInputs;  // floats
    HybridWordArray m_StateOutputs;          // signed (effect) or unsigned (groper) words
};

class cHybridTimeTableBrisa : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    // The intensity interpolated between the two inputs about the time of day; at the last input the
    // pair is (0, 0), so the first output is given there (the day wraps to its start).
    void SimUpdate(const cTime&) override;

    PluginBrisa m_BrisaEffect;
    f32 m_MaxNumBrisaStates = 0.0f;
    HybridWordArray m_NormalisedTimeInputs{};
    HybridWordArray m_BrisaStateOutputs{};

    static inline u32 mBaseID = 0;
};

class cHybridTimeTableGroper : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    // The output of the first input not below the time of day, given to the groper when it changes.
    void SimUpdate(const cTime&) override;

    PluginGroper m_Groper;
    f32 m_MaxNumGroperStates = 0.0f;
    HybridWordArray m_NormalisedTimeInputs{};
    HybridWordArray m_GroperStateOutputs{};
    u32 mCurrentValue = 0xFFFFFFFFu;

    static inline u32 mBaseID = 0;
};

struct HybridSeedBrisaEffectBlender : HybridSeed {
    Zeph::Endian::BigU32 mType;
    Zeph::Endian::BigF32 mBase;
    Zeph::Endian::BigF32 mPhase;
    Zeph::Endian::BigF32 mFreq;
    Zeph::Endian::BigF32 mAmp;
    Zeph::Endian::BigF32 mClampMin;
    Zeph::Endian::BigF32 mClampMax;
    Zeph::Endian::BigF32 mBaseVariance;
    Zeph::Endian::BigF32 mPhaseVariance;
    Zeph::Endian::BigF32 mFreqVariance;
    Zeph::Endian::BigF32 mAmpVariance;
    Zeph::Endian::BigF32 mClampMinVariance;
    Zeph::Endian::BigF32 mClampMaxVariance;
};
void HybridSeedBrisaEffectBlender_Init(HybridSeed* seed);

// The effect's intensity follows a waveform of the step's time in seconds.
class cHybridBrisaEffectBlender : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    // Field 0 (type) takes a word, 1 to 12 a float each.
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& now) override;

    PluginBrisa mBrisa;
    cParticleWaveForm mWaveForm{};

    static inline u32 mBaseID = 0;
};

struct HybridSeedBrisaTest : HybridSeed {
    Zeph::Endian::BigF32 m_Radius;
    Zeph::Endian::BigF32 m_Speed;
    Zeph::Endian::BigF32 m_Blend;
    Zeph::Endian::BigU32 m_Rotate;
};

// A development aid: the effect at a fixed intensity, carried round a horizontal circle about where it
// was placed (m_Speed turns a second).
class cHybridBrisaTest : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& now) override;

    PluginBrisa mBrisa;
    f32 m_Radius = 0.0f;
    f32 m_Speed = 0.0f;
    f32 m_Blend = 0.0f;
    bool m_Rotate = false;
    f32 m_Angle = 0.0f;
    cMatrix m_Pos;

    static inline u32 mBaseID = 0;
};

struct HybridSeedBrisaControl : HybridSeed {
    Zeph::Endian::BigF32 mLod[8];
};
void HybridSeedBrisaControl_Init(HybridSeed* seed);

// Sets the particle renderer's eight level-of-detail distances; the latest one initialised wins.
class cHybridBrisaControl : public Hybrid {
public:
    static constexpr u32 kLods = 8;

    void Init(HybridSeed* seed) override;
    // Field i sets distance i (0 to 7).
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime&) override {}

    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridBrisaEffectFollowerInfo;
extern constinit HybridInfo gHybridBrisaEffectTargetableInfo;
extern constinit HybridInfo gHybridBlendableBrisaInfo;
extern constinit HybridInfo gHybridTimeTableBrisaInfo;
extern constinit HybridInfo gHybridTimeTableGroperInfo;
extern constinit HybridInfo gHybridBrisaEffectBlenderInfo;
extern constinit HybridInfo gHybridBrisaTestInfo;
extern constinit HybridInfo gHybridBrisaControlInfo;
