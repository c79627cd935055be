#include "plugins/camera/PluginQuorvaneRailCamera.h"

#include "hybrid_system/HybridManager.h"

namespace {

using Seed = PluginSeedQuorvaneRailCamera;

constexpr HybridAttributeEntry kMetaTags[] = {
    {4, 0, offsetof(Seed, mFOV), 0, "FOV"},
    {4, 0, offsetof(Seed, mNearClip), 1, "NearClip"},
    {4, 0, offsetof(Seed, mFarClip), 2, "FarClip"},
    {4, 0, offsetof(Seed, mRailBezier), 3, "RailBezier"},
    {4, 0, offsetof(Seed, mGuideBezier), 4, "GuideBezier"},
    {4, 0, offsetof(Seed, mForwardWanderLimit), 5, "ForwardWanderLimit"},
    {4, 0, offsetof(Seed, mForwardWanderGuide), 6, "ForwardWanderGuide"},
    {4, 0, offsetof(Seed, mLookSpringStiffness), 7, "LookSpringStiffness"},
    {4, 0, offsetof(Seed, mPositionSpringStiffness), 8, "PositionSpringStiffness"},
    {4, 0, offsetof(Seed, mRailCam), 9, "RailCam"},
    {16, 0, offsetof(Seed, mOffset), 10, "Offset"},
    {},
};
constexpr HybridAttributeTable kAttributeTable(kMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginQuorvaneRailCameraInfo("PluginQuorvaneRailCamera", &PluginQuorvaneRailCamera::mBaseID,
                                                         PluginQuorvaneRailCamera::kKind, sizeof(PluginQuorvaneRailCamera),
                                                         sizeof(Seed), &kAttributeTable,
                                                         &PluginQuorvaneRailCamera::SeedDefaults);

void PluginQuorvaneRailCamera::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mFOV = 45.0f;
    own->mNearClip = 0.1f;
    own->mFarClip = 5000.0f;
    own->mLookSpringStiffness = 100.0f;
    own->mPositionSpringStiffness = 100.0f;
}

void PluginQuorvaneRailCamera::Init(HybridPluginSeed* seed) {
    if (seed == nullptr) {
        return;
    }
    const auto* own = static_cast<const Seed*>(seed);
    mFOV = own->mFOV;
    mNearClip = own->mNearClip;
    mFarClip = own->mFarClip;
    mRailID = own->mRailBezier;
    mGuideID = own->mGuideBezier;
    mForwardWanderLimit = own->mForwardWanderLimit;
    mForwardWanderGuide = own->mForwardWanderGuide;
    mLookSpringStiffness = own->mLookSpringStiffness;
    mPositionSpringStiffness = own->mPositionSpringStiffness;
    mRailCam = own->mRailCam != 0u;
    mOffset = cVector(own->mOffset[0], own->mOffset[1], own->mOffset[2], own->mOffset[3]);
    mpRailBezier = nullptr;
    mpGuideBezier = nullptr;
}

void PluginQuorvaneRailCamera::SetupRailData() {
    if (mpRailBezier != nullptr && mpGuideBezier != nullptr) {
        return;
    }
    if (mpRailBezier == nullptr && mRailID != 0) {
        mpRailBezier = gHybridManager.GetpHybridFromEntityNameHash(mRailID);
    }
    if (mpGuideBezier == nullptr && mGuideID != 0) {
        mpGuideBezier = gHybridManager.GetpHybridFromEntityNameHash(mGuideID);
    }
}
