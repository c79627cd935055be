#pragma once
// Plugin kind 8: an entity's rigid body. The physics world is not built yet: a step only counts, so
// the entity manager's physics pass can be followed; a teleport moves the entity (the body follows it)
// and the static switch is kept.
#include "Maths/cMatrix.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginPhysics : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_PHYSICS;

    enum TeleportType : u32 {
        eTELEPORT_DEFAULT = 0,
    };

    // Steps the plugin of one entity; once per in-game step for every active, live entity that has one.
    void UpdatePhysics() { ++mStepCount; }
    // The entity's world bounding box: the body's box around the entity's position.
    void GetObjectWorldAABB(cVector& min, cVector& max) const;
    // The body's size and its world centre (the entity's position plus the offset to the box's middle).
    void GetObjectSize(cVector& size, cVector& centre) const;
    void SetStatic(bool isStatic) { mbStatic = isStatic; }
    bool IsStatic() const { return mbStatic; }
    // Moves the entity to the matrix; the interpolation of the drawn body is the renderer's business.
    void TeleportWithInterpolation(const cMatrix& matrix, TeleportType type, bool keepVelocity, bool wake);
    // Moves the entity to the matrix at once, with nothing interpolated.
    void TeleportWithCut(const cMatrix& matrix, TeleportType type, bool wake);
    // The body leaves the world and is set up again, as a teleport across the world needs.
    void RemoveRigidBody() { mbHasRigidBody = false; }
    void SetUpRigidBody() { mbHasRigidBody = true; }
    bool HasRigidBody() const { return mbHasRigidBody; }

    cVector mBodyMin = cVector(0.0f, 0.0f, 0.0f);
    cVector mBodyMax = cVector(0.0f, 0.0f, 0.0f);

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    u32 m_LastCollisionId = 0;  // surface id of the last collision, 0 for none
    u32 mStepCount = 0;
    u32 mTeleportCount = 0;
    u32 mCutCount = 0;
    bool mbStatic = false;
    bool mbHasRigidBody = true;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginPhysicsInfo;
