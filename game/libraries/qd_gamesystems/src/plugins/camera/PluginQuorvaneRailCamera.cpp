/*
 * Maps a point to a position on or beside a rail by means of a second curve, the guide. Init
 * copies the seed, keeps the identifiers of both curves and looks them up; SpecifyGuidePosition
 * looks them up again, measures the point against the guide and evaluates the rail at the matching
 * place. Clip distances go straight into the shot state, while the field of view, offset and
 * spring values stay in the plugin's own members.
 */
#include "plugins/camera/PluginQuorvaneRailCamera.h"

#include <cmath>

#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridLegacyKinds.h"

namespace {

using Seed = PluginSeedQuorvaneRailCamera;

constexpr HybridAttributeEntry kMetaTags[] = {
    {4, 0, offsetof(Seed, mFOV), 0, "FOV"},
    {4, 0, offsetof(Seed, mNearClip), 1, "NearClip"},
    {4, 0, offsetof(Seed, mFarClip), 2, "FarClip"},
    {16, 0, offsetof(Seed, mRailBezier), 3, "RailPath"},
    {16, 0, offsetof(Seed, mGuideBezier), 4, "GuidePath"},
    {4, 0, offsetof(Seed, mForwardWanderLimit), 5, "ForwardWanderLimit"},
    {4, 0, offsetof(Seed, mForwardWanderGuide), 6, "ForwardWanderGuide"},
    {4, 0, offsetof(Seed, mLookSpringStiffness), 7, "LookSpringStiffness"},
    {4, 0, offsetof(Seed, mPositionSpringStiffness), 8, "PositionSpringStiffness"},
    {16, 0, offsetof(Seed, mOffset), 9, "LookOffset"},
    {},
};
constexpr HybridAttributeTable kAttributeTable(kMetaTags);

// The curve entity an identifier names; an empty identifier names none.
Hybrid* FindCurve(const ResourceIdentifier& id) {
    return id.IsNull() ? nullptr : gHybridManager.GetpHybridFromGUID(&id.m_Data[0]);
}

// The type index is compared before the cast, so an identifier that names an entity of another
// kind counts as no curve instead of being read as one.
const cHybridBezier* AsCurve(const Hybrid* entity) {
    return entity != nullptr && entity->mTypeID == cHybridBezier::mBaseID ? static_cast<const cHybridBezier*>(entity)
                                                                          : nullptr;
}

float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

constinit HybridPluginInfo gPluginQuorvaneRailCameraInfo("PluginQuorvaneRailCamera", &PluginQuorvaneRailCamera::mBaseID,
                                                         PluginQuorvaneRailCamera::kKind, sizeof(PluginQuorvaneRailCamera),
                                                         sizeof(Seed), &kAttributeTable,
                                                         &PluginQuorvaneRailCamera::SeedDefaults);

// A wander guide of 0 makes SpecifyGuidePosition stay on the rail. The two curve identifiers are
// not set here.
void PluginQuorvaneRailCamera::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mFOV = 60.0f;
    own->mNearClip = 0.1f;
    own->mFarClip = 1000.0f;
    own->mForwardWanderLimit = 0.0f;
    own->mForwardWanderGuide = 0.0f;
    own->mLookSpringStiffness = 100.0f;
    own->mPositionSpringStiffness = 100.0f;
    for (auto& word : own->mOffset) {
        word = 0.0f;
    }
}

void PluginQuorvaneRailCamera::Init(HybridPluginSeed* seed) {
    // The shot takes the entity's name, or null without an entity, and is set up even when the
    // seed is null.
    CameraShotBase::Init(mpHybrid != nullptr ? mpHybrid->mpEntityName : nullptr, true);
    if (seed == nullptr) {
        return;
    }
    const auto* own = static_cast<const Seed*>(seed);
    m_State.m_FarClipDistance = own->mFarClip;
    m_State.m_NearClipDistance = own->mNearClip;
    mFOV = own->mFOV;
    mOffset = cVector(own->mOffset[0], own->mOffset[1], own->mOffset[2], own->mOffset[3]);
    mForwardWanderLimit = own->mForwardWanderLimit;
    mForwardWanderGuide = own->mForwardWanderGuide;
    mGuideID = own->mGuideBezier.Get();
    mRailID = own->mRailBezier.Get();
    mpRailBezier = nullptr;
    mpGuideBezier = nullptr;
    // Reads both identifiers, so it must follow their assignment.
    SetupRailData();
    mLookSpringStiffness = own->mLookSpringStiffness;
    mPositionSpringStiffness = own->mPositionSpringStiffness;
}

void PluginQuorvaneRailCamera::SetupRailData() {
    mpGuideBezier = FindCurve(mGuideID);
    mpRailBezier = FindCurve(mRailID);
}

// The guide's straight line from its start G0 to its end G1 measures how far along p is (t, 0 to 1) and
// how far to the side (s, along c = up x -n, 0 to the wander guide); the rail at t, moved by s / guide x
// limit along c.
cVector PluginQuorvaneRailCamera::SpecifyGuidePosition(const cVector& p) {
    // Looking the curves up on each call avoids using a pointer kept from an earlier call after
    // its entity has gone.
    SetupRailData();
    const cHybridBezier* guide = AsCurve(mpGuideBezier);
    const cHybridBezier* rail = AsCurve(mpRailBezier);
    if (guide == nullptr || rail == nullptr) {
        return p;
    }
    const cVector g0 = guide->Evaluate(0.0f);
    const cVector g1 = guide->Evaluate(1.0f);
    const cVector d(g1.x - g0.x, g1.y - g0.y, g1.z - g0.z, 0.0f);
    const cVector toP(p.x - g0.x, p.y - g0.y, p.z - g0.z, 0.0f);
    const float lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
    // A guide that starts where it ends gives no direction: the rail's start, with no wander.
    if (!(lengthSquared > 0.0f)) {
        return rail->Evaluate(0.0f);
    }
    // With G0 (0, 0, 0), G1 (10, 0, 0) and p (4, 0, 3), t is 40 / 100 = 0.4; points before the
    // start or past the end are held at 0 or 1.
    const float t = Clamp((toP.x * d.x + toP.y * d.y + toP.z * d.z) / lengthSquared, 0.0f, 1.0f);
    const cVector r = rail->Evaluate(t);
    // Keeps the division by the wander guide below away from zero.
    if (!(mForwardWanderGuide > 0.001f)) {
        return r;
    }
    const float length = std::sqrt(lengthSquared);
    const cVector n(d.x / length, d.y / length, d.z / length, 0.0f);
    const cVector c(-n.z, 0.0f, n.x, 0.0f);
    // In the same example n is (1, 0, 0) and c is (0, 0, 1), so s is 3; with a wander guide of 6
    // and a limit of 2 the rail point moves by 1 along z. A p at z -3 gives s 0 and no shift, so
    // the wander goes to one side only.
    const float s = Clamp(c.x * toP.x + c.z * toP.z, 0.0f, mForwardWanderGuide);
    const float along = s / mForwardWanderGuide * mForwardWanderLimit;
    return cVector(r.x + along * c.x, r.y, r.z + along * c.z, 0.0f);
}
