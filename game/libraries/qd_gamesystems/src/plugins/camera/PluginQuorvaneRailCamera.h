#pragma once
// Plugin kind 89, on each camera-shot entity of the party game: a shot registered under its entity's
// name, with the lens, clip distances, spring stiffnesses and look offset the shared rail camera takes
// when it moves to the shot, and the rail and guide curve entities of the shot (named by resource
// identifier). The rail camera reads the fields; the plugin has no step of its own. Main thread only.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/camera/PluginBaseCamera.h"
#include "plugins/shared/ResourceIdentifier.h"

struct PluginSeedQuorvaneRailCamera : HybridPluginSeed {
    Zeph::Endian::BigF32 mFOV;       // degrees
    Zeph::Endian::BigF32 mNearClip;
    Zeph::Endian::BigF32 mFarClip;
    ResourceIdentifierBE mRailBezier;   // "RailPath": word 0 is the rail curve entity's name hash
    ResourceIdentifierBE mGuideBezier;  // "GuidePath": the guide curve entity
    Zeph::Endian::BigF32 mForwardWanderLimit;
    Zeph::Endian::BigF32 mForwardWanderGuide;
    Zeph::Endian::BigF32 mLookSpringStiffness;
    Zeph::Endian::BigF32 mPositionSpringStiffness;
    u8 mPad[4];
    Zeph::Endian::BigF32 mOffset[4];  // "LookOffset"
};
static_assert(sizeof(PluginSeedQuorvaneRailCamera) == 96 && offsetof(PluginSeedQuorvaneRailCamera, mRailBezier) == 28 &&
              offsetof(PluginSeedQuorvaneRailCamera, mOffset) == 80);

class PluginQuorvaneRailCamera : public PluginBaseCamera {
public:
    static constexpr u32 kKind = ePLUGIN_QUORVANE_RAIL_CAMERA;

    // Registers the shot under the entity's name, its clip distances in the shot state; the rest into
    // the fields, the curves looked up at once.
    void Init(HybridPluginSeed* seed) override;
    void DeInit() override { CameraShotBase::DeInit(); }
    u32 GetTypeID() const override { return mBaseID; }

    // Looks the rail and guide curve entities up by their identifiers. Every call looks again, so a
    // curve loaded after the shot is found, and one unloaded since is never kept.
    void SetupRailData();
    // Where the camera stands on the rail for a point `p`: the rail at p's share along the guide, moved
    // sideways by its wander (see the .cpp). `p` unchanged when either curve entity is missing or is not
    // a curve.
    cVector SpecifyGuidePosition(const cVector& p);

    float mFOV = 60.0f;
    float mForwardWanderLimit = 0.0f;
    float mForwardWanderGuide = 0.0f;
    float mLookSpringStiffness = 100.0f;
    float mPositionSpringStiffness = 100.0f;
    Hybrid* mpRailBezier = nullptr;
    Hybrid* mpGuideBezier = nullptr;
    bool mRailCam = false;
    cVector mOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    ResourceIdentifier mGuideID;
    ResourceIdentifier mRailID;

    static inline u32 mBaseID = kHybridNoTypeIndex;
    static void SeedDefaults(HybridPluginSeed* seed);
};

extern constinit HybridPluginInfo gPluginQuorvaneRailCameraInfo;
