#pragma once
// Plugin kind 8: an entity's rigid body. The plugin holds a body holder (KVEntity) and listens to its
// contacts; once turned on, its body is in the physics world and every physics update writes the body's
// placement into the entity. Building bodies from the entity's seed and assets, teleports through the
// world and impact reactions are not built yet: a teleport moves the entity only, and impacts are
// counted.
#include "Maths/cMatrix.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "physics/KVPhysicsManager.h"

class PluginPhysics : public HybridPlugin, public PhysicsListener {
public:
    static constexpr u32 kKind = ePLUGIN_PHYSICS;

    enum TeleportType : u32 {
        eTELEPORT_DEFAULT = 0,
    };

    // Steps the plugin of one entity; once per in-game step for every active, live entity that has one:
    // the entity follows its body.
    void UpdatePhysics();
    // The entity's world bounding box: the body's box around the entity's position.
    void GetObjectWorldAABB(cVector& min, cVector& max) const;
    // The body's size and its world centre (the entity's position plus the offset to the box's middle).
    void GetObjectSize(cVector& size, cVector& centre) const;
    void SetStatic(bool isStatic);
    bool IsStatic() const { return mbStatic; }
    // Moves the entity to the matrix; the interpolation of the drawn body is the renderer's business.
    void TeleportWithInterpolation(const cMatrix& matrix, TeleportType type, bool keepVelocity, bool wake);
    // Moves the entity to the matrix at once, with nothing interpolated.
    void TeleportWithCut(const cMatrix& matrix, TeleportType type, bool wake);
    // The body leaves the world and is set up again, as a teleport across the world needs.
    void RemoveRigidBody() { mbHasRigidBody = false; }
    void SetUpRigidBody() { mbHasRigidBody = true; }
    bool HasRigidBody() const { return mbHasRigidBody; }

    // A box body of the given half extents (metres) and mass (kilograms; static ignores it) at the
    // matrix, held in m_Entity, with the collision filter word (every group by default).
    void SetUpBoxBody(const cVector& halfExtents, f32 mass, const cMatrix& matrix, bool isStatic,
                      u32 filter = 0xFFFF0000u);
    // Puts the body into the world, spied, with the entity as the part's owner and the listener set up;
    // false when there is no body or the world refused it.
    bool TurnOn();
    // Takes the body out of the world and off the manager's list.
    void TurnOff();
    void DeInit() override;
    // A body still in the world leaves it with its holder.
    ~PluginPhysics() override { TurnOff(); }

    // The body's velocity (refreshed from the body while there is one), also written to `out`.
    cVector& GetLinearVelocity(cVector& out);
    // The world placement of the held body's part; untouched without a holder.
    void GetTransform(cMatrix& matrix) const;
    // Rows (right, 0), (up, 0), (at, 0), (position, 1).
    static void TransformToMatrix(const kv::physics::Matrix44Affine& affine, cMatrix& matrix);

    bool OnHybridImpact(Hybrid* other, const cVector& position, const cVector& normal, float mySpeedSquared,
                        float otherSpeedSquared, u32 otherFilter) override;
    using PhysicsListener::OnSceneryImpact;
    bool OnSceneryImpact(const cVector& position, const cVector& normal, float mySpeedSquared, u32 otherFilter,
                         PhysicsKVListener::ContactInformation* info) override;
    void OnHybridSeparate(Hybrid* other) override;

    cVector mBodyMin = cVector(0.0f, 0.0f, 0.0f);
    cVector mBodyMax = cVector(0.0f, 0.0f, 0.0f);

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    KVEntity m_Entity;
    KVEntity* m_pEntity = nullptr;  // the holder in use, or null
    cVector m_LinearVelocity = cVector(0.0f, 0.0f, 0.0f);
    PhysicsKVListener m_PhysicsKVListener;
    u16 m_ActivePhysicsPluginIndex = KVPhysicsManager::kNotListed;

    u32 m_LastCollisionId = 0;  // surface id of the last collision, 0 for none
    u32 mStepCount = 0;
    u32 mTeleportCount = 0;
    u32 mCutCount = 0;
    u32 mHybridImpacts = 0;
    u32 mSceneryImpacts = 0;
    u32 mSeparations = 0;
    bool mbStatic = false;
    bool mbHasRigidBody = true;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginPhysicsInfo;
