/*
 * Moves a loose prop that rests on another entity: it floats up while that entity moves, settles
 * back when it is calm, and rises, shrinks and vanishes if its resting place has tipped over. Init
 * stores the starting pose, and about one second later SimUpdate casts a single ray down to find
 * the entity beneath. From then on the prop's pose relative to that entity gives a rest pose each
 * update, and one tracking height drives the lift, the trailing and the bobbing. Without an entity
 * beneath, the prop stays at its starting pose.
 */
#include "hybrids/HybridAmbientClutter.h"

#include <algorithm>
#include <cmath>

#include "Common/PlatformTrace.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridKind.h"
#include "physics/PhysicsHelper.h"
#include "plugins/noncombat/PluginNonCombat.h"

// Held as a replaceable pointer so that the ray cast can be swapped; GroundTest calls through it
// without a null test.
cHybridAmbientClutter::CastRayFn cHybridAmbientClutter::msCastRay = &PhysicsHelper::CastRay;

namespace {

// The vector in the frame whose axes are those of `frame`: turned by the inverse of its rotation.
cVector IntoFrame(const cVector& v, const cMatrix& frame) {
    // Dot products with the axes undo the rotation only when the axes are of unit length and at
    // right angles. Translation is not handled, so a caller with a point subtracts the frame's
    // origin first.
    return cVector(v % frame.GetAxisX(), v % frame.GetAxisY(), v % frame.GetAxisZ(), 0.0f);
}

// `local` placed by `frame`: its axes turned and its translation carried.
cMatrix CarriedBy(const cMatrix& local, const cMatrix& frame) {
    cMatrix world;
    world.SetAxisX(frame.ApplyAxes(local.GetAxisX()));
    world.SetAxisY(frame.ApplyAxes(local.GetAxisY()));
    world.SetAxisZ(frame.ApplyAxes(local.GetAxisZ()));
    world.SetAxisW(frame.Apply(local.GetAxisW()));
    return world;
}

f32 RaisedHeightOffset(f32 value) {
    // Written so that a NaN is raised too.
    return value >= cHybridAmbientClutter::kMinHeightOffset ? value : cHybridAmbientClutter::kMinHeightOffset;
}

const char* NameOf(const Hybrid* entity) {
    return entity != nullptr && entity->mpEntityName != nullptr ? entity->mpEntityName : "?";
}

}  // namespace

void cHybridAmbientClutter::SeedDefaults(HybridSeed* seed) {
    static_cast<HybridSeedAmbientClutter*>(seed)->mHeightOffset = 1.0f;
}

// Takes mPosition as the starting pose, so the entity must already be placed when this runs.
void cHybridAmbientClutter::Init(HybridSeed* seed) {
    mbLanded = false;
    m_TestTimeCountDown = 1.0f;
    m_SinTime = 0.0f;
    // Read once and used as the step of every later update; SimUpdate ignores the time it is
    // passed.
    m_TimeStep = Morwel::Clocks::Dispatcher::GetSimRate();
    m_MaxDistance = 40.0f;
    // A file's 0, negative or NaN offset is raised as a tweak's is: the trail index and the bobbing
    // divide by it.
    m_HeightOffset = seed != nullptr ? RaisedHeightOffset(static_cast<HybridSeedAmbientClutter*>(seed)->mHeightOffset) : 1.0f;
    m_TrackingHeight = 0.0f;
    m_ObjectAssociated = 0;
    m_StartingPos = mPosition;
    m_DesiredLocation = mPosition;
    m_AssociatedHybrid.UnRegister();
    m_AssociatedMatrix = mPosition;
    m_PreviousAssociatedMatrix = mPosition;
    // Filling the trail with the start keeps the first updates from reading positions that were
    // never written.
    for (cVector& old : m_OldPos) {
        old = m_StartingPos.GetAxisW();
    }
    m_LagArray = 0;
    m_TargetingLit = false;
}

void cHybridAmbientClutter::Tweak(u32 field, const void* value) {
    // Field 0 is the only one handled; other fields and null values leave the entity unchanged.
    if (field == 0 && value != nullptr) {
        m_HeightOffset = RaisedHeightOffset(HybridTweakValue<f32>(value));
    }
}

void cHybridAmbientClutter::SetLandedState(bool landed) {
    Hybrid* beneath = m_AssociatedHybrid.GetpHybrid();
    // Sound and counter belong to the change from not landed to landed, so repeated calls with
    // true stay silent. The flag is stored in any case, even when the entity beneath is gone.
    if (!mbLanded && landed && beneath != nullptr) {
        HybridRef other;
        other.Register(beneath);
        mCollisionAudio.Send(other, cVector(0.0f, 1.0f, 0.0f, 0.0f), 0.5f, CollisionFilterInfo(), true);
        ++msLandings;
        PlatformTrace("Clutter %s: landed on %s\n", NameOf(this), NameOf(beneath));
    }
    mbLanded = landed;
}

void cHybridAmbientClutter::GroundTest() {
    const cVector start = m_StartingPos.GetAxisW();
    const cVector end(start.x, start.y - kGroundTestDepth, start.z, start.w);
    const bool option = false;
    f32 fraction = 1.0f;
    cVector normal;
    Hybrid* hit = nullptr;
    // A hit on something that is no entity finds nothing to ride.
    if (!msCastRay(start, end, option, PhysicsHelper::GetCollisionFilter(2, 0, 0, 0), fraction, normal, nullptr, &hit) ||
        hit == nullptr) {
        return;
    }
    m_ObjectAssociated = 1;
    m_AssociatedHybrid.Register(hit);
    // Also serves as the previous matrix for the first movement check, so the first update does
    // not see a false jump.
    m_AssociatedMatrix = hit->mPosition;
    const cVector& origin = m_AssociatedMatrix.GetAxisW();
    m_DesiredLocation.SetAxisX(IntoFrame(m_StartingPos.GetAxisX(), m_AssociatedMatrix));
    m_DesiredLocation.SetAxisY(IntoFrame(m_StartingPos.GetAxisY(), m_AssociatedMatrix));
    m_DesiredLocation.SetAxisZ(IntoFrame(m_StartingPos.GetAxisZ(), m_AssociatedMatrix));
    // With an unturned entity at (10, 0, 5) and the prop at (12, 1, 5) this stores (2, 1, 0); if
    // the entity later moves to (20, 0, 5), the rest position becomes (22, 1, 5).
    m_DesiredLocation.SetAxisW(IntoFrame(m_StartingPos.GetAxisW() - origin, m_AssociatedMatrix));
}

void cHybridAmbientClutter::SimUpdate(const cTime&) {
    cMatrix local = m_StartingPos;
    const cMatrix current = mPosition;

    // The window is one step wide, so the falling countdown lands in it once. With a step of 0.25
    // it reads 1, 0.75, 0.5, 0.25, 0 and then -0.25, which runs the test on the sixth update. A
    // miss is not tried again.
    if (m_TestTimeCountDown < 0.0f && m_TestTimeCountDown >= -m_TimeStep) {
        GroundTest();
    }
    m_TestTimeCountDown -= m_TimeStep;

    Hybrid* beneath = m_ObjectAssociated != 0 ? m_AssociatedHybrid.GetpHybrid() : nullptr;
    if (beneath == nullptr) {
        mPosition = m_StartingPos;
        m_SinTime += m_TimeStep;
        return;
    }

    m_TargetingLit = beneath->GetIsTargetingLit();
    // Must come before the next line overwrites the matrix, or the movement would always measure
    // zero.
    m_PreviousAssociatedMatrix = m_AssociatedMatrix;
    m_AssociatedMatrix = beneath->mPosition;
    const cMatrix rest = CarriedBy(m_DesiredLocation, m_AssociatedMatrix);
    const cVector& was = m_PreviousAssociatedMatrix.GetAxisW();
    const cVector& now = m_AssociatedMatrix.GetAxisW();
    const f32 moved = (now - was).Length();
    // Follows a point one unit up the entity's Y axis, which shows a tilt that leaves the origin
    // in place: tipping by 90 degrees moves it about 1.41. A turn about the Y axis itself does not
    // show.
    const f32 tipMoved = ((now + m_AssociatedMatrix.GetAxisY()) - (was + m_PreviousAssociatedMatrix.GetAxisY())).Length();
    f32 disturbance = std::max(moved, tipMoved);
    if (const auto* nonCombat = static_cast<const PluginNonCombat*>(gHybridManager.GetpPlugin(beneath, PluginNonCombat::kKind))) {
        if (nonCombat->m_CurrentReaction != NonCombatReactions::NONE) {
            // Replaces the measured distance, whatever it was, so an entity that reacts without
            // moving can still disturb the prop.
            disturbance = 1.0f;
        }
    }

    if (disturbance > kDisturbed) {
        // Closes a fifth of the gap to the height offset each update: from 0 with an offset of 1
        // it goes 0.2, 0.36, 0.488.
        m_TrackingHeight = 0.8f * m_TrackingHeight + 0.2f * m_HeightOffset;
        if (m_LagArray < kMaxLag) {
            ++m_LagArray;
        }
        SetLandedState(false);
    } else {
        // Settling waits until this is back at 0, so a longer disturbance delays it, up to kMaxLag
        // calm updates.
        if (m_LagArray > 0) {
            --m_LagArray;
        }
        if (m_StartingPos.GetAxisY() % rest.GetAxisY() > kLevel) {
            const cVector& at = current.GetAxisW();
            const cVector& restAt = rest.GetAxisW();
            // Compares last update's shown place with the rest pose, horizontally only. Until it
            // passes, the prop keeps its height and its starting orientation.
            if (std::fabs(at.x - restAt.x) < kSettleReach && std::fabs(at.z - restAt.z) < kSettleReach && m_LagArray == 0) {
                local.SetAxisX(rest.GetAxisX());
                local.SetAxisY(rest.GetAxisY());
                local.SetAxisZ(rest.GetAxisZ());
                m_TrackingHeight = 0.8f * m_TrackingHeight;
                mRender.SetHiddenFlag(false);
            }
            if (at.y < restAt.y + kSettleReach) {
                SetLandedState(true);
            }
        } else {
            m_TrackingHeight += kRisePerUpdate;
            const f32 gone = 3.0f + m_HeightOffset;
            if (m_TrackingHeight >= 1.0f + m_HeightOffset && m_TrackingHeight < gone) {
                // With a height offset of 1 the scale is 1 at height 2, 0.5 at height 3, and at
                // height 4 the prop is hidden instead.
                const f32 scale = 0.5f * (gone - m_TrackingHeight);
                local.SetAxisX(local.GetAxisX() * scale);
                local.SetAxisY(local.GetAxisY() * scale);
                local.SetAxisZ(local.GetAxisZ() * scale);
            } else if (m_TrackingHeight >= gone) {
                mRender.SetHiddenFlag(true);
            }
        }
    }

    cVector lifted = rest.GetAxisW();
    lifted.y += m_TrackingHeight;
    // Drops the oldest entry and moves the rest down one, so index 0 is the oldest and the last
    // slot takes the new position.
    std::copy(m_OldPos + 1, m_OldPos + kTrail, m_OldPos);
    m_OldPos[kTrail - 1] = lifted;

    // Clamped while still a float, so that no lift converts out of range (a NaN counts as the oldest).
    f32 behind = 9.0f - std::trunc((9.0f / m_HeightOffset) * m_TrackingHeight);
    // The value is an index into the trail: height 0 gives 9, and a height equal to the offset
    // gives 0. With an offset of 2 and a height of 1 it is 9 - 4 = 5. A prop that floats higher
    // trails further behind.
    behind = behind >= 0.0f ? std::min(behind, 9.0f) : 0.0f;
    const cVector& trail = m_OldPos[static_cast<u32>(behind)];
    // Only x and z come from the trail; the height is the current one, so the prop lags sideways
    // but not upwards.
    cVector shown(trail.x, lifted.y, trail.z, 1.0f);

    // Bobbing grows with the lift: 0 at rest, 0.1 when the height equals the offset. The three
    // divisors differ, so the axes swing at different rates.
    const f32 amplitude = (0.1f / m_HeightOffset) * m_TrackingHeight;
    shown.y += amplitude * std::sin(m_SinTime / 0.175f);
    shown.x += amplitude * std::sin(m_SinTime / 0.275f);
    shown.z += amplitude * std::sin(m_SinTime / 0.375f);
    // Set after the axes were chosen or scaled, so shrinking never affects the position.
    local.SetAxisW(shown);
    mPosition = local;

    m_SinTime += m_TimeStep;
}

namespace {

constinit auto gHybridAmbientClutterOffsetEntries = HybridPluginTable<2>({
    {offsetof(cHybridAmbientClutter, mRender), ePLUGIN_RENDER},
    {offsetof(cHybridAmbientClutter, mCollisionAudio), ePLUGIN_COLLISION_AUDIO},
});

// The offset points into the seed and not the entity: Init copies the value from there, while
// Tweak changes the entity's own copy.
constexpr HybridAttributeEntry gHybridAmbientClutterMetaTags[] = {
    {4, 0, offsetof(HybridSeedAmbientClutter, mHeightOffset), 0, "HeightOffset"},
    {},
};
constexpr HybridAttributeTable gHybridAmbientClutterAttributeTable(gHybridAmbientClutterMetaTags);

}  // namespace

// Being constinit, the record is complete before any dynamic initialisation runs, so the type list
// can use it at any time.
constinit HybridInfo gHybridAmbientClutterInfo("HybridAmbientClutter", HybridConstruct<cHybridAmbientClutter>,
                                               gHybridAmbientClutterOffsetEntries.data(), &cHybridAmbientClutter::mBaseID,
                                               sizeof(cHybridAmbientClutter), sizeof(HybridSeedAmbientClutter),
                                               &gHybridAmbientClutterAttributeTable, &cHybridAmbientClutter::SeedDefaults);
