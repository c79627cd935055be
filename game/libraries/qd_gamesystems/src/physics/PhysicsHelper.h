#pragma once
// How the game builds rigid bodies and handles collision filter words.
// - A filter word packs group (bits 16-31), don't-collide group (12-15), don't-collide (8-11) and a free
//   identifier (0-7); it is packed and read only by shifts and masks.
// - The creation functions build the entity's volume, its one part definition (mass properties, drag,
//   material, centre offset), store the filter word in its assembly, put the body into the world and
//   place it, in the order each function gives.
// Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "kv/physics/Assembly.h"
#include "platform/types.h"

class Hybrid;
class KVEntity;

struct CollisionFilterInfo {
    CollisionFilterInfo() = default;

    u32 m_CollisionGroup = 0;        // bits 16-31: bodies collide only when their masks share a bit
    u32 m_DontCollideGroup = 0;      // bits 12-15: 0, or 1 + a group bit this body never collides with
    u32 m_DontCollide = 0;           // bits 8-11: 0, or a value shared by bodies kept apart
    u32 m_CollisionIdentifier = 0;   // bits 0-7: carried to contact and cast reports
};

struct RigidBodyParameters {
    RigidBodyParameters() = default;

    // The entity's one part definition from these values; builds the assembly.
    void InitialisePartDefinition(KVEntity& entity) const;

    u32 m_CollisionFilter = 0;
    f32 m_Mass = 10.0f;
    f32 m_Friction = 0.4f;
    f32 m_Restitution = 0.0f;
    f32 m_LinearDamping = 0.0f;
    f32 m_AngularDamping = 0.0f;
    f32 m_OffsetX = 0.0f, m_OffsetY = 0.0f, m_OffsetZ = 0.0f;
    bool m_CharacterInertia = false;
};

class PhysicsHelper {
public:
    // The quarter turn the bodies are built with, slightly less than pi / 2.
    static constexpr f32 kQuarterTurn = 1.57075f;
    static constexpr u32 kWorldOnlyFilter = 0x10000;
    static constexpr f32 kMinCastRadius = 1.1920929e-07f;

    static void Initialise() {}
    // Level loading: the camera manager forgets its shots.
    static void DeInitialise();

    static void CreateKVSphere(KVEntity& entity, const cVector& position, f32 radius, const RigidBodyParameters& p);
    // Only the matrix's position counts: the box always takes the fixed quarter turn about y.
    static void CreateKVBox(KVEntity& entity, const cMatrix& placement, const cVector& size, const RigidBodyParameters& p);
    static void CreateKVCylinder(KVEntity& entity, const cVector& unused, const cVector& position, f32 radius, f32 height,
                                 const RigidBodyParameters& p, const char* name);
    // Nothing left between the caps (height at most twice the radius): a sphere instead.
    static void CreateKVCapsule(KVEntity& entity, const cVector& axis, const cVector& position, f32 radius, f32 height,
                                const RigidBodyParameters& p, const char* name);
    // For an entity whose volume the caller built.
    static void InitialiseProp(KVEntity& entity, const cMatrix& placement, const cVector& unused,
                               const RigidBodyParameters& p);
    // Turns about y only: the inverse moments about x and z become 0.00001.
    static void SetCharacterInertia(kv::physics::PartDefinition& definition);

    // group x 65536 + dontCollideGroup x 4096 + dontCollide x 256 + identifier.
    static u32 GetCollisionFilter(u32 group, s32 identifier, s32 dontCollide, s32 dontCollideGroup);
    static void InterpretCollisionFilter(u32 word, CollisionFilterInfo& info);
    // 1 + the index of the lowest set bit among bits 0-15, 0 when none is set.
    static u32 GetDontCollideGroupValue(u32 mask);
    // The overlaps are rebuilt with the new word at the next step.
    static void UpdateCollisionFilter(KVEntity& entity, u32 word);

    // Casts the segment from start to end into the world; on a hit writes the fraction along it and the
    // hit normal (and, when asked, the hit tag and entity). The boolean is not read.
    // A miss gives false, a fraction of 1, a null entity and a tag of 0.
    static bool CastRay(const cVector& start, const cVector& end, const bool& option, u32 filter, f32& fraction,
                        cVector& normal, u32* tag, Hybrid** entity);
    // Against the static world only (group bit 0).
    static bool CastRayOnWorldOnly(const cVector& start, const cVector& end, f32& fraction, cVector& normal);
    // Sweeps a sphere; assemblies whose groups share a bit with the ignore mask are passed. A radius of
    // 2^-23 or less is refused; a miss writes nothing.
    static bool CastSphere(f32 radius, const cVector& start, const cVector& end, u32 filter, u32 ignoreMask, f32& fraction,
                           cVector* position, cVector* normal, Hybrid** entity);
};
