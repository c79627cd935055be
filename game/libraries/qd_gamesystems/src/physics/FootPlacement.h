#pragma once
// Per-foot state of the characters' foot inverse kinematics and the tilt that lays a foot on sloped
// ground. The animation plugin owns two, casts the ground rays and runs the IK with this state; the tilt
// uses the game's cQuat convention.
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "platform/types.h"

struct SkeletonIKSetup {
    cVector m_UnknownBendAxisLS = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_TargetPlacedBonePositionMS = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    s16 m_FixedBoneIndex = -1;
    s16 m_UnknownBoneIndex = -1;
    s16 m_PlacedBoneIndex = -1;
    s16 pad = 0;
    f32 m_Gain = 0.0f;
    f32 m_MaximumStraightness = 0.0f;
};

class FootPlacement {
public:
    struct SetupInfo {
        SkeletonIKSetup m_TwoBoneIkSetup;
        s16 m_ToeIx = -1;
        f32 m_AnklePlantedHeight = 0.0f;
        f32 m_AnkleRaisedHeight = 0.0f;
        f32 m_AnkleHeightMax = 0.0f;
        f32 m_AnkleHeightMin = 0.0f;
        f32 m_CosineClockwiseMaxFootRotateAngle = 0.0f;
        f32 m_CosineAntiMaxFootRotateAngle = 0.0f;
    };

    class RayCastInterface {
    public:
        virtual ~RayCastInterface() = default;
        virtual bool CastRay(const cVector& start, const cVector& end, f32& fraction, cVector& normal) = 0;
    };

    void Reset();
    void Init(const SetupInfo& setup);
    // out = the foot's matrix tilted onto the ground of that normal, blended by gain (0 to 1) with the
    // foot's own rotation; extra, when given, is a further rotation.
    void FixOrientation(cMatrix& out, const cVector& groundNormal, const cMatrix& foot, f32 gain,
                        const cMatrix* extra) const;

    SetupInfo m_SetupInfo;
    f32 m_DampedGain = 0.0f;
    f32 m_PreviousWSGroundY = 0.0f;
    cVector m_PreviousWSGroundNormal = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    f32 m_PreviousFootDisplacement = 0.0f;
    bool m_LockedFootPositionValid = false;
    bool m_PreviousRayCastValid = false;
    bool m_PreviousLockedFootPositionValid = false;
    bool m_LockedLastFrame = false;
    f32 m_ReleaseGain = 1.0f;
    cVector m_FootPositionForLockingWS = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_Foot2dLeftDirnForLockingWS = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_FootLockDampValue = 0.0f;
};
