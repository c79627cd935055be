#pragma once
// Plugin kind 8: an entity's rigid body in the physics world, kept in step with the entity's matrix.
// - The body is made from the seed: a box, sphere, capsule, horizontal capsule, cylinder, or a mesh from
//   a physics asset (built when the asset arrives; a box of the seed size until then).
// - Contacts reach game code through the hit handlers registered on the plugin.
// - A dynamic body starts frozen and waits for its zone to be resident; it is frozen while its entity
//   sleeps and when it falls below the world's floor (y = -600).
// - Requests to wake or freeze a body (Activate, Deactivate) take effect at the next UpdatePhysics; an
//   operation that writes velocities first asks for the body to be woken and writes only when it was
//   already active, so a push given to a frozen body is lost and the body wakes a step later.
// - Without a body every operation does nothing and every query answers its neutral value.
// - The character mode (an upright capsule following floor casts) is never entered: no entity of this
//   system is a character; its fields keep what Init gives them.
// Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cQuat.h"
#include "Maths/cTime.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/shared/ResourceIdentifier.h"
#include "Rill/RillAssetManager.h"

namespace kv::collision {
class ClusteredMesh;
class SimpleMappedArray;
}  // namespace kv::collision

class PluginPhysics;

// The physical extent of an entity: its box size and the box centre in the world.
class ObjectSize {
public:
    virtual ~ObjectSize() = default;
    virtual void GetObjectSize(cVector& size, cVector& centre) = 0;
};

// A contact as the hit handlers see it.
struct cCollisionInfo {
    cVector m_ImpactPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_ImpactNormal = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    float m_MySpeedSquared = 0.0f;
    float m_HisSpeedSquared = 0.0f;
    CollisionFilterInfo m_FilterInfo;  // the other side's filter word
    HybridRef m_OtherId;               // empty for scenery
    bool m_AcceptCollision = true;
    cVector m_Vertex0 = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_Vertex1 = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_Vertex2 = cVector(0.0f, 0.0f, 0.0f, 0.0f);
};

// Game code's view of a plugin's contacts. Every handler is asked AcceptPhysicsHit first; clearing
// m_AcceptCollision there rejects the contact and no handler then gets HandlePhysicsHit.
class IPhysicsHitHandler {
public:
    virtual ~IPhysicsHitHandler() = default;
    virtual void AcceptPhysicsHit(cCollisionInfo&) {}
    virtual void HandlePhysicsHit(cCollisionInfo&) {}

    IPhysicsHitHandler* mpNext = nullptr;  // next handler of the plugin's list
};

// The physics plugin's asset client: the mesh body of a MESH plugin comes from the object of the
// physics asset block (a clustered mesh, or a simple mapped array of volumes).
class cPluginPhysicsAssetClient : public cRillAssetClient {
public:
    ~cPluginPhysicsAssetClient() override = default;
    void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnUnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    // Loaded only while it holds an object: a block that gave none leaves the body a box.
    bool IsLoaded() const override;

    void InitClusteredMesh();
    void InitSimpleMappedArray();

    PluginPhysics* m_pOwner = nullptr;
    u32 m_CellId = 0xFFFFFFFF;
    kv::collision::SimpleMappedArray* m_SimpleMappedArrayProps = nullptr;
    kv::collision::ClusteredMesh* m_cMesh = nullptr;
    const void* mpHeld = nullptr;  // the block whose shared object this client holds
};

enum EePrimitiveType : u32 {
    BOX = 0,
    CAPSULE = 1,
    SPHERE = 2,
    MESH = 3,
    HORIZONTAL_CAPSULE = 4,
    BOX_FROM_CANEDIT = 5,
    CYLINDER = 6,
    OFF = 7,
};

enum EePhysicsVelocityPadding : u32 { XYZ = 0, Z_ONLY = 1, NONE = 2 };

// The working copy of the seed.
struct PluginPhysicsAttributesBase {
    cVector m_Size = cVector(1.0f, 1.65f, 1.0f, 0.0f);  // width x, height y, depth z
    float m_Mass = 10.0f;
    float m_Friction = 0.5f;
    float m_Restitution = 0.5f;
    float m_Stiction = 0.5f;  // carried, not used by the body
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    EePrimitiveType m_Type = CAPSULE;
    EePhysicsVelocityPadding m_VelocityPadding = XYZ;  // carried, not used by the body
    u32 m_DontCollide = 0;          // 5 bits
    u32 m_WorldCollisionGroup = 2;  // 16 bits
    bool m_OriginAtBase = true;
    bool m_ForceUpright = false;
    bool m_OriginalForceUpright = false;
    bool m_EnableZeroGravity = false;
    bool m_Static = false;
    bool m_SlideThroughEntities = false;
};

struct PluginSeedPhysics : HybridPluginSeed {
    Zeph::Endian::BigU32 mPrimitiveType;        // "PrimitiveType": EePrimitiveType
    Zeph::Endian::BigU32 mPhysicType;           // "PhysicType": 1 to 25 picks a row of DefaultPhysicSettings
    Zeph::Endian::BigU32 mPad[2];
    Zeph::Endian::BigF32 mSize[4];              // "Size": width, height, depth
    ResourceIdentifierBE mCollisionMesh;        // "CollisionMesh": word 0 the asset's name hash
    Zeph::Endian::BigF32 mMass;                 // "Mass"
    Zeph::Endian::BigF32 mFriction;             // "Friction"
    Zeph::Endian::BigF32 mRestitution;          // "Restitution"
    Zeph::Endian::BigF32 mStiction;             // "Stiction"
    Zeph::Endian::BigF32 mLinearDamping;        // "LinearDamping"
    Zeph::Endian::BigF32 mAngularDamping;       // "AngularDamping"
    Zeph::Endian::BigU32 mVelocityPadding;      // "VelocityPadding"
    Zeph::Endian::BigU32 mWorldCollisionGroup;  // "WorldCollisionGroup": low 16 bits used
    Zeph::Endian::BigU32 mDontCollideId;        // "DontCollideId": low 5 bits used
    Zeph::Endian::BigU32 mOriginAtBase;         // "OriginAtBase"
    Zeph::Endian::BigU32 mForceUpright;         // "ForceUpright"
    Zeph::Endian::BigU32 mAntiGravity;          // "AntiGravity"
    Zeph::Endian::BigU32 mStatic;               // "Static"
};
static_assert(sizeof(PluginSeedPhysics) == 116 && offsetof(PluginSeedPhysics, mSize) == 32 &&
              offsetof(PluginSeedPhysics, mCollisionMesh) == 48 && offsetof(PluginSeedPhysics, mStatic) == 112);

// A row of DefaultPhysicSettings.
struct PhysicsTypeDetails {
    u32 m_Type;
    float m_Mass, m_Friction, m_Restitution, m_Stiction, m_LinearDamping, m_AngularDamping;
    u32 m_VelocityPadding;
    u32 m_WorldCollisionGroup, m_DontCollide;
    bool m_OriginAtBase, m_ForceUpright, m_AntiGravity, m_Static;
};
extern const PhysicsTypeDetails DefaultPhysicSettings[25];

class PluginPhysics : public HybridPlugin, public ObjectSize, public PhysicsListener {
public:
    static constexpr u32 kKind = ePLUGIN_PHYSICS;
    static constexpr u32 kNoZone = 0xFFFFFFFF;
    static constexpr float kFallOutOfWorldY = -600.0f;
    static constexpr const char* kAssetTypeName = "kvID_KVPHYSICS_KVX_DATA";

    enum TeleportType : u32 {
        TELEPORT_POSITION_AND_ROTATION = 0,
        TELEPORT_POSITION_ONLY = 1,
        TELEPORT_ROTATION_ONLY = 2,
    };

    PluginPhysics();
    ~PluginPhysics() override;

    // [SECTION] Plugin calls
    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override { m_CurrentTime = time; }
    bool HasSimUpdate() const override { return true; }
    void HybridTurnedOn() override;
    void HybridTurnedOff() override;
    u32 GetTypeID() const override { return mBaseID; }
    static void SeedDefaults(HybridPluginSeed* seed);

    // [SECTION] Body
    void TurnOn();
    void TurnOff() { RemoveRigidBody(); }
    // Takes the body out of the world; it keeps its shape for TurnOn.
    void RemoveRigidBody();
    void SetUpRigidBody();
    // The per-step upkeep, from the entity manager's physics pass.
    void UpdatePhysics();

    bool IsActive() const;
    // Asks for the body to be woken at the next step; true only when it is active already.
    bool Activate();
    // Asks for the body to be frozen at the next step.
    void Deactivate();
    static void Deactivate(KVEntity& entity);
    void Freeze();
    void UnFreeze();

    void SetStatic(bool isStatic);
    bool GetStatic() const;
    u32 GetCollisionFilter() const;
    void SetWorldCollisionFilter(u32 group, s32 dontCollide, s32 dontCollideGroup);

    void RegisterPhysicsHitHandler(IPhysicsHitHandler* handler);
    void UnregisterPhysicsHitHandler(IPhysicsHitHandler* handler);
    void ForceWaitForZoneLoad();
    void SpellEffectInProgress() { m_SpellEffectActive = 3.0f; }

    // [SECTION] Contacts
    bool OnHybridImpact(Hybrid* other, const cVector& position, const cVector& normal, float mySpeedSquared,
                        float hisSpeedSquared, u32 otherFilter) override;
    using PhysicsListener::OnSceneryImpact;
    bool OnSceneryImpact(const cVector& position, const cVector& normal, float mySpeedSquared, u32 otherFilter,
                         PhysicsKVListener::ContactInformation* contact) override;
    void OnHybridSeparate(Hybrid* other) override;

    // [SECTION] Forces and velocities (per second; step = the manager's fixed step)
    void ApplyImpulse(const cVector& impulse);
    void ApplyForce(const cVector& force);
    void ApplyForce(const cVector& force, const cVector& point);
    void ApplyForceAtOffset(const cVector& force, const cVector& offset);
    void ApplyTorqueValue(const cVector& torque);
    void ApplyTorqueImpulse(const cVector& impulse);
    void ApplyTorque(const cVector& torque, bool scaleBySize);
    void GetLinearVelocityRaw(cVector& out) const;
    void GetLinearVelocity(cVector& out);
    void GetAngularVelocity(cVector& out) const;
    void SetLinearVelocity(const cVector& velocity);
    void SetAngularVelocity(const cVector& velocity);
    float GetMass() const;
    void GetInertia(cVector& out) const;
    void ModifyVelocityTo(const cVector& target, float maxImpulse);
    void ModifyHorizontalVelocityTo(const cVector& target, float maxImpulse);
    void ModifyAngularVelocityTo(const cVector& target, float maxImpulse);
    void ChangeVelocityTo(const cVector& target, float maxImpulse) { ModifyVelocityTo(target, maxImpulse); }
    void ChangeHorizontalVelocityTo(const cVector& target, float maxImpulse) { ModifyHorizontalVelocityTo(target, maxImpulse); }
    void ChangeAngularVelocityTo(const cVector& target, float maxImpulse) { ModifyAngularVelocityTo(target, maxImpulse); }

    // [SECTION] Orientation and transforms
    // The part's world transform; `out` unchanged without a body.
    void GetTransform(cMatrix& out) const;
    // Rows (right, 0), (up, 0), (at, 0), (position, 1).
    static void TransformToMatrix(const kv::physics::Matrix44Affine& affine, cMatrix& matrix);
    void SetRotation(const cQuat& q) { ChangeOrientationTo(q); }
    void ChangeOrientationTo(const cQuat& q);
    void ChangeOrientationTo(const cVector& angles);
    void SetPositionAndRotation(const cVector& centre, const cQuat& q);
    void UpdateWorldMatrixFromPhysics();
    void UpdateWorldOrientationFromPhysics();
    void SetCentreOfMass(const cVector& centre);
    void SetMovingOffset(const cVector& offset);
    float GetGravity() const;
    void ApplyAntiGravity();
    // Extra gravity for a body given a factor: each step a moving body gets factor x the world's gravity on
    // top of it (the force (0, factor x gravity y x mass, 0)), read from the world each step.
    void ApplyGravityModFactor();
    void ForceUpright();

    // [SECTION] Teleports
    void TeleportWithInterpolation(const cMatrix& matrix, TeleportType type, bool resetFootIk, bool resetRayCast);
    void TeleportWithCut(const cMatrix& matrix, TeleportType type, bool resetFootIk);
    // Render plugins (kind 3) and animation plugins (kind 0) of the entity skip interpolation for this move.
    static void TeleportAnimationAndRenderWithCut(Hybrid& entity, const cMatrix& delta);
    void TeleportPosition(const cVector& position, bool keepUserY);

    // [SECTION] Queries
    void GetObjectSize(cVector& size, cVector& centre) override;
    float GetObjectMaxYSize() const { return m_Attributes.m_Size.y; }
    void GetObjectPosition(cVector& out) const;
    cVector GetObjectLocalAABB() const;
    cVector GetObjectAABB() const;
    void GetObjectAABBCentreWS(cVector& out) const;
    void GetObjectWorldAABB(cVector& min, cVector& max) const;
    // The body's centre in world axes for a matrix: its axes times the offset to the centre.
    void GetOffsetToCentreWS(const cMatrix& matrix, cVector& out) const;

    // [SECTION] Fields
    cVector m_LastPositionMS, m_LastLookMS, m_LastPositionWS, m_LastLookWS;
    cVector m_StoodOnLinearVelocity;
    cVector m_LastPosition;
    cVector m_OffsetToCentre;
    cVector m_RestingOffsetToCentre;
    cVector m_MovingOffsetToCentre;
    cVector m_LastGroundNormal, m_LastGroundHitPoint;
    cVector m_LinearVelocity;
    KVEntity m_Entity;
    KVEntity* m_pEntity = nullptr;
    u32 m_LastCollisionId = 0;
    u32 m_LastZoneId = kNoZone;
    u32 m_LastDressingZoneId = kNoZone;
    float m_RayCastCountDown = 0.0f;
    float m_SpellEffectActive = 0.0f;
    float m_UserVelocityY = 0.0f;
    float m_UserPositionY = 0.0f;
    float m_StoodOnAngularVelocity = 0.0f;
    float m_GravityModFactor = 0.0f;  // extra gravity in multiples of the world's (ApplyGravityModFactor); 0 for none
    bool m_UseUserSuppliedY = false;
    bool m_InValidVizCell = false;
    bool m_FirstFrame = false;
    bool m_BodyAdded = false;
    bool m_ClampToFloor = false;
    bool m_Sleeping = false;
    bool m_Static = false;
    bool m_UseFloatyCapsule = false;
    bool m_NeedActivate = false;
    bool m_NeedDeActivate = false;
    bool m_ForceWaitForZoneLoad = false;
    bool m_UpdateHybridPosition = false;
    bool m_AllowRaycastCountDownForPlayer = false;
    IPhysicsHitHandler* m_pPhysicsHitHandlers = nullptr;
    HybridRef m_LastStairsStoodOn, m_HybridStoodOn, m_TopHybrid;
    cTime m_StackTime = cTime(0);
    cTime m_CurrentTime = cTime(0);
    PhysicsKVListener m_PhysicsKVListener;
    PluginPhysicsAttributesBase m_Attributes;
    cPluginPhysicsAssetClient mColMeshClient;
    void (*m_OnThingSeparateCallback)(Hybrid* own, Hybrid* other) = nullptr;
    u16 m_ActivePhysicsPluginIndex = KVPhysicsManager::kNotListed;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    kv::physics::RigidBody* Body() const;
    void Process();
    void RefreshLinearVelocity();
    // Moves body and part to a centre, keeping the rotation, as a position-only teleport does.
    void MoveBodyTo(const cVector& centre);
    // Asks every handler of a list; false for good once any leaves m_AcceptCollision clear.
    static bool AskHandlers(IPhysicsHitHandler* head, cCollisionInfo& info);
};

extern constinit HybridPluginInfo gPluginPhysicsInfo;
