/*
 * Builds rigid bodies for entities, packs and unpacks their filter words, and casts rays and
 * spheres into the world. A creation function constructs the volume inside the entity first,
 * because Prepare derives the part definition and assembly from it; placing, inserting and the
 * optional character inertia follow. The casts share one query object owned by the physics
 * manager, which PrepareCast overwrites each time. Without a manager bodies are still built but
 * not inserted, and casts report a miss.
 */
#include "physics/PhysicsHelper.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kv/collision/PrimitiveVolumes.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/physics/ContactGenerator.h"
#include "kv/physics/MassProperties.h"
#include "physics/KVPhysicsManager.h"
#include "presentation/camera_system/CameraManager.h"

using kv::physics::Matrix44Affine;
using kv::physics::Vector3;

namespace {

constexpr f32 kMaxFriction = 255.0f;
constexpr f32 kMaxRestitution = 1.0f;
constexpr f32 kCharacterInverseMoment = 0.00001f;

Vector3 ToVector3(const cVector& v) { return {v.x, v.y, v.z}; }

Matrix44Affine ToAffine(const cMatrix& m) {
    return {{m.xa.x, m.xa.y, m.xa.z}, {m.ya.x, m.ya.y, m.ya.z}, {m.za.x, m.za.y, m.za.z}, {m.wa.x, m.wa.y, m.wa.z}};
}

// A rotation about one coordinate axis (0 x, 1 y, 2 z) through its unit quaternion.
Matrix44Affine AxisTurn(u32 axis, f32 angle, const Vector3& position) {
    const f32 s = std::sin(0.5f * angle);
    kv::physics::Quaternion q{0.0f, 0.0f, 0.0f, std::cos(0.5f * angle)};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
    return kv::math::fpu::Matrix44AffineFromQuatPos(q, position);
}

// Falls back to the default step when there is no manager or its step is not positive, so the
// division in InitialisePartDefinition has a usable divisor.
f32 StepLength() {
    const KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    return manager != nullptr && manager->GetTimeStep() > 0.0f ? manager->GetTimeStep()
                                                               : kv::physics::gDefaultSimulationTimeStep;
}

void SetSphericalFromSmallest(kv::physics::Inertia& inertia) {
    // The smallest inverse moment belongs to the largest moment: inverses of 0.2, 0.5 and 0.4 give
    // 1 / 0.2 = 5. This has to be run again after every change to mInvTens, or the two disagree.
    const Vector3 d = inertia.mInvTens.GetVector3();
    inertia.mSpherical = 1.0f / std::min({d.x, d.y, d.z});
}

// The placement with the centre offset added; a body already made follows it through the part's
// part-to-body matrix.
void Place(KVEntity& entity, Matrix44Affine placement, const RigidBodyParameters& p) {
    // The offset is added along the world axes; it is not turned by the placement's rotation.
    placement.wAxis = placement.wAxis + Vector3{p.m_OffsetX, p.m_OffsetY, p.m_OffsetZ};
    kv::physics::Part* part = entity.GetPart();
    if (part->m_body != nullptr) {
        // The placement describes the part, so the body's transform is found by undoing the
        // part-to-body matrix first.
        part->m_body->SetTransform(part->m_inverseBodyLTM != nullptr
                                       ? kv::math::fpu::Mult(kv::math::fpu::InverseOfMatrixWithOrthonormal3x3(
                                                                 *part->m_inverseBodyLTM),
                                                             placement)
                                       : placement);
    }
    // Written whether or not a body exists, so a part placed before insertion already holds its
    // transform.
    part->m_partTM = placement;
}

void Insert(KVEntity& entity) {
    if (KVPhysicsManager* manager = KVPhysicsManager::GetInstance()) {
        manager->AddEntity(&entity);
    }
}

void CharacterInertiaIfAsked(KVEntity& entity, const RigidBodyParameters& p) {
    if (p.m_CharacterInertia) {
        PhysicsHelper::SetCharacterInertia(*entity.GetPartDefinition());
    }
}

void Prepare(KVEntity& entity, const RigidBodyParameters& p) {
    // This must come first: it builds the assembly that the next line writes the filter word into.
    p.InitialisePartDefinition(entity);
    entity.GetAssembly()->m_groupID = p.m_CollisionFilter;
}

}  // namespace

void RigidBodyParameters::InitialisePartDefinition(KVEntity& entity) const {
    kv::physics::PartDefinition& definition = *entity.GetPartDefinition();
    // The volume in m_vol must already be constructed, since the mass properties below are worked
    // out from this definition.
    definition.m_volume = &entity.m_vol;
    const f32 perSecond = 1.0f / StepLength();
    // Capping at one over the step keeps drag times step at or below 1. With a step of 1/60 second
    // the cap is 60, so a damping of 100 becomes 60.
    definition.m_inertia.mLinearDrag = std::min(m_LinearDamping, perSecond);
    definition.m_inertia.mAngularDrag = std::min(m_AngularDamping, perSecond);
    definition.m_material.SetFriction(std::min(m_Friction, kMaxFriction), std::min(m_Friction, kMaxFriction));
    definition.m_material.m_res = std::min(m_Restitution, kMaxRestitution);
    Matrix44Affine offset = kv::math::fpu::GetMatrix44Affine_Identity();
    // The offset enters the definition negated, while Place adds it to the placement with its own
    // sign.
    offset.wAxis = {-m_OffsetX, -m_OffsetY, -m_OffsetZ};
    definition.SetInverseBodyLTM(&offset);
    kv::physics::ComputeMassProperties(definition, m_Mass, 1.0f, nullptr);
    // A non-finite offset must not reach the body's transform.
    const Matrix44Affine& m = definition.m_inverseBodyLTM;
    // One NaN component in any of the four rows is enough to drop the matrix.
    for (const Vector3& row : {m.xAxis, m.yAxis, m.zAxis, m.wAxis}) {
        if (std::isnan(row.x) || std::isnan(row.y) || std::isnan(row.z)) {
            definition.SetInverseBodyLTM(nullptr);
            break;
        }
    }
    // Twice the computed inertia.
    kv::physics::Inertia& inertia = definition.m_inertia;
    const Vector3 d = inertia.mInvTens.GetVector3();
    // Halving an inverse doubles the moment: 0.2, a moment of 5, becomes 0.1, a moment of 10.
    // mSpherical is then recomputed to match.
    inertia.mInvTens.SetVector3({0.5f * d.x, 0.5f * d.y, 0.5f * d.z});
    SetSphericalFromSmallest(inertia);
    // Comes last so that the part is made from the finished definition.
    entity.InitializePart(0);
}

void PhysicsHelper::DeInitialise() {
    if (CameraManager* cameras = CameraManager::GetInstance()) {
        cameras->Clean();
    }
}

void PhysicsHelper::SetCharacterInertia(kv::physics::PartDefinition& definition) {
    kv::physics::Inertia& inertia = definition.m_inertia;
    const Vector3 d = inertia.mInvTens.GetVector3();
    // An inverse of 0.00001 is a moment of 100000, so torques about x and z hardly turn the body,
    // while the y value is kept. mSpherical becomes 100000 too, provided the y inverse is not
    // smaller still.
    inertia.mInvTens.SetVector3({kCharacterInverseMoment, d.y, kCharacterInverseMoment});
    SetSphericalFromSmallest(inertia);
}

void PhysicsHelper::CreateKVSphere(KVEntity& entity, const cVector& position, f32 radius, const RigidBodyParameters& p) {
    new (&entity.m_vol) kv::collision::SphereVolume(radius);
    Prepare(entity, p);
    // Insertion comes before placement here and in InitialiseProp, so Place may find a body
    // already made and has to move it; the box, cylinder and capsule are placed first.
    Insert(entity);
    Matrix44Affine placement = kv::math::fpu::GetMatrix44Affine_Identity();
    placement.wAxis = ToVector3(position);
    Place(entity, placement, p);
    CharacterInertiaIfAsked(entity, p);
}

void PhysicsHelper::CreateKVBox(KVEntity& entity, const cMatrix& placement, const cVector& size,
                                const RigidBodyParameters& p) {
    // The volume takes half extents: a size of (2, 4, 6) gives (1, 2, 3).
    new (&entity.m_vol) kv::collision::BoxVolume({0.5f * size.x, 0.5f * size.y, 0.5f * size.z}, 0.0f);
    Prepare(entity, p);
    Place(entity, AxisTurn(1, kQuarterTurn, ToVector3(placement.wa)), p);
    CharacterInertiaIfAsked(entity, p);
    Insert(entity);
}

void PhysicsHelper::CreateKVCylinder(KVEntity& entity, const cVector&, const cVector& position, f32 radius, f32 height,
                                     const RigidBodyParameters& p, const char*) {
    auto* volume = new (&entity.m_vol) kv::collision::CylinderVolume(radius, 0.5f * height, 0.0f);
    // Its axis points down y.
    volume->transform = AxisTurn(0, kQuarterTurn, {});
    Prepare(entity, p);
    Matrix44Affine placement = kv::math::fpu::GetMatrix44Affine_Identity();
    placement.wAxis = ToVector3(position);
    Place(entity, placement, p);
    CharacterInertiaIfAsked(entity, p);
    Insert(entity);
}

void PhysicsHelper::CreateKVCapsule(KVEntity& entity, const cVector& axis, const cVector& position, f32 radius, f32 height,
                                    const RigidBodyParameters& p, const char*) {
    // Half the straight part between the caps. Height 2 and radius 0.5 give 0.5; height 1 with the
    // same radius gives 0 and falls through to the sphere.
    const f32 halfHeight = 0.5f * height - radius;
    if (halfHeight <= 0.0f) {
        CreateKVSphere(entity, position, radius, p);
        return;
    }
    auto* volume = new (&entity.m_vol) kv::collision::CapsuleVolume(radius, halfHeight);
    Vector3 a = ToVector3(axis);
    // The axis may have any length except zero, which is the divisor here.
    a = a * (1.0f / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z));
    // The coordinate axis the given axis is shortest along (x, then y, then z on ties).
    const f32 ax = std::fabs(axis.x), ay = std::fabs(axis.y), az = std::fabs(axis.z);
    // Taking the coordinate axis least aligned with a keeps the cross product from vanishing. For
    // the axis (0, 1, 0), x and z tie at zero and x is taken, giving s = (0, 0, -1) and t = (-1,
    // 0, 0).
    const Vector3 ref = ax <= ay && ax <= az ? Vector3{1, 0, 0} : ay <= az ? Vector3{0, 1, 0} : Vector3{0, 0, 1};
    auto cross = [](const Vector3& u, const Vector3& v) {
        return Vector3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    };
    const Vector3 s = cross(a, ref);
    const Vector3 t = cross(a, s);
    volume->transform = {s, t, a, {}};
    Prepare(entity, p);
    Matrix44Affine placement = kv::math::fpu::GetMatrix44Affine_Identity();
    placement.wAxis = ToVector3(position);
    Place(entity, placement, p);
    CharacterInertiaIfAsked(entity, p);
    Insert(entity);
}

void PhysicsHelper::InitialiseProp(KVEntity& entity, const cMatrix& placement, const cVector&,
                                   const RigidBodyParameters& p) {
    // The volume has to be in m_vol before this call. Unlike the box, a prop keeps the full
    // rotation of its placement matrix.
    Prepare(entity, p);
    Insert(entity);
    Place(entity, ToAffine(placement), p);
    CharacterInertiaIfAsked(entity, p);
}

u32 PhysicsHelper::GetCollisionFilter(u32 group, s32 identifier, s32 dontCollide, s32 dontCollideGroup) {
    // Each value is cut to its field's width so it cannot spill into a neighbour; an identifier of
    // -1 becomes 0xFF. Group 1, identifier 5, dontCollide 2 and dontCollideGroup 3 pack to
    // 0x13205. The argument order differs from the bit order.
    return ((group & 0xFFFFu) << 16) | ((static_cast<u32>(dontCollideGroup) & 0xFu) << 12) |
           ((static_cast<u32>(dontCollide) & 0xFu) << 8) | (static_cast<u32>(identifier) & 0xFFu);
}

void PhysicsHelper::InterpretCollisionFilter(u32 word, CollisionFilterInfo& info) {
    // Exact inverse of the packing: 0x13205 gives group 1, don't-collide group 3, don't-collide 2
    // and identifier 5.
    info.m_CollisionGroup = word >> 16;
    info.m_DontCollideGroup = (word >> 12) & 0xFu;
    info.m_DontCollide = (word >> 8) & 0xFu;
    info.m_CollisionIdentifier = word & 0xFFu;
}

u32 PhysicsHelper::GetDontCollideGroupValue(u32 mask) {
    // Scans from the low end, so 0x0C, with bits 2 and 3 set, returns 3. The added 1 leaves 0 free
    // to mean no group.
    for (u32 bit = 0; bit < 16; ++bit) {
        if ((mask & (1u << bit)) != 0) {
            return bit + 1;
        }
    }
    return 0;
}

void PhysicsHelper::UpdateCollisionFilter(KVEntity& entity, u32 word) {
    if (entity.GetAssembly() == nullptr) {
        return;
    }
    entity.GetAssembly()->m_groupID = word;
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    // The word is stored even for a part outside the world; marking it dirty matters only once the
    // world holds it.
    if (manager != nullptr && manager->GetWorld() != nullptr && manager->GetWorld()->ContainsPart(*entity.GetPart())) {
        manager->GetWorld()->SetPartDirty(*entity.GetPart(), 1);
    }
}

namespace {

// The shared query made ready for one cast; null without a world.
KVPWorld* PrepareCast(const cVector& start, const cVector& end, f32 fatness, kv::collision::VolumeLineQuery*& query) {
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    query = manager != nullptr ? manager->GetRayCastQuery() : nullptr;
    if (query == nullptr || manager->GetWorld() == nullptr) {
        return nullptr;
    }
    // Overwrites the shared query, so a cast must be finished before the next is prepared. A
    // fatness of 0 makes a ray and a sphere cast passes its radius. Calls that returned above are
    // not counted.
    query->SetUp(nullptr, nullptr, 0, ToVector3(start), ToVector3(end), fatness);
    ++manager->m_CastCount;
    return manager->GetWorld();
}

// The cast relies on m_userData holding a Hybrid pointer or null.
Hybrid* Owner(const kv::physics::Part* part) { return part != nullptr ? static_cast<Hybrid*>(part->m_userData) : nullptr; }

// The w component is zero, also for the hit position that CastSphere writes through this function.
cVector Direction(const Vector3& v) { return cVector(v.x, v.y, v.z, 0.0f); }

}  // namespace

bool PhysicsHelper::CastRay(const cVector& start, const cVector& end, const bool&, u32 filter, f32& fraction,
                            cVector& normal, u32* tag, Hybrid** entity) {
    kv::collision::VolumeLineQuery* query = nullptr;
    KVPWorld* world = PrepareCast(start, end, 0.0f, query);
    kv::collision::VolumeLineSegIntersectResult result{};
    // Set beforehand so that a missing world reads as an unobstructed segment; the zeroed result
    // then gives a zero normal.
    result.lineParam = 1.0f;
    u32 localTag = 0;
    const kv::physics::Part* hit = world != nullptr ? world->LineQuery(*query, filter, result, localTag) : nullptr;
    if (entity != nullptr) {
        *entity = Owner(hit);
    }
    if (tag != nullptr) {
        *tag = hit != nullptr ? localTag : 0;
    }
    fraction = result.lineParam;
    normal = Direction(result.normal);
    return hit != nullptr;
}

bool PhysicsHelper::CastRayOnWorldOnly(const cVector& start, const cVector& end, f32& fraction, cVector& normal) {
    const bool unused = false;
    // The filter's group field is 1, which is group bit 0.
    return CastRay(start, end, unused, kWorldOnlyFilter, fraction, normal, nullptr, nullptr);
}

bool PhysicsHelper::CastSphere(f32 radius, const cVector& start, const cVector& end, u32 filter, u32 ignoreMask,
                               f32& fraction, cVector* position, cVector* normal, Hybrid** entity) {
    // Written as a negated comparison so that a NaN radius is refused as well.
    if (!(radius > kMinCastRadius)) {
        return false;
    }
    kv::collision::VolumeLineQuery* query = nullptr;
    KVPWorld* world = PrepareCast(start, end, radius, query);
    if (world == nullptr) {
        return false;
    }
    kv::collision::VolumeLineSegIntersectResult result{};
    u32 localTag = 0;
    const kv::physics::Part* hit = world->LineQueryWithIgnore(*query, filter, ignoreMask, result, localTag);
    if (hit == nullptr) {
        return false;
    }
    // Outputs are touched only from here on, after the hit is certain, so a caller's earlier
    // values survive a miss. The three pointers are optional; the fraction is not.
    fraction = result.lineParam;
    if (position != nullptr) {
        *position = Direction(result.position);
    }
    if (normal != nullptr) {
        *normal = Direction(result.normal);
    }
    if (entity != nullptr) {
        *entity = Owner(hit);
    }
    return true;
}
