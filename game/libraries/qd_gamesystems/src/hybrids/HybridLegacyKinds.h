#pragma once
// Kinds that older level data places: a curve other kinds and plugins evaluate, two path markers, a
// splash trigger, a self-switching skinned object and a sky scrolled by the time of day. Only the curve
// is reached from the party game's own code (the rail-camera plugin evaluates curve entities); the
// others run only when an entity file names them. Main thread only.
#include "Common/Endian.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/BezierAttribute.h"
#include "hybrid_system/Hybrid.h"
#include "mailbox/PostOffice.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/lip_sync/PluginLipSync.h"
#include "plugins/region/PluginTrigger.h"
#include "plugins/render/PluginRender.h"
#include "plugins/rfw/cPluginModel.h"
#include "plugins/verlet/PluginVerlet.h"

class cVodezWriter;

// A curve seed field: the vector count and the vectors' address in the entity file.
struct HybridCurveField {
    Zeph::Endian::BigU32 mCount;
    Ptr32<BezierVector> mpData;

    BezierAttribute Get() const {
        BezierAttribute curve;
        curve.mCount = mCount;
        curve.mpData = mpData.Get();
        return curve;
    }
};
static_assert(sizeof(HybridCurveField) == 8);

struct HybridSeedBezier : HybridSeed {
    HybridCurveField m_Bezier;  // "Bezier"
};

// A curve of control points. A curve with none has no segment: every search answers segment 0,
// parameter 0 and the origin.
class cHybridBezier : public Hybrid {
public:
    void Init(HybridSeed* seed) override;

    // The point at t in [0, 1] over the whole curve.
    cVector Evaluate(float t) const { return m_Bezier.Evaluate(t); }
    s32 GetControlPointCount() const { return m_Bezier.GetControlPointCount(); }
    float GetCummulativeLengthToControlPoint(s32 segment, float u) { return m_Bezier.GetCummulativeLengthToControlPoint(segment, u); }
    cVector EvaluateFromControlPoint(s32 segment, float u) const { return m_Bezier.EvaluateFromControlPoint(segment, u); }
    float GetLength() { return m_Bezier.GetLength(); }
    float GetLocatorOnBezierDnC(const cVector& position, s32 iterations) const {
        return m_Bezier.GetLocatorOnBezierDnC(position, iterations);
    }
    s32 GetClosestControlPoint(const cVector& position) const { return m_Bezier.GetClosestControlPoint(position, true, true); }
    float GetTOnBezierIterate(const cVector& position) { return m_Bezier.GetTOnBezierIterate(position); }
    float GetTfromControlPoint(s32 segment, float u) const { return m_Bezier.ConvertIUToT(segment, u); }
    // The parameter on one segment nearest the point: ten halvings of a step from the middle.
    float GetUOnSegment(s32 segment, const cVector& position) const { return m_Bezier.GetUOnSegment(segment, position); }
    // The nearest point over every segment, the first segment winning ties.
    cVector GetClosestPointOnSpline(const cVector& position, s32& segment, float& u) const {
        return m_Bezier.GetClosestPointOnSpline(position, segment, u);
    }

    BezierAttribute m_Bezier;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

struct HybridSeedBezierDeviation : HybridSeed {
    Zeph::Endian::BigF32 mNpcDeviation;  // "NPC Deviation"
    Zeph::Endian::BigF32 mDeviation;     // "Deviation"
};

// A path marker: two deviation factors and a path parameter.
class cHybridBezierDeviation : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void SimUpdate(const cTime& time) override;

    float GetTPath() const { return m_TPath; }
    void SetTPath(float t) { m_TPath = t; }
    float GetDeviation() const { return m_Deviation; }
    float GetNpcDeviation() const { return m_NpcDeviation; }

    float m_Deviation = 0.0f;     // the seed's second field
    float m_NpcDeviation = 0.0f;  // "NPC Deviation"
    float m_TPath = 0.0f;
    u8 m_FirstUpdate : 1 = 0;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

enum EBezierNpcSpeed : u32 {
    eBEZIER_NPC_SPEED_SLOW = 0,
    eBEZIER_NPC_SPEED_NORMAL = 1,
    eBEZIER_NPC_SPEED_FAST = 2,
};

struct HybridSeedBezierNpcSpeed : HybridSeed {
    Zeph::Endian::BigU32 mNpcSpeed;  // "NpcSpeed"
};

// A path marker with a character speed class.
class cHybridBezierNpcSpeed : public Hybrid {
public:
    void Init(HybridSeed* seed) override;

    EBezierNpcSpeed m_NpcSpeed = eBEZIER_NPC_SPEED_SLOW;
    float m_TValueOnSpline = 0.0f;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

struct HybridSeedSplasher : HybridSeed {
    HybridRefArray mEffects;  // "Effects"
};

// A trigger volume that fires pooled effect entities where something enters.
class cHybridSplasher : public Hybrid {
public:
    void Create() override { mMailBox.Init(); }
    void Destroy() override { mMailBox.Deinit(); }
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    cPrivateMailbox* GetMailBox() override { return &mMailBox; }

    // The next pooled effect with an effect plugin, taken in turn, jumps to the entity's x and z
    // (keeping its own height), starts and plays its sound; nothing when no pooled entity has an effect.
    void TriggerSplash(const Hybrid& entity);

    PluginTrigger mTriggerBox;
    HybridRefArray mEffectPool{};
    u32 mNextEffectIndex = 0;
    cPrivateMailbox mMailBox;
    u32 mSplashes = 0;  // effects started

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

struct HybridSeedTrinityObject : HybridSeed {
    Zeph::Endian::BigU32 mIdentifier;  // "Identifier"
};

// A skinned, cloth-simulated, lip-synced object that switches itself off on its first step.
class cHybridTrinityObject : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void SimUpdate(const cTime& time) override;

    PluginRenderSkinned mRenderSkinned;
    PluginRenderSkinnedSubordinate mSubordinate;
    PluginAnimate mAnimate;
    PluginVerlet mVerlet;
    PluginLipSync mLipSync;
    PluginGroper mGroper;
    bool m_TurnOff = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

// A sky model whose texture scrolls with the normalised time of day: the translation x of the
// "UV_MATRIX" variable on the model's node.
class cHybridTimeOfDaySky : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void PreUpdate() override;
    void DeInit() override;
    // When the day wrapped since the last step, last - 1 is written first at the last step's time, so
    // the interpolation runs forwards into the new day.
    void SimUpdate(const cTime& time) override;

    cPluginModel m_SkyModel;
    cVodezWriter* mp_TimeOfDay_UV = nullptr;
    float m_LastNormalisedTimeOfDay = 0.0f;
    cTime m_LastUpdateTime{0};

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridInfo gHybridBezierInfo;
extern constinit HybridInfo gHybridBezierDeviationInfo;
extern constinit HybridInfo gHybridBezierNpcSpeedInfo;
extern constinit HybridInfo gHybridSplasherInfo;
extern constinit HybridInfo gHybridTrinityObjectInfo;
extern constinit HybridInfo gHybridTimeOfDaySkyInfo;
