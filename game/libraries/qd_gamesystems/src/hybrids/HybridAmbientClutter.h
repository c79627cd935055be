#pragma once
// "HybridAmbientClutter": a loose prop that finds the object beneath it once, a second after it starts,
// rides along with that object, lifts, bobs and trails behind while the object is disturbed, settles
// when it is still and level (one landing sound per landing), and floats up, shrinks and hides when
// the object is left tilted.
//  - One update per logic step (1/25 s); every rate below is per update, not per second.
//  - All maths in float: the ground test fires on the one update whose countdown lies in [-step, 0).
// Main thread only.
#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/collision_audio/PluginCollisionAudio.h"
#include "plugins/render/PluginRender.h"

struct HybridSeedAmbientClutter : HybridSeed {
    Zeph::Endian::BigF32 mHeightOffset;  // "HeightOffset", 1.0 unless the file gives one
};

class cHybridAmbientClutter : public Hybrid {
public:
    static constexpr u32 kTrail = 10;
    static constexpr s32 kMaxLag = 8;
    static constexpr f32 kMinHeightOffset = 0.001f;
    static constexpr f32 kGroundTestDepth = 2.0f;  // units below the starting translation
    static constexpr f32 kDisturbed = 0.01f;
    static constexpr f32 kLevel = 0.93f;           // dot of the Y axes: about 21.6 degrees of tilt
    static constexpr f32 kSettleReach = 0.05f;
    static constexpr f32 kRisePerUpdate = 0.04f;

    // The ground test's cast, replaceable by tests (PhysicsHelper::CastRay's form).
    using CastRayFn = bool (*)(const cVector& start, const cVector& end, const bool& option, u32 filter, f32& fraction,
                               cVector& normal, u32* tag, Hybrid** entity);
    static CastRayFn msCastRay;
    // Changes to landed since start-up, for the run report.
    static inline u32 msLandings = 0;

    static void SeedDefaults(HybridSeed* seed);

    void Init(HybridSeed* seed) override;
    // 0: the height offset, raised to 0.001 when smaller; other fields are ignored.
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& time) override;
    // On the change to landed, with an object beneath, one collision sound against that object.
    void SetLandedState(bool landed);

    Hybrid* GetAssociatedHybrid() const { return m_AssociatedHybrid.GetpHybrid(); }

    PluginRender mRender;
    PluginCollisionAudio mCollisionAudio;
    bool mbLanded = false;
    f32 m_TestTimeCountDown = 1.0f;  // seconds to the ground test
    f32 m_SinTime = 0.0f;            // seconds of bobbing
    f32 m_TimeStep = 0.0f;           // the logic step, seconds
    f32 m_MaxDistance = 40.0f;       // not read by the update
    f32 m_HeightOffset = 1.0f;       // lift when disturbed
    f32 m_TrackingHeight = 0.0f;     // current lift
    s32 m_ObjectAssociated = 0;
    cMatrix m_DesiredLocation;  // rest placement in the frame of the object beneath
    cMatrix m_StartingPos;      // the file's placement; never changed
    // The object beneath. A reference rather than a pointer: an object that goes away while the clutter
    // stays leaves it as if nothing were beneath.
    HybridRef m_AssociatedHybrid;
    cMatrix m_AssociatedMatrix;
    cMatrix m_PreviousAssociatedMatrix;
    cVector m_OldPos[kTrail];  // lifted rest positions, oldest first
    s32 m_LagArray = 0;        // 0 to 8: quiet updates still owed before settling
    bool m_TargetingLit = false;

    static inline u32 mBaseID = 0;

private:
    void GroundTest();
};

extern constinit HybridInfo gHybridAmbientClutterInfo;
