/*
 * Gives an entity a rigid body and keeps the entity's matrix and the body's transform in step.
 * Init fills m_Attributes from the seed, SetUpRigidBody builds the body from them, and
 * UpdatePhysics then moves whichever side is behind. m_LastPosition holds the place both sides
 * last agreed on: if the entity has left it, the body is teleported, otherwise the entity follows
 * the body. Activate and Deactivate only leave requests that UpdatePhysics carries out, while
 * Freeze and UnFreeze act at once. Contacts pass through a linked list of hit handlers, which can
 * refuse them.
 */
#include "plugins/physics/PluginPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Common/PlatformTrace.h"
#include "Visibility/Visibility.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "kv/collision/Aggregate.h"
#include "kv/physics/ContactGenerator.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRender.h"
#include "qd_maths/maths_extension.h"
#include "streaming/QDZoneManager.h"

using kv::physics::Matrix44Affine;
using kv::physics::Quaternion;
using kv::physics::Vector3;

// [SECTION] Seed and settings

namespace {

using Seed = PluginSeedPhysics;

constexpr HybridAttributeEntry kPluginPhysicsMetaTags[] = {
    {4, 0, offsetof(Seed, mPrimitiveType), 0, "PrimitiveType"},
    {4, 0, offsetof(Seed, mPhysicType), 1, "PhysicType"},
    {16, 0, offsetof(Seed, mSize), 2, "Size"},
    {16, 0, offsetof(Seed, mCollisionMesh), 3, "CollisionMesh"},
    {4, 0, offsetof(Seed, mMass), 4, "Mass"},
    {4, 0, offsetof(Seed, mFriction), 5, "Friction"},
    {4, 0, offsetof(Seed, mRestitution), 6, "Restitution"},
    {4, 0, offsetof(Seed, mStiction), 7, "Stiction"},
    {4, 0, offsetof(Seed, mLinearDamping), 8, "LinearDamping"},
    {4, 0, offsetof(Seed, mAngularDamping), 9, "AngularDamping"},
    {4, 0, offsetof(Seed, mVelocityPadding), 10, "VelocityPadding"},
    {4, 0, offsetof(Seed, mWorldCollisionGroup), 11, "WorldCollisionGroup"},
    {4, 0, offsetof(Seed, mDontCollideId), 12, "DontCollideId"},
    {4, 0, offsetof(Seed, mOriginAtBase), 13, "OriginAtBase"},
    {4, 0, offsetof(Seed, mForceUpright), 14, "ForceUpright"},
    {4, 0, offsetof(Seed, mAntiGravity), 15, "AntiGravity"},
    {4, 0, offsetof(Seed, mStatic), 16, "Static"},
    {},
};
constexpr HybridAttributeTable kPluginPhysicsAttributeTable(kPluginPhysicsMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginPhysicsInfo("PluginPhysics", &PluginPhysics::mBaseID, PluginPhysics::kKind,
                                              sizeof(PluginPhysics), sizeof(PluginSeedPhysics),
                                              &kPluginPhysicsAttributeTable, &PluginPhysics::SeedDefaults);

// Type, mass, friction, restitution, stiction, linear and angular damping, velocity padding, group,
// don't-collide, origin at base, upright, anti-gravity, static.
const PhysicsTypeDetails DefaultPhysicSettings[25] = {
    {0, 10, 0.5f, 0.5f, 0.5f, 0, 0.005f, 0, 2, 0, true, true, false, false},
    {1, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 582, 0, true, true, false, false},
    {2, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, true, false, false},
    {3, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, true, false, false},
    {4, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, true},
    {5, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, true},
    {7, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, true},
    {8, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 258, 0, true, false, false, false},
    {9, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {10, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {11, 200, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {12, 30, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {13, 20, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {14, 50, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {15, 100, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {16, 60, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {17, 250, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {18, 40, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {19, 1, 0.5f, 0.4f, 0.05f, 0, 0.005f, 0, 6, 0, true, false, false, true},
    {20, 50, 0.5f, 0.4f, 0.5f, 0, 2, 0, 1536, 7, false, false, false, false},
    {21, 75, 0.5f, 0.4f, 0.5f, 0, 2, 0, 1536, 7, false, false, false, false},
    {22, 400, 0, 0, 0.5f, 0, 2, 0, 1536, 7, false, false, false, false},
    {23, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {24, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
    {25, 1, 0.5f, 0.4f, 0.5f, 0, 0.005f, 0, 6, 0, true, false, false, false},
};

// [SECTION] Helpers

namespace {

Vector3 V3(const cVector& v) { return {v.x, v.y, v.z}; }
// The w defaults to 0, as for a direction; TransformToMatrix passes 1 for the translation row.
cVector CV(const Vector3& v, float w = 0.0f) { return cVector(v.x, v.y, v.z, w); }

Matrix44Affine ToAffine(const cMatrix& m) { return {V3(m.xa), V3(m.ya), V3(m.za), V3(m.wa)}; }

// Null before the physics manager exists or while it has no world, so a caller has to test the
// result unless it already knows of an active body.
KVPWorld* World() {
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    return manager != nullptr ? manager->GetWorld() : nullptr;
}

// The length of one physics step, used to turn a force into an impulse. The default stands in when
// there is no manager or its step is not above zero, so forces never scale by zero or a negative
// time.
float StepLength() {
    const KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    return manager != nullptr && manager->GetTimeStep() > 0.0f ? manager->GetTimeStep()
                                                               : kv::physics::gDefaultSimulationTimeStep;
}

// The engine's quaternion is the game's with w negated.
Quaternion EngineQuat(const cQuat& q) { return {q.x, q.y, q.z, -q.w}; }

// The part's world transform becomes `tm`; the body follows through the part-to-body matrix.
void SetPartWorldTransform(kv::physics::Part& part, const Matrix44Affine& tm) {
    // With the part 2 units above the body and a wanted part height of 5, the body goes to 3. The
    // inverse is the quick kind for orthonormal axes, so the part-to-body matrix must hold no
    // scale.
    if (part.m_body != nullptr) {
        part.m_body->SetTransform(part.m_inverseBodyLTM != nullptr
                                      ? kv::math::fpu::Mult(kv::math::fpu::InverseOfMatrixWithOrthonormal3x3(*part.m_inverseBodyLTM), tm)
                                      : tm);
    }
    // The part's own copy is written as well, so the two agree at once instead of after the next
    // simulation step.
    part.m_partTM = tm;
}

void MarkDirty(kv::physics::Part& part) {
    // A part outside the world has nothing to refresh there, which lets the teleports also run on
    // a body that has been taken out.
    KVPWorld* world = World();
    if (world != nullptr && world->ContainsPart(part)) {
        world->SetPartDirty(part, 1);
    }
}

cVector Translation(const cMatrix& m) { return cVector(m.wa.x, m.wa.y, m.wa.z, 0.0f); }

// The entity's n-th plugin of a kind when it is of class T (kinds are shared with test stand-ins).
template <typename T>
T* PluginOf(Hybrid* entity, u32 kind, u32 n = 0) {
    // The type index is compared before the cast, so null means either no plugin at this index or
    // one of another class. A loop over the index must not take this null for the end.
    HybridPlugin* plugin = gHybridManager.GetpPluginIndexed(entity, kind, n);
    return plugin != nullptr && plugin->GetTypeID() == T::mBaseID ? static_cast<T*>(plugin) : nullptr;
}

// Gives text in every case, as the trace calls pass the result straight to a %s.
const char* NameOf(const Hybrid* entity) {
    return entity != nullptr && entity->mpEntityName != nullptr ? entity->mpEntityName : "(unnamed)";
}

}  // namespace

// [SECTION] Plugin calls

PluginPhysics::PluginPhysics() {
    for (cVector* v : {&m_LastPositionMS, &m_LastLookMS, &m_LastPositionWS, &m_LastLookWS, &m_StoodOnLinearVelocity,
                       &m_LastPosition, &m_OffsetToCentre, &m_RestingOffsetToCentre, &m_MovingOffsetToCentre,
                       &m_LastGroundNormal, &m_LastGroundHitPoint, &m_LinearVelocity}) {
        *v = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The owner is known from construction on, because the client's OnLoad builds nothing without
    // one.
    mColMeshClient.m_pOwner = this;
}

// The asset client goes first, since a mesh body rests on the asset's object. After a DeInit the
// body is already out and RemoveRigidBody returns at once.
PluginPhysics::~PluginPhysics() {
    if (mColMeshClient.mpAsset != nullptr) {
        gRillAssetManager.AssetClientRemove(&mColMeshClient);
    }
    RemoveRigidBody();
    if (KVPhysicsManager* manager = KVPhysicsManager::GetInstance()) {
        manager->RemoveActivePhysicsPlugin(this);
    }
}

void PluginPhysics::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    // With the default size SetUpRigidBody makes a capsule of radius 0.5 and length 1.65, whose
    // centre lies 0.825 above the entity's origin.
    own->mPrimitiveType = CAPSULE;
    own->mPhysicType = 0u;
    const float size[4] = {1.0f, 1.65f, 1.0f, 0.0f};
    for (u32 i = 0; i < 4; ++i) {
        own->mSize[i] = size[i];
    }
    own->mCollisionMesh.Set(ResourceIdentifier{});
    own->mMass = 10.0f;
    own->mFriction = 0.5f;
    own->mRestitution = 0.5f;
    own->mStiction = 0.5f;
    own->mLinearDamping = 0.0f;
    own->mAngularDamping = 0.05f;
    own->mVelocityPadding = XYZ;
    own->mWorldCollisionGroup = 2u;
    own->mDontCollideId = 0u;
    own->mOriginAtBase = 1u;
    own->mForceUpright = 0u;
    own->mAntiGravity = 0u;
    own->mStatic = 0u;
}

void PluginPhysics::Init(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    mpHybrid->SetCharacterInterest();
    const u32 physicType = own->mPhysicType;
    // Type 0 keeps the values of the seed. The others are matched by the row's own type number,
    // not used as an index: the table has no row for 6, so index 6 holds type 7. Type 6 finds no
    // row and also keeps the seed.
    if (physicType >= 1 && physicType <= 25) {
        const PhysicsTypeDetails* row = nullptr;
        for (const PhysicsTypeDetails& candidate : DefaultPhysicSettings) {
            if (candidate.m_Type == physicType) {
                row = &candidate;
            }
        }
        if (row != nullptr) {
            // The row is written into the seed itself, over the values that came with it, and the
            // rest of Init reads it from there, including the static flag near the end. Primitive
            // type, size and mesh are not part of a row and stay as seeded.
            own->mMass = row->m_Mass;
            own->mFriction = row->m_Friction;
            own->mRestitution = row->m_Restitution;
            own->mStiction = row->m_Stiction;
            own->mLinearDamping = row->m_LinearDamping;
            own->mAngularDamping = row->m_AngularDamping;
            own->mVelocityPadding = row->m_VelocityPadding;
            own->mWorldCollisionGroup = row->m_WorldCollisionGroup;
            own->mDontCollideId = row->m_DontCollide;
            own->mOriginAtBase = row->m_OriginAtBase ? 1u : 0u;
            own->mForceUpright = row->m_ForceUpright ? 1u : 0u;
            own->mAntiGravity = row->m_AntiGravity ? 1u : 0u;
            own->mStatic = row->m_Static ? 1u : 0u;
        }
    }
    m_SpellEffectActive = 0.0f;
    m_UseUserSuppliedY = m_UseFloatyCapsule = m_AllowRaycastCountDownForPlayer = false;
    m_pEntity = nullptr;

    PluginPhysicsAttributesBase& a = m_Attributes;
    const u32 type = own->mPrimitiveType;
    a.m_Type = static_cast<EePrimitiveType>(type);
    a.m_Size = cVector(own->mSize[0], own->mSize[1], own->mSize[2], own->mSize[3]);
    a.m_Mass = own->mMass;
    a.m_Friction = own->mFriction;
    a.m_Restitution = own->mRestitution;
    a.m_Stiction = own->mStiction;
    a.m_LinearDamping = own->mLinearDamping;
    a.m_AngularDamping = own->mAngularDamping;
    a.m_VelocityPadding = static_cast<EePhysicsVelocityPadding>(static_cast<u32>(own->mVelocityPadding));
    // The group keeps its low 16 bits, the identifier its low 5 bits, and the flags below their
    // lowest bit: an identifier of 33 becomes 1, and a flag word of 2 reads as false.
    a.m_WorldCollisionGroup = own->mWorldCollisionGroup & 0xFFFFu;
    a.m_DontCollide = own->mDontCollideId & 0x1Fu;
    a.m_OriginAtBase = (own->mOriginAtBase & 1u) != 0;
    a.m_ForceUpright = (own->mForceUpright & 1u) != 0;
    a.m_EnableZeroGravity = (own->mAntiGravity & 1u) != 0;
    a.m_Static = (own->mStatic & 1u) != 0;
    a.m_OriginalForceUpright = a.m_ForceUpright;
    a.m_SlideThroughEntities = false;
    m_UserVelocityY = m_UserPositionY = m_GravityModFactor = 0.0f;

    if (a.m_Type == BOX_FROM_CANEDIT) {
        const cMatrix& m = mpHybrid->mPosition;
        // The box takes its size from the lengths of the placement's axes, so an x axis scaled to
        // length 3 gives a box 3 wide. Its origin is its centre, hence no base offset.
        a.m_Size = cVector(m.xa.Length(), m.ya.Length(), m.za.Length(), 0.0f);
        a.m_OriginAtBase = a.m_ForceUpright = a.m_OriginalForceUpright = false;
    }

    const ResourceIdentifier mesh = own->mCollisionMesh.Get();
    // A mesh body is not built here: the client does it in OnLoad, through SetUpRigidBody, once
    // the asset has arrived.
    if (a.m_Type == MESH && mesh.m_Data[0] != 0) {
        mColMeshClient.m_pOwner = this;
        cRillFileIdentifier id;
        id.SetFileName(nullptr, mesh.m_Data[0], kAssetTypeName);
        gRillAssetManager.AssetClientAdd(&mColMeshClient, &id);
    } else if (a.m_Type == MESH) {
        // A mesh type without a mesh becomes a box of the seed's size. The null asset keeps DeInit
        // and the destructor from removing a client that was never added.
        mColMeshClient.mpAsset = nullptr;
        a.m_Type = BOX;
        SetUpRigidBody();
    } else if (a.m_Type != OFF) {
        SetUpRigidBody();
    }

    // Old and new matrix are the same here, so the cut handed to animation and render is an
    // identity. The call serves to put the body's centre at the entity's matrix plus the centre
    // offset.
    TeleportWithCut(mpHybrid->mPosition, TELEPORT_POSITION_AND_ROTATION, false);
    SetStatic(own->mStatic != 0u);

    m_ClampToFloor = m_FirstFrame = m_UpdateHybridPosition = true;
    m_Sleeping = m_NeedActivate = m_NeedDeActivate = m_ForceWaitForZoneLoad = false;
    m_pPhysicsHitHandlers = nullptr;
    m_LastZoneId = m_LastDressingZoneId = kNoZone;
    for (cVector* v : {&m_LastPositionMS, &m_LastLookMS, &m_LastPositionWS, &m_LastLookWS, &m_StoodOnLinearVelocity,
                       &m_LinearVelocity, &m_LastGroundNormal, &m_LastGroundHitPoint}) {
        *v = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    m_StoodOnAngularVelocity = m_RayCastCountDown = 0.0f;

    // A body that can move is held until the scenery of its zone is resident, as it would
    // otherwise fall through a floor that has not arrived. The order counts: Freeze clears both
    // requests, and ForceWaitForZoneLoad then sets the one to deactivate.
    if (own->mStatic == 0u) {
        Freeze();
        ForceWaitForZoneLoad();
    }
    if (mpHybrid->IsOff()) {
        HybridTurnedOff();
    }
    m_StackTime = m_CurrentTime = cTime(0);
    if (KVPhysicsManager* manager = KVPhysicsManager::GetInstance()) {
        manager->AddActivePhysicsPlugin(this);
    }
    PlatformTrace("PluginPhysics::Init - %s: %s body of type %u, mass %.3f, %s\n", NameOf(mpHybrid),
                  m_pEntity != nullptr ? "a" : "no", static_cast<u32>(a.m_Type), static_cast<double>(a.m_Mass),
                  m_ForceWaitForZoneLoad ? "frozen until its zone is resident" : "static");
}

void PluginPhysics::DeInit() {
    // A plugin of type OFF has neither asset client nor body, so only its place in the manager's
    // list is given up.
    if (m_Attributes.m_Type != OFF) {
        if (mColMeshClient.mpAsset != nullptr) {
            gRillAssetManager.AssetClientRemove(&mColMeshClient);
        }
        m_PhysicsKVListener.DeInit();
        // Tested after the client's removal, because the client's unload clears m_pEntity when a
        // mesh body goes with its asset.
        if (m_pEntity != nullptr) {
            RemoveRigidBody();
            m_pEntity = nullptr;
        }
    }
    if (KVPhysicsManager* manager = KVPhysicsManager::GetInstance()) {
        manager->RemoveActivePhysicsPlugin(this);
    }
}

void PluginPhysics::HybridTurnedOn() {
    TurnOn();
    if (KVPhysicsManager* manager = KVPhysicsManager::GetInstance()) {
        manager->AddActivePhysicsPlugin(this);
    }
}

void PluginPhysics::HybridTurnedOff() {
    TurnOff();
    if (KVPhysicsManager* manager = KVPhysicsManager::GetInstance()) {
        manager->RemoveActivePhysicsPlugin(this);
    }
}

// [SECTION] Body

kv::physics::RigidBody* PluginPhysics::Body() const {
    // Null without an entity, a part or a body on the part. Methods that go on only after Activate
    // or IsActive has returned true may use the result untested.
    const kv::physics::Part* part = m_pEntity != nullptr ? m_pEntity->GetPart() : nullptr;
    return part != nullptr ? part->m_body : nullptr;
}

void PluginPhysics::TurnOn() {
    // The flag guards against adding the same entity twice; RemoveRigidBody clears it.
    if (m_BodyAdded) {
        return;
    }
    if (m_pEntity != nullptr && m_pEntity->GetAssembly() != nullptr) {
        if (KVPhysicsManager* manager = KVPhysicsManager::GetInstance()) {
            manager->AddEntity(m_pEntity);
        }
        if (kv::physics::RigidBody* body = Body()) {
            body->SetStateWord(body->GetStateWord() | kv::physics::SPY_BODY);
        }
    }
    // Setting m_FirstFrame makes the next UpdatePhysics treat the body as newly made. The static
    // state is applied again to the entity just added.
    m_BodyAdded = m_FirstFrame = true;
    SetStatic(m_Static);
}

// Takes the body out of the world but leaves m_pEntity set, so that TurnOn can put the same body
// back. A second call finds the flag cleared and does nothing.
void PluginPhysics::RemoveRigidBody() {
    if (!m_BodyAdded) {
        return;
    }
    if (m_pEntity != nullptr) {
        if (KVPhysicsManager* manager = KVPhysicsManager::GetInstance()) {
            manager->RemoveEntity(m_pEntity);
        }
    }
    m_BodyAdded = false;
}

void PluginPhysics::SetUpRigidBody() {
    // A body still in the world leaves it before its holder is built again.
    RemoveRigidBody();
    // The volumes' method tables, as the physics manager's opening sets them up, for a body made
    // without it.
    kv::collision::InitializeVTables();
    const cMatrix m = mpHybrid->mPosition;
    m_LastPosition = Translation(m);
    const PluginPhysicsAttributesBase& a = m_Attributes;
    // A size of zero or below is raised to 0.001, so no shape is built without extent. The mass
    // gets a floor of 0.01 in the same way, which keeps its inverse finite.
    const float sx = std::max(a.m_Size.x, 0.001f), sy = std::max(a.m_Size.y, 0.001f), sz = std::max(a.m_Size.z, 0.001f);
    RigidBodyParameters p;
    p.m_Mass = std::max(a.m_Mass, 0.01f);
    p.m_Friction = a.m_Friction;
    p.m_Restitution = a.m_Restitution;
    p.m_LinearDamping = a.m_LinearDamping;
    p.m_AngularDamping = a.m_AngularDamping;
    // With the origin at the base, the body's centre lies half the height above the entity's
    // origin: a height of 1.65 gives an offset of 0.825. Otherwise the two coincide and the offset
    // stays at the parameters' default.
    if (a.m_OriginAtBase) {
        p.m_OffsetY = 0.5f * sy;
    }
    p.m_CharacterInertia = a.m_ForceUpright;
    m_RestingOffsetToCentre = cVector(0.0f, p.m_OffsetY, 0.0f, 0.0f);
    // The attribute keeps five bits; the filter word's builder keeps the value within its four.
    p.m_CollisionFilter = PhysicsHelper::GetCollisionFilter(a.m_WorldCollisionGroup, 0, static_cast<s32>(a.m_DontCollide), 0);
    const cVector position = Translation(m);
    const char* name = NameOf(mpHybrid);
    m_Entity.m_ownerName = name;
    bool made = true;
    switch (a.m_Type) {
        case CYLINDER:
            PhysicsHelper::CreateKVCylinder(m_Entity, cVector(0, 0, 1, 0), position, 0.5f * std::max(sx, sz), sy, p, name);
            break;
        case CAPSULE: {
            // The smaller of width and depth is the diameter, and the length is never less than
            // that. A size of (1, 0.5, 2) gives radius 0.5 and length 1, which is a ball.
            const float r = std::min(sx, sz);
            PhysicsHelper::CreateKVCapsule(m_Entity, cVector(0, 1, 0, 0), position, 0.5f * r, std::max(r, sy), p, name);
            break;
        }
        case HORIZONTAL_CAPSULE:
            PhysicsHelper::CreateKVCapsule(m_Entity, cVector(0, 0, 1, 0), position, 0.5f * std::max(sx, sy), sz, p, name);
            break;
        case SPHERE:
            PhysicsHelper::CreateKVSphere(m_Entity, position, 0.5f * std::max({sx, sy, sz}), p);
            break;
        case MESH:
            // The asset client has already placed its volume in m_Entity, and that shape counts,
            // not the tiny size passed here. Without a loaded asset the case falls through to a
            // box of the seed's size.
            if (mColMeshClient.IsLoaded()) {
                PhysicsHelper::InitialiseProp(m_Entity, m, cVector(0.001f, 0.001f, 0.001f, 0.0f), p);
                break;
            }
            [[fallthrough]];
        case BOX:
        case BOX_FROM_CANEDIT:
            PhysicsHelper::CreateKVBox(m_Entity, m, cVector(sx, sy, sz, 0.0f), p);
            break;
        case OFF:
        default:
            made = false;
            break;
    }
    if (made) {
        m_pEntity = &m_Entity;
        m_pEntity->SetIsCharacter(false);
        if (a.m_Type == BOX_FROM_CANEDIT) {
            // The size is replaced by the extent of the volume just built, so later queries report
            // what the body really has.
            m_Attributes.m_Size = GetObjectLocalAABB();
        }
        m_BodyAdded = true;
        // The part carries its entity, so a contact on the part can be traced back to it.
        m_pEntity->GetPart()->m_userData = mpHybrid;
        // SetUpRigidBody runs again when a mesh arrives or is replaced, and the listener must be
        // set up just once for the same entity.
        if (!m_PhysicsKVListener.IsInitialized()) {
            m_PhysicsKVListener.Init(*m_pEntity, *this, mpHybrid);
        }
        SetStatic(m_Static);
        if (kv::physics::RigidBody* body = Body()) {
            body->SetStateWord(body->GetStateWord() | kv::physics::SPY_BODY);
        }
    }
    // Any moving offset is dropped from the sum here; SetMovingOffset has to be called again after
    // a rebuild.
    m_OffsetToCentre = m_RestingOffsetToCentre;
}

bool PluginPhysics::IsActive() const {
    const kv::physics::RigidBody* body = Body();
    return body != nullptr && body->GetState() == kv::physics::ACTIVE_BODY;
}

// Only files a request, which UpdatePhysics meets with UnFreeze. The result is the state right
// now, so the first call on a frozen body returns false and the velocity setters drop their change
// instead of queuing it.
bool PluginPhysics::Activate() {
    m_NeedActivate = true;
    m_NeedDeActivate = false;
    return IsActive();
}

// Each of the two requests clears the other, so the latest call wins and UpdatePhysics never finds
// both set.
void PluginPhysics::Deactivate() {
    m_NeedDeActivate = true;
    m_NeedActivate = false;
}

// This overload works on a bare entity and freezes it at once, without a request; an entity that
// is already frozen or has no body is left as it is.
void PluginPhysics::Deactivate(KVEntity& entity) {
    kv::physics::Part* part = entity.GetPart();
    KVPWorld* world = World();
    if (part != nullptr && part->m_body != nullptr && world != nullptr &&
        part->m_body->GetState() == kv::physics::ACTIVE_BODY) {
        world->Simulation()->FreezeRigidBody(part->m_body);
    }
}

void PluginPhysics::Freeze() {
    if (IsActive()) {
        World()->Simulation()->FreezeRigidBody(Body());
    }
    // Acting at once also cancels pending requests, so an earlier Activate does not wake the body
    // again in the next update.
    m_NeedActivate = m_NeedDeActivate = false;
}

void PluginPhysics::UnFreeze() {
    kv::physics::RigidBody* body = Body();
    KVPWorld* world = World();
    // Only a frozen body is woken; one in another state is left alone, though the requests are
    // cleared in that case too.
    if (body != nullptr && world != nullptr && body->GetState() == kv::physics::FROZEN_BODY) {
        world->Simulation()->ActivateRigidBody(body);
        body->mCooldown = 0;
    }
    m_NeedActivate = m_NeedDeActivate = false;
}

void PluginPhysics::SetStatic(bool isStatic) {
    // The flag is kept even without an entity, as SetUpRigidBody and TurnOn apply it to the body
    // when there is one.
    m_Static = isStatic;
    if (m_pEntity != nullptr) {
        m_pEntity->SetStatic(isStatic);
        m_pEntity->isStatic = isStatic;
    }
}

bool PluginPhysics::GetStatic() const { return m_pEntity != nullptr ? m_pEntity->isStatic : m_Static; }

u32 PluginPhysics::GetCollisionFilter() const {
    return m_pEntity != nullptr && m_pEntity->GetAssembly() != nullptr ? m_pEntity->GetAssembly()->m_groupID : 0u;
}

void PluginPhysics::SetWorldCollisionFilter(u32 group, s32 dontCollide, s32 dontCollideGroup) {
    // The attributes are updated along with the live body, so that a later SetUpRigidBody builds
    // its filter from the same group and identifier. The dontCollideGroup argument goes into the
    // word alone.
    m_Attributes.m_WorldCollisionGroup = group & 0xFFFFu;
    m_Attributes.m_DontCollide = static_cast<u32>(dontCollide) & 0x1Fu;
    const u32 word = PhysicsHelper::GetCollisionFilter(group, 0, static_cast<s32>(m_Attributes.m_DontCollide), dontCollideGroup);
    if (m_pEntity != nullptr) {
        PhysicsHelper::UpdateCollisionFilter(*m_pEntity, word);
    }
}

void PluginPhysics::RegisterPhysicsHitHandler(IPhysicsHitHandler* handler) {
    if (handler == nullptr) {
        return;
    }
    // The list runs through the handlers' own mpNext, so entering one twice would bend the list
    // into a loop. For the same reason a handler can be in only one plugin's list at a time.
    for (IPhysicsHitHandler* h = m_pPhysicsHitHandlers; h != nullptr; h = h->mpNext) {
        if (h == handler) {
            return;
        }
    }
    // New handlers go to the front, so the latest to register is the first to be asked and told.
    handler->mpNext = m_pPhysicsHitHandlers;
    m_pPhysicsHitHandlers = handler;
}

void PluginPhysics::UnregisterPhysicsHitHandler(IPhysicsHitHandler* handler) {
    // Walks the links rather than the handlers, so the head needs no case of its own: the link
    // that points at the handler is set to the one after it.
    for (IPhysicsHitHandler** link = &m_pPhysicsHitHandlers; handler != nullptr && *link != nullptr; link = &(*link)->mpNext) {
        if (*link == handler) {
            *link = handler->mpNext;
            // Cleared so that the handler holds no way into a list it has left.
            handler->mpNext = nullptr;
            return;
        }
    }
}

void PluginPhysics::ForceWaitForZoneLoad() {
    // The point is half a unit above the entity's origin, so an object standing on the floor is
    // looked up inside the space and not on its lower edge. UpdatePhysics uses the same height.
    const cVector point = Translation(mpHybrid->mPosition) + cVector(0.0f, 0.5f, 0.0f);
    const Visibility::VisibilityModule& visibility = Visibility::VisibilityModule::msSingleton;
    m_LastZoneId = visibility.ZoneFromPoint(point);
    m_LastDressingZoneId = visibility.ZoneFromPointAfterZone(point, m_LastZoneId);
    m_ForceWaitForZoneLoad = true;
    m_NeedActivate = false;
    // A freeze is requested, not carried out; it comes with the next UpdatePhysics.
    m_NeedDeActivate = true;
    PlatformTrace("PluginPhysics::ForceWaitForZoneLoad - %s waits for zone %d (then %d)\n", NameOf(mpHybrid),
                  static_cast<int>(m_LastZoneId), static_cast<int>(m_LastDressingZoneId));
}

// [SECTION] Upkeep

void PluginPhysics::UpdatePhysics() {
    // The order below matters: a wait for a zone stops everything else, then sleep, then waking,
    // and only after these are the requests met and the body and entity matched.
    if (m_Attributes.m_Type == OFF) {
        return;
    }
    const Visibility::VisibilityModule& visibility = Visibility::VisibilityModule::msSingleton;
    const Visibility::Level* level = visibility.mLevel;
    if (m_ForceWaitForZoneLoad) {
        if (level == nullptr) {
            // Without a visibility level nothing streams by zone: the chapter's scenery is all there, and
            // the zone waited for can never come. The first frame below then wakes the body.
            m_ForceWaitForZoneLoad = false;
            PlatformTrace("PluginPhysics::UpdatePhysics - %s: no level, no zone to wait for\n", NameOf(mpHybrid));
        } else {
            const cVector point = Translation(mpHybrid->mPosition) + cVector(0.0f, 0.5f, 0.0f);
            const Visibility::Zone* zone = level->GetZone(m_LastZoneId);
            // The entity may have been moved while it waits. The zones are looked up again only
            // when the point has left the remembered one, and the second zone is replaced only
            // when the first has changed.
            if (zone == nullptr || visibility.FindCellInZone(zone, point) == nullptr) {
                const u32 found = visibility.ZoneFromPoint(point);
                if (found != m_LastZoneId) {
                    m_LastZoneId = found;
                    m_LastDressingZoneId = found == kNoZone ? kNoZone : visibility.ZoneFromPointAfterZone(point, found);
                }
            }
            QDZoneManager& zones = QDZoneManager::It();
            Visibility::Zone* resident = level->GetZone(m_LastZoneId);
            // Both zones must be resident, but having no second zone counts as fulfilled. Without
            // a first zone the wait goes on, and the lookup above is tried again on the next call.
            if (resident != nullptr && zones.IsZoneResident(resident, true) &&
                (m_LastDressingZoneId == kNoZone || zones.IsZoneResident(level->GetZone(m_LastDressingZoneId), true))) {
                m_ForceWaitForZoneLoad = false;
                PlatformTrace("PluginPhysics::UpdatePhysics - %s: zone %d is resident\n", NameOf(mpHybrid),
                              static_cast<int>(m_LastZoneId));
            }
        }
        if (m_ForceWaitForZoneLoad) {
            // Repeated on every call of the wait, which also wipes out any Activate made in the
            // meantime.
            Freeze();
            return;
        }
    }
    if (mpHybrid->mbIsAsleep) {
        // While the entity sleeps its matrix leads: the body is brought to wherever the entity has
        // been put.
        TeleportWithInterpolation(mpHybrid->mPosition, TELEPORT_POSITION_AND_ROTATION, true, true);
        Deactivate();
        m_Sleeping = true;
        return;
    }
    // The first call after sleep brings the body to the entity once more before waking it. The
    // request just made is met a few lines below, in this same call.
    if (m_Sleeping) {
        m_Sleeping = false;
        TeleportWithInterpolation(mpHybrid->mPosition, TELEPORT_POSITION_AND_ROTATION, true, true);
        Activate();
    }
    if (m_NeedActivate) {
        UnFreeze();
    }
    if (m_NeedDeActivate) {
        Freeze();
    }
    if (m_SpellEffectActive > 0.0f) {
        // Counts down by the simulation rate and stops at 0, so the last step cannot leave a
        // negative value. While it runs, the special handling of a first frame is passed over.
        m_SpellEffectActive = std::max(0.0f, m_SpellEffectActive - Morwel::Clocks::Dispatcher::GetSimRate());
        Process();
        m_FirstFrame = false;
        RefreshLinearVelocity();
    } else if (level == nullptr) {
        if (m_FirstFrame && m_pEntity != nullptr) {
            // Without a level the body is woken on its first frame. This is a request, so the body
            // starts to move only after the next call's UnFreeze.
            Activate();
            TeleportWithCut(mpHybrid->mPosition, TELEPORT_POSITION_AND_ROTATION, true);
        }
        Process();
        m_FirstFrame = false;
    } else {
        if (m_FirstFrame && m_pEntity != nullptr) {
            // With a level a new body starts out frozen and stays so until something calls
            // Activate.
            Freeze();
        }
        Process();
        RefreshLinearVelocity();
        m_FirstFrame = false;
    }
}

void PluginPhysics::Process() {
    if (m_pEntity != nullptr) {
        // A move of more than 0.000001 units since the last match (its square is 1e-12) means that
        // something else placed the entity, so the body must follow. Only the position is
        // compared: a change of rotation alone is not noticed here and is overwritten by the
        // body's below.
        if ((Translation(mpHybrid->mPosition) - m_LastPosition).SquaredLength() > 1e-12f) {
            TeleportWithInterpolation(mpHybrid->mPosition, TELEPORT_POSITION_AND_ROTATION, true, true);
        }
        // The forces are applied before the upright correction and the copy back, so the entity
        // gets the transform in its corrected form.
        if (m_Attributes.m_EnableZeroGravity) {
            ApplyAntiGravity();
        }
        if (m_GravityModFactor != 0.0f) {
            ApplyGravityModFactor();
        }
        if (m_Attributes.m_ForceUpright) {
            ForceUpright();
        }
        if (m_UpdateHybridPosition) {
            UpdateWorldMatrixFromPhysics();
        }
    }
    if (m_pEntity != nullptr && IsActive()) {
        cVector position;
        GetObjectPosition(position);
        // A body that has dropped below the limit is frozen, so that it does not fall without end.
        if (position.y < kFallOutOfWorldY) {
            Freeze();
        }
    }
}

// [SECTION] Contacts

bool PluginPhysics::AskHandlers(IPhysicsHitHandler* head, cCollisionInfo& info) {
    // Each handler is asked, even after a refusal. The flag in info is not reset between them, but
    // once one has refused, the result stays false whatever a later handler writes there.
    bool accepted = true;
    for (IPhysicsHitHandler* h = head; h != nullptr; h = h->mpNext) {
        h->AcceptPhysicsHit(info);
        if (!info.m_AcceptCollision) {
            accepted = false;
        }
    }
    return accepted;
}

bool PluginPhysics::OnHybridImpact(Hybrid* other, const cVector& position, const cVector& normal, float mySpeedSquared,
                                   float hisSpeedSquared, u32 otherFilter) {
    // A contact of the entity with itself is turned down before a handler sees it.
    if (other == mpHybrid) {
        return false;
    }
    cCollisionInfo info;
    info.m_ImpactPosition = position;
    info.m_ImpactNormal = normal;
    info.m_MySpeedSquared = mySpeedSquared;
    info.m_HisSpeedSquared = hisSpeedSquared;
    PhysicsHelper::InterpretCollisionFilter(otherFilter, info.m_FilterInfo);
    info.m_OtherId.Register(other);
    info.m_AcceptCollision = true;
    bool accepted = AskHandlers(m_pPhysicsHitHandlers, info);
    const PluginPhysics* his = other != nullptr ? PluginOf<PluginPhysics>(other, kKind) : nullptr;
    // The other entity's handlers can refuse as well, and one refusal on either side is enough.
    // Only this plugin's handlers are then told of the hit.
    if (his != nullptr && !AskHandlers(his->m_pPhysicsHitHandlers, info)) {
        accepted = false;
    }
    if (accepted) {
        for (IPhysicsHitHandler* h = m_pPhysicsHitHandlers; h != nullptr; h = h->mpNext) {
            h->HandlePhysicsHit(info);
        }
    }
    // The reference to the other entity is registered for the length of this call only, so a
    // handler that wants it later has to take its own.
    info.m_OtherId.UnRegister();
    return accepted;
}

bool PluginPhysics::OnSceneryImpact(const cVector& position, const cVector& normal, float mySpeedSquared, u32 otherFilter,
                                    PhysicsKVListener::ContactInformation*) {
    // The low eight bits of the filter word are kept as the identifier: a collision mesh with
    // 0x30008 leaves 8.
    m_LastCollisionId = otherFilter & 0xFFu;
    cCollisionInfo info;
    info.m_ImpactPosition = position;
    info.m_ImpactNormal = normal;
    info.m_MySpeedSquared = mySpeedSquared;
    // Scenery is taken to be at rest.
    info.m_HisSpeedSquared = 0.0f;
    PhysicsHelper::InterpretCollisionFilter(otherFilter, info.m_FilterInfo);
    info.m_AcceptCollision = true;
    const bool accepted = AskHandlers(m_pPhysicsHitHandlers, info);
    if (info.m_AcceptCollision) {
        for (IPhysicsHitHandler* h = m_pPhysicsHitHandlers; h != nullptr; h = h->mpNext) {
            h->HandlePhysicsHit(info);
        }
    }
    return accepted;
}

void PluginPhysics::OnHybridSeparate(Hybrid* other) {
    // The callback is optional, and an object without one lets the separation pass.
    if (m_OnThingSeparateCallback != nullptr) {
        m_OnThingSeparateCallback(mpHybrid, other);
    }
}

// [SECTION] Forces and velocities

void PluginPhysics::RefreshLinearVelocity() {
    // Without an entity the stored velocity keeps its old value; with an entity but no body it
    // becomes zero.
    if (m_pEntity == nullptr) {
        return;
    }
    const kv::physics::RigidBody* body = Body();
    m_LinearVelocity = body != nullptr ? CV(body->GetLinearVelocity()) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

void PluginPhysics::ApplyImpulse(const cVector& impulse) {
    if (m_pEntity == nullptr || !Activate()) {
        return;
    }
    kv::physics::RigidBody* body = Body();
    // The speed changes by impulse over mass: an impulse of 20 on a mass of 10 adds 2. A frozen
    // body has already returned above, so this impulse is lost, though the request to wake
    // remains.
    body->SetLinearVelocity(body->GetLinearVelocity() + V3(impulse) * body->GetInverseMass());
    RefreshLinearVelocity();
}

// The force is taken to act for one physics step: 50 over a step of 0.02 is an impulse of 1. A
// lasting force therefore has to be applied again on each step.
void PluginPhysics::ApplyForce(const cVector& force) { ApplyImpulse(force * StepLength()); }

void PluginPhysics::ApplyForce(const cVector& force, const cVector& point) {
    if (m_pEntity == nullptr) {
        return;
    }
    // The push acts in full wherever the point lies; the turning effect is added below from the
    // arm between the body's centre and the point.
    ApplyImpulse(force * StepLength());
    const kv::physics::Part* part = m_pEntity->GetPart();
    // The arm should start at the body's centre, which can differ from the part's origin. Without
    // a body it is worked out from the part-to-body matrix, and failing that the part's origin
    // serves.
    Vector3 origin = part->m_partTM.wAxis;
    if (part->m_body != nullptr) {
        origin = part->m_body->GetPosition();
    } else if (part->m_inverseBodyLTM != nullptr) {
        origin = kv::math::fpu::Mult(kv::math::fpu::InverseOfMatrixWithOrthonormal3x3(*part->m_inverseBodyLTM), part->m_partTM).wAxis;
    }
    ApplyTorqueValue((point - CV(origin)) * force);
}

void PluginPhysics::ApplyForceAtOffset(const cVector& force, const cVector& offset) {
    if (m_pEntity == nullptr) {
        return;
    }
    cMatrix t;
    t.BuildIdentity();
    GetTransform(t);
    // The offset is in the object's own axes and the force in world axes. An offset of (0,1,0) on
    // an object whose y axis points along world x gives a point one unit along x from its
    // position.
    ApplyForce(force, Translation(t) + t.xa * offset.x + t.ya * offset.y + t.za * offset.z);
}

void PluginPhysics::ApplyTorqueImpulse(const cVector& impulse) {
    if (m_pEntity == nullptr || !Activate()) {
        return;
    }
    kv::physics::RigidBody* body = Body();
    const kv::math::fpu::Matrix33 w = body->GetWorldSpaceInverseInertia();
    const Vector3 i = V3(impulse);
    // The inverse inertia in world axes times the impulse gives the change in spin. The matrix is
    // symmetric, so reading it by rows or by columns comes to the same.
    const Vector3 delta{w.xAxis.x * i.x + w.xAxis.y * i.y + w.xAxis.z * i.z,
                        w.yAxis.x * i.x + w.yAxis.y * i.y + w.yAxis.z * i.z,
                        w.zAxis.x * i.x + w.zAxis.y * i.y + w.zAxis.z * i.z};
    body->SetAngularVelocity(body->GetAngularVelocity() + delta);
    RefreshLinearVelocity();
}

void PluginPhysics::ApplyTorqueValue(const cVector& torque) { ApplyTorqueImpulse(torque * StepLength()); }

void PluginPhysics::ApplyTorque(const cVector& torque, bool scaleBySize) {
    cVector t = torque;
    if (scaleBySize) {
        const cVector& s = m_Attributes.m_Size;
        // Each axis is scaled by the larger of the two dimensions across it. A size of (1, 2, 3)
        // multiplies the x and y torque by 3 and the z torque by 2.
        t = cVector(torque.x * std::max(s.y, s.z), torque.y * std::max(s.x, s.z), torque.z * std::max(s.x, s.y), 0.0f);
    }
    ApplyTorqueValue(t);
}

// Reads the body directly and leaves m_LinearVelocity as it is, so it can be const;
// GetLinearVelocity refreshes that member first.
void PluginPhysics::GetLinearVelocityRaw(cVector& out) const {
    const kv::physics::RigidBody* body = Body();
    out = body != nullptr ? CV(body->GetLinearVelocity()) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

void PluginPhysics::GetLinearVelocity(cVector& out) {
    RefreshLinearVelocity();
    out = m_LinearVelocity;
}

void PluginPhysics::GetAngularVelocity(cVector& out) const {
    const kv::physics::RigidBody* body = Body();
    out = body != nullptr ? CV(body->GetAngularVelocity()) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

void PluginPhysics::SetLinearVelocity(const cVector& velocity) {
    // Every setter of this kind needs an active body: on a frozen one it leaves the request to
    // wake and drops the value.
    if (m_pEntity == nullptr || !Activate()) {
        return;
    }
    Body()->SetLinearVelocity(V3(velocity));
    RefreshLinearVelocity();
}

void PluginPhysics::SetAngularVelocity(const cVector& velocity) {
    if (m_pEntity == nullptr || !Activate()) {
        return;
    }
    Body()->SetAngularVelocity(V3(velocity));
}

float PluginPhysics::GetMass() const {
    const kv::physics::Part* part = m_pEntity != nullptr ? m_pEntity->GetPart() : nullptr;
    const float inverse = part != nullptr && part->m_inertia != nullptr ? part->m_inertia->mInvMass : 0.0f;
    // An inverse of zero stands for a body that cannot be moved. It reports a mass of 1 to avoid
    // the division, and so does a plugin without a part.
    return inverse != 0.0f ? 1.0f / inverse : 1.0f;
}

void PluginPhysics::GetInertia(cVector& out) const {
    const kv::physics::Part* part = m_pEntity != nullptr ? m_pEntity->GetPart() : nullptr;
    // The output is left untouched here, so the caller has to give it a starting value, as
    // ModifyAngularVelocityTo does.
    if (part == nullptr || part->m_inertia == nullptr) {
        return;
    }
    const Vector3 d = part->m_inertia->mInvTens.GetVector3();
    // An axis that cannot turn has an inverse of 0 and comes out as infinity, which
    // ModifyAngularVelocityTo counts among its very large inertias.
    out = cVector(1.0f / d.x, 1.0f / d.y, 1.0f / d.z, 0.0f);
}

void PluginPhysics::ModifyVelocityTo(const cVector& target, float maxImpulse) {
    RefreshLinearVelocity();
    cVector impulse = (target - m_LinearVelocity) * GetMass();
    const float length = impulse.Length();
    // The impulse is shortened as a whole, which keeps its direction. From rest to a speed of 3
    // with mass 10 needs 30; a limit of 15 halves it, and the body reaches 1.5.
    if (length > maxImpulse && length > 0.0f) {
        impulse *= maxImpulse / length;
    }
    if (m_pEntity == nullptr || !Activate()) {
        return;
    }
    kv::physics::RigidBody* body = Body();
    body->SetLinearVelocity(body->GetLinearVelocity() + V3(impulse) * body->GetInverseMass());
    RefreshLinearVelocity();
}

void PluginPhysics::ModifyHorizontalVelocityTo(const cVector& target, float maxImpulse) {
    RefreshLinearVelocity();
    // The present vertical speed is passed as its own target, so the vertical impulse is zero and
    // the whole limit is left for the horizontal part.
    ModifyVelocityTo(cVector(target.x, m_LinearVelocity.y, target.z, 0.0f), maxImpulse);
}

void PluginPhysics::ModifyAngularVelocityTo(const cVector& target, float maxImpulse) {
    if (m_pEntity == nullptr || !Activate()) {
        return;
    }
    kv::physics::RigidBody* body = Body();
    cVector omega;
    GetAngularVelocity(omega);
    cVector inertia(0.0f, 0.0f, 0.0f, 0.0f);
    GetInertia(inertia);
    constexpr float kLarge = 1000.0f;
    bool cleared = false;
    for (float cVector::*axis : {&cVector::x, &cVector::y, &cVector::z}) {
        // An axis with an inertia above 1000 is stopped outright, because an impulse within the
        // limit would hardly slow it.
        if (inertia.*axis > kLarge) {
            omega.*axis = 0.0f;
            cleared = true;
        }
    }
    if (cleared) {
        body->SetAngularVelocity(V3(omega));
        GetAngularVelocity(omega);
    }
    cVector delta = target - omega;
    for (float cVector::*axis : {&cVector::x, &cVector::y, &cVector::z}) {
        // The change in speed becomes an impulse by way of the inertia: from 1 to 3 with an
        // inertia of 2 gives 4, cut to 3 by a limit of 3. Axes of large inertia are not
        // multiplied, which would make the value huge or infinite. The limit holds for each axis
        // by itself, so the direction may change.
        if (inertia.*axis < kLarge) {
            delta.*axis *= inertia.*axis;
        }
        delta.*axis = std::clamp(delta.*axis, -maxImpulse, maxImpulse);
    }
    ApplyTorqueImpulse(delta);
}

// [SECTION] Orientation and transforms

void PluginPhysics::TransformToMatrix(const Matrix44Affine& a, cMatrix& m) {
    // The axes get a w of 0 and the translation a w of 1, which the engine's transform does not
    // carry.
    m.xa = CV(a.xAxis);
    m.ya = CV(a.yAxis);
    m.za = CV(a.zAxis);
    m.wa = CV(a.wAxis, 1.0f);
}

void PluginPhysics::GetTransform(cMatrix& out) const {
    // Without a part the output stays as it was; callers that may have none fill it beforehand.
    if (m_pEntity == nullptr || m_pEntity->GetPart() == nullptr) {
        return;
    }
    TransformToMatrix(m_pEntity->GetPart()->GetTransform(), out);
}

void PluginPhysics::GetOffsetToCentreWS(const cMatrix& m, cVector& out) const {
    const cVector& o = m_OffsetToCentre;
    // The offset is turned into world axes by the matrix: (0, 0.825, 0) on an object lying on its
    // side points sideways. A scale in the axes would stretch it too.
    out = m.xa * o.x + m.ya * o.y + m.za * o.z;
    out.w = 0.0f;
}

void PluginPhysics::ChangeOrientationTo(const cQuat& q) {
    Activate();
    if (m_pEntity == nullptr) {
        return;
    }
    kv::physics::Part& part = *m_pEntity->GetPart();
    // The turn is made about the part's own position. The result of Activate is not needed, as a
    // transform can be set on a frozen body as well.
    SetPartWorldTransform(part, kv::math::fpu::Matrix44AffineFromQuatPos(EngineQuat(q), part.GetTransform().wAxis));
    MarkDirty(part);
    // Only the axes go back to the entity here; its position is brought into line by
    // UpdateWorldMatrixFromPhysics.
    UpdateWorldOrientationFromPhysics();
}

void PluginPhysics::ChangeOrientationTo(const cVector& angles) {
    cMatrix rotation;
    // The sign is turned here, so callers pass their angles as they are, as ForceUpright does with
    // its yaw.
    rotation.BuildRotate(-angles);
    cQuat q;
    q.FromMatrix(rotation);
    ChangeOrientationTo(q);
}

// The point is the body's centre, not the entity's origin, and the entity's matrix is not touched:
// the caller adds the offset and reads the transform back.
void PluginPhysics::SetPositionAndRotation(const cVector& centre, const cQuat& q) {
    Activate();
    if (m_pEntity == nullptr) {
        return;
    }
    kv::physics::Part& part = *m_pEntity->GetPart();
    SetPartWorldTransform(part, kv::math::fpu::Matrix44AffineFromQuatPos(EngineQuat(q), V3(centre)));
    MarkDirty(part);
}

void PluginPhysics::UpdateWorldMatrixFromPhysics() {
    if (m_pEntity == nullptr) {
        return;
    }
    cMatrix t;
    GetTransform(t);
    cVector offset;
    GetOffsetToCentreWS(t, offset);
    // The entity's origin is the body's centre less the turned offset: a centre at height 5.825
    // with an offset of 0.825 puts the origin at 5.
    t.wa = cVector(t.wa.x - offset.x, t.wa.y - offset.y, t.wa.z - offset.z, 1.0f);
    mpHybrid->mPosition = t;
    // Recording the new place stops the next Process from taking this write for a move by someone
    // else, which would stop the body with a teleport.
    m_LastPosition = Translation(t);
}

void PluginPhysics::UpdateWorldOrientationFromPhysics() {
    if (m_pEntity == nullptr) {
        return;
    }
    cMatrix t;
    GetTransform(t);
    mpHybrid->mPosition.xa = t.xa;
    mpHybrid->mPosition.ya = t.ya;
    mpHybrid->mPosition.za = t.za;
    mpHybrid->mPosition.wa.w = 1.0f;
}

void PluginPhysics::SetCentreOfMass(const cVector& centre) {
    if (m_pEntity == nullptr) {
        return;
    }
    kv::physics::PartDefinition& definition = *m_pEntity->GetPartDefinition();
    kv::physics::Part& part = *m_pEntity->GetPart();
    // Read before the matrix changes, because the part has to stay where it is in the world while
    // the body moves to the new centre.
    const Matrix44Affine partTM = part.GetTransform();
    Matrix44Affine inverse = definition.m_inverseBodyLTM;
    const Vector3 c = V3(centre);
    // The translation is chosen so that the given point falls on the body's origin. With unturned
    // axes and a centre of (0,1,0) it becomes (0,-1,0), which puts the body one unit above the
    // part.
    inverse.wAxis = Vector3{-(inverse.xAxis.x * c.x + inverse.yAxis.x * c.y + inverse.zAxis.x * c.z),
                            -(inverse.xAxis.y * c.x + inverse.yAxis.y * c.y + inverse.zAxis.y * c.z),
                            -(inverse.xAxis.z * c.x + inverse.yAxis.z * c.y + inverse.zAxis.z * c.z)};
    definition.SetInverseBodyLTM(&inverse);
    part.m_inverseBodyLTM = &definition.m_inverseBodyLTM;
    SetPartWorldTransform(part, partTM);
    MarkDirty(part);
}

void PluginPhysics::SetMovingOffset(const cVector& offset) {
    m_MovingOffsetToCentre = offset;
    // This does not move the body. The entity's origin shifts against it at the next copy from
    // physics.
    m_OffsetToCentre = m_RestingOffsetToCentre + offset;
    m_OffsetToCentre.w = 0.0f;
}

float PluginPhysics::GetGravity() const {
    // Zero gravity is an attribute of this one object, so it is answered before the world is
    // asked.
    if (m_Attributes.m_EnableZeroGravity) {
        return 0.0f;
    }
    KVPWorld* world = World();
    return world != nullptr ? world->Simulation()->m_Gravity.y : 0.0f;
}

void PluginPhysics::ApplyAntiGravity() {
    KVPWorld* world = World();
    if (m_pEntity == nullptr || GetStatic() || world == nullptr || !Activate()) {
        return;
    }
    kv::physics::RigidBody* body = Body();
    // Cancels the gravity of one step: at -9.8 and a step of 0.02 the speed rises by 0.196
    // whatever the mass, as mass and inverse mass cancel. For a body that cannot move the inverse
    // is 0 and nothing is added.
    const float impulse = -world->Simulation()->m_Gravity.y * StepLength() * GetMass();
    body->SetLinearVelocity(body->GetLinearVelocity() + Vector3{0.0f, impulse * body->GetInverseMass(), 0.0f});
    RefreshLinearVelocity();
}

void PluginPhysics::ApplyGravityModFactor() {
    KVPWorld* world = World();
    if (m_pEntity == nullptr || GetStatic() || world == nullptr) {
        return;
    }
    // The factor comes on top of the world's own gravity: 0.5 makes the object fall with one and a
    // half times the pull, and -1 lets it float.
    ApplyForce(cVector(0.0f, m_GravityModFactor * world->Simulation()->m_Gravity.y * GetMass(), 0.0f, 0.0f));
}

void PluginPhysics::ForceUpright() {
    const cMatrix& m = mpHybrid->mPosition;
    // A tilt of up to about 0.8 degrees is let pass, so an upright object is not turned again at
    // each step. Written as a negation, the test also leaves when the value is not a number.
    if (!(m.ya.y < 0.9999f)) {
        return;
    }
    // The heading is read from the forward axis, so only the tilt is removed and the object keeps
    // facing the same way.
    const float yaw = NormalizeAngle(qfatan2(m.za.x, m.za.z));
    ChangeOrientationTo(cVector(0.0f, yaw, 0.0f, 0.0f));
    if (m_pEntity != nullptr) {
        cVector omega;
        GetAngularVelocity(omega);
        // The spin about the vertical is kept and the rest is braked, since it would tip the
        // object over again.
        ModifyAngularVelocityTo(cVector(0.0f, omega.y, 0.0f, 0.0f), 1000.0f);
    }
}

// [SECTION] Teleports

void PluginPhysics::MoveBodyTo(const cVector& centre) {
    // Keeps the rotation and changes only the place. It uses the entity without a test, so callers
    // check m_pEntity first.
    kv::physics::Part& part = *m_pEntity->GetPart();
    Matrix44Affine tm = part.GetTransform();
    tm.wAxis = V3(centre);
    SetPartWorldTransform(part, tm);
    MarkDirty(part);
}

void PluginPhysics::TeleportWithInterpolation(const cMatrix& matrix, TeleportType type, bool resetFootIk, bool) {
    // Starts from the entity's matrix because GetTransform writes nothing when there is no body,
    // which leaves a sound value for the compare.
    cMatrix current = mpHybrid->mPosition;
    GetTransform(current);
    // When the part's transform already equals the target to within 1/65536, nothing is touched
    // and the velocities survive.
    if (kv::math::fpu::IsSimilar(ToAffine(current), ToAffine(matrix), 1.0f / 65536.0f)) {
        return;
    }
    if (m_pEntity == nullptr) {
        mpHybrid->mPosition = matrix;
        m_LastPosition = Translation(matrix);
        return;
    }
    cVector offset;
    GetOffsetToCentreWS(matrix, offset);
    const cVector centre = Translation(matrix) + offset;
    cMatrix rotation = matrix;
    // A scale in the axes would spoil the quaternion, so it is taken out first. The offset above
    // was still worked out from the matrix as given.
    rotation.Normalise();
    cQuat q;
    q.FromMatrix(rotation);
    const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q.Set(q.x / norm, q.y / norm, q.z / norm, q.w / norm);
    switch (type) {
        // What is moved is also stopped: the position case clears the linear velocity, the
        // rotation case the spin, and the last case both. The velocity setters reach an active
        // body only.
        case TELEPORT_POSITION_ONLY:
            Activate();
            MoveBodyTo(centre);
            SetLinearVelocity(cVector(0.0f, 0.0f, 0.0f, 0.0f));
            break;
        case TELEPORT_ROTATION_ONLY:
            SetRotation(q);
            SetAngularVelocity(cVector(0.0f, 0.0f, 0.0f, 0.0f));
            break;
        case TELEPORT_POSITION_AND_ROTATION:
        default:
            SetPositionAndRotation(centre, q);
            SetLinearVelocity(cVector(0.0f, 0.0f, 0.0f, 0.0f));
            SetAngularVelocity(cVector(0.0f, 0.0f, 0.0f, 0.0f));
            break;
    }
    m_LastPosition = Translation(matrix);
    // The entity takes its matrix back from the body, so a partial teleport keeps the body's own
    // value for what it left out, and a scale in the target does not get through.
    UpdateWorldMatrixFromPhysics();
    if (resetFootIk) {
        if (auto* animate = PluginOf<PluginAnimate>(mpHybrid, ePLUGIN_ANIMATE)) {
            animate->ResetFootIk();
        }
    }
}

void PluginPhysics::TeleportWithCut(const cMatrix& matrix, TeleportType type, bool resetFootIk) {
    cMatrix delta;
    // Worked out before the move, because the old matrix is overwritten by the teleport. It takes
    // the old placement to the new one.
    delta.Mul(mpHybrid->mPosition.Invert4x3(), matrix);
    TeleportWithInterpolation(matrix, type, resetFootIk, true);
    TeleportAnimationAndRenderWithCut(*mpHybrid, delta);
}

void PluginPhysics::TeleportAnimationAndRenderWithCut(Hybrid& entity, const cMatrix& delta) {
    // The loop ends on the plain lookup, not on PluginOf, so a plugin of another class in the
    // middle is skipped and does not hide those behind it.
    for (u32 n = 0; gHybridManager.GetpPluginIndexed(&entity, ePLUGIN_RENDER, n) != nullptr; ++n) {
        if (auto* render = PluginOf<PluginRender>(&entity, ePLUGIN_RENDER, n)) {
            render->TeleportWithCut();
        }
    }
    for (u32 n = 0; gHybridManager.GetpPluginIndexed(&entity, ePLUGIN_ANIMATE, n) != nullptr; ++n) {
        if (auto* animate = PluginOf<PluginAnimate>(&entity, ePLUGIN_ANIMATE, n)) {
            animate->TeleportalCut(delta);
        }
    }
}

void PluginPhysics::TeleportPosition(const cVector& position, bool) {
    if (m_pEntity == nullptr) {
        mpHybrid->mPosition.wa = cVector(position.x, position.y, position.z, 1.0f);
        m_LastPosition = cVector(position.x, position.y, position.z, 0.0f);
        return;
    }
    cVector offset;
    GetOffsetToCentreWS(mpHybrid->mPosition, offset);
    Activate();
    // The position given is the entity's origin, so the offset under the present rotation is added
    // to get the body's centre. The rotation and spin stay as they are.
    MoveBodyTo(position + offset);
    SetLinearVelocity(cVector(0.0f, 0.0f, 0.0f, 0.0f));
    m_LastPosition = cVector(position.x, position.y, position.z, 0.0f);
    UpdateWorldMatrixFromPhysics();
    if (auto* animate = PluginOf<PluginAnimate>(mpHybrid, ePLUGIN_ANIMATE)) {
        animate->ResetFootIk();
    }
}

// [SECTION] Queries

void PluginPhysics::GetObjectSize(cVector& size, cVector& centre) {
    // The size is the attribute and not a measurement, so it takes no account of rotation;
    // GetObjectAABB gives the measured extent.
    size = m_Attributes.m_Size;
    cVector offset;
    GetOffsetToCentreWS(mpHybrid->mPosition, offset);
    centre = Translation(mpHybrid->mPosition) + offset;
}

void PluginPhysics::GetObjectPosition(cVector& out) const {
    if (m_pEntity == nullptr) {
        // Without a body this is the entity's origin, otherwise the part's position, which lies
        // higher by the offset when the origin is at the base.
        out = Translation(mpHybrid->mPosition);
        return;
    }
    out = CV(m_pEntity->GetPart()->GetTransform().wAxis);
}

namespace {

// The volume's box under a transform (null: its own frame); false without a volume.
bool VolumeBox(const KVEntity* entity, const Matrix44Affine* tm, kv::collision::AABBox& box) {
    // Takes an entity that may be null, but leaves the box unset when it returns false, so callers
    // must test the result before reading it.
    const kv::physics::Part* part = entity != nullptr ? entity->GetPart() : nullptr;
    if (part == nullptr || part->m_volume == nullptr) {
        return false;
    }
    part->m_volume->GetBBox(tm, 0, box);
    return true;
}

}  // namespace

cVector PluginPhysics::GetObjectLocalAABB() const {
    kv::collision::AABBox box;
    if (!VolumeBox(m_pEntity, nullptr, box)) {
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // This is the extent along each of the volume's own axes, not a corner, and it does not change
    // as the object turns.
    return CV(box.m_max - box.m_min);
}

cVector PluginPhysics::GetObjectAABB() const {
    kv::collision::AABBox box;
    if (m_pEntity == nullptr) {
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const Matrix44Affine tm = m_pEntity->GetPart()->GetTransform();
    if (!VolumeBox(m_pEntity, &tm, box)) {
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The box lies along the world axes and so grows with rotation: a cube of side 1 turned by 45
    // degrees about y measures about 1.41 in x and z.
    return CV(box.m_max - box.m_min);
}

void PluginPhysics::GetObjectAABBCentreWS(cVector& out) const {
    kv::collision::AABBox box;
    if (m_pEntity == nullptr) {
        return;
    }
    const Matrix44Affine tm = m_pEntity->GetPart()->GetTransform();
    if (VolumeBox(m_pEntity, &tm, box)) {
        // The midpoint of the box, so 2 and 6 give 4. Without an entity or a volume the output
        // keeps its former value.
        out = CV(box.m_min + (box.m_max - box.m_min) * 0.5f);
    }
}

void PluginPhysics::GetObjectWorldAABB(cVector& min, cVector& max) const {
    kv::collision::AABBox box;
    const Matrix44Affine tm = m_pEntity != nullptr ? m_pEntity->GetPart()->GetTransform() : Matrix44Affine{};
    if (m_pEntity == nullptr || !VolumeBox(m_pEntity, &tm, box)) {
        // Without a volume both corners are the world's origin, a box of no size, and their w is
        // 1, while measured corners have a w of 0.
        min = max = cVector(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    min = CV(box.m_min);
    max = CV(box.m_max);
}
