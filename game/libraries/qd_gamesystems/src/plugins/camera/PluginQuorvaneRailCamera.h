#pragma once
// Plugin kind 89, on each camera-shot entity of the party game: the lens, clip distances, spring
// stiffnesses and look offset the shared rail camera takes when it moves to the shot, and the rail and
// guide curve entities of the shot (named by entity-name hash, resolved on first use).
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

struct PluginSeedQuorvaneRailCamera : HybridPluginSeed {
    Zeph::Endian::BigF32 mFOV;
    Zeph::Endian::BigF32 mNearClip;
    Zeph::Endian::BigF32 mFarClip;
    Zeph::Endian::BigU32 mRailBezier;   // entity-name hash of the rail curve, 0 for none
    Zeph::Endian::BigU32 mGuideBezier;  // entity-name hash of the guide curve, 0 for none
    Zeph::Endian::BigF32 mForwardWanderLimit;
    Zeph::Endian::BigF32 mForwardWanderGuide;
    Zeph::Endian::BigF32 mLookSpringStiffness;
    Zeph::Endian::BigF32 mPositionSpringStiffness;
    Zeph::Endian::BigU32 mRailCam;
    u8 mPad[8];
    Zeph::Endian::BigF32 mOffset[4];
};
static_assert(sizeof(PluginSeedQuorvaneRailCamera) == 80 && offsetof(PluginSeedQuorvaneRailCamera, mOffset) == 64);

class PluginQuorvaneRailCamera : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_QUORVANE_RAIL_CAMERA;

    void Init(HybridPluginSeed* seed) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    // Looks the rail and guide curve entities up, unless both are resolved already.
    void SetupRailData();

    float mFOV = 45.0f;
    float mNearClip = 0.1f;
    float mFarClip = 5000.0f;
    float mForwardWanderLimit = 0.0f;
    float mForwardWanderGuide = 0.0f;
    float mLookSpringStiffness = 100.0f;
    float mPositionSpringStiffness = 100.0f;
    Hybrid* mpRailBezier = nullptr;
    Hybrid* mpGuideBezier = nullptr;
    bool mRailCam = false;
    cVector mOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    u32 mGuideID = 0;
    u32 mRailID = 0;

    static inline u32 mBaseID = kHybridNoTypeIndex;
    static void SeedDefaults(HybridPluginSeed* seed);
};

extern constinit HybridPluginInfo gPluginQuorvaneRailCameraInfo;
