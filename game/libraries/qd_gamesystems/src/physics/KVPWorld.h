#pragma once
// The game's rigid-body world over the engine simulation. Rules:
// - Fixed capacities set at creation; the world and its workspace are two blocks and nothing allocates
//   afterwards. A full table refuses an insertion; a full pair set or contact pool drops pairs or
//   contacts silently.
// - Every part in the world has a body: an assembly the simulation cannot take is not inserted.
// - Parts are known by world index (lowest free first); a body's tag holds its part's index.
// - Every order in a step comes from indices and list positions, never from addresses, so two worlds
//   built alike step alike wherever they live.
// - Main thread only.
#include "kv/collision/AABBox.h"
#include "kv/collision/RegularGrid.h"
#include "kv/physics/ContactGenerator.h"
#include "kv/physics/PairSet.h"
#include "kv/physics/Simulation.h"
#include "physics/ContactCallbacks.h"
#include "physics/ContactCreator.h"

namespace kv::collision {
class VolumeLineQuery;
class ClusteredMesh;
}

// Bits over a block of words: index i in word i / 32 at bit i mod 32.
struct KVPBitArray {
    static constexpr u32 kNone = 0xFFFFFFFFu;

    static constexpr u32 Words(u32 bits) { return (bits + 31) / 32; }
    void Attach(u32* words, u32 bits) {
        m_words = words;
        m_bitCount = bits;
        m_wordCount = Words(bits);
    }
    bool Get(u32 i) const { return ((m_words[i >> 5] >> (i & 31)) & 1u) != 0; }
    void Set(u32 i) { m_words[i >> 5] |= 1u << (i & 31); }
    void Reset(u32 i) { m_words[i >> 5] &= ~(1u << (i & 31)); }
    void Assign(u32 i, bool value) { value ? Set(i) : Reset(i); }
    void ResetAll() {
        for (u32 w = 0; w < m_wordCount; ++w) {
            m_words[w] = 0;
        }
    }
    // The first set bit at or after `from`, kNone when there is none: iteration in increasing order.
    u32 NextSet(u32 from) const;
    // The lowest clear bit, kNone when every bit is set.
    u32 FirstClear() const;
    u32 CountClear() const;

    u32* m_words = nullptr;
    u32 m_bitCount = 0;
    u32 m_wordCount = 0;
};

struct KVPWorldParameters {
    KVPWorldParameters(u32 maxAssemblies, u32 maxParts, u32 maxPairs, u32 maxContacts, u32 maxJoints, float scale,
                       u16 pairHandlers, u32 scratchPad, u32 temporaryPairs);

    kv::collision::AABBox extent;
    float lengthScale;
    u32 maxAssembly;
    u32 maxPart;
    u32 maxPair;
    u32 maxRigidBody;
    u32 maxJoint;
    u32 maxContact;
    u32 maxDrive = 0;
    u16 maxPairHandlers;
    u32 scratchPadSize;
    u32 maxTemporaryPairs;
    u32 maxQueryStackDepth = 128;
    u32 maxQueryResults = 128;
    kv::physics::ContactGenerator::CachingMode contactCachingMode = kv::physics::ContactGenerator::CACHING_NONE;
};

class KVPWorldWorkspace {
public:
    static kv::ResourceDescriptor GetResourceDescriptor(const KVPWorldParameters& parameters);
    static KVPWorldWorkspace* Initialize(const kv::Resource& resource, const KVPWorldParameters& parameters);
    bool Release();

    u32 m_maxContact = 0;
    u32 m_maxJoint = 0;
    u32 m_maxDrive = 0;
    u32 m_maxPairs = 0;
    void* m_simulationWorkspace = nullptr;
    void* m_contactGeneratorWorkspace = nullptr;
};

// Whether two filter words let their bodies collide: groups (bits 16-31) must share a bit, neither
// don't-collide group (bits 12-15, 1 + a group bit) may name a group of the other, and equal non-zero
// don't-collide values (bits 8-11) keep two bodies apart. The identifier (bits 0-7) takes no part.
struct KVPCollisionFlagFilter {
    static bool isCollisionEnabled(u32 filterA, u32 filterB);
    static bool isCollisionEnabled(const kv::physics::Assembly& a, const kv::physics::Assembly& b) {
        return isCollisionEnabled(a.m_groupID, b.m_groupID);
    }
};

class KVPWorld {
public:
    // A per-step hook run before the collision update; nothing fills the table yet.
    struct ActionCallbackInfo {
        KVPWorld* world = nullptr;
    };
    class Action {
    public:
        virtual ~Action() = default;
        virtual void Run(const ActionCallbackInfo& info) = 0;
    };

    static constexpr u32 kNone = 0xFFFFFFFFu;
    static constexpr float kFreezeBelowY = -600.0f;
    static constexpr float kUprightTolerance = 0.0001f;

    static kv::ResourceDescriptor GetResourceDescriptor(const KVPWorldParameters& parameters);
    static KVPWorld* Initialize(const kv::Resource& resource, const KVPWorldParameters& parameters);
    bool Release();
    void SetWorkspace(KVPWorldWorkspace* workspace);

    kv::physics::Simulation* Simulation() { return m_simulation; }
    kv::physics::ContactCreator* ContactCreator() { return m_contactCreator; }
    kv::physics::ContactGenerator* ContactGenerator() { return m_contactGenerator; }
    KVPContactCache* ContactCache() { return m_contactCache; }
    KVPContactCallbackDispatcher* Dispatcher() { return m_contactCallbackDispatcher; }

    // [SECTION] Membership
    // False (nothing changed) when no assembly slot or not enough part slots are free, or when the
    // simulation cannot take every body, joint and drive of the assembly.
    bool InsertAssembly(kv::physics::Assembly& assembly, kv::physics::BodyState state);
    void RemoveAssembly(kv::physics::Assembly& assembly);
    bool ContainsAssembly(const kv::physics::Assembly& assembly) const;
    // What is taken and what the world can hold, for diagnostics.
    u32 GetPartCount() const { return m_partCount; }
    u32 GetMaxPart() const { return m_maxPart; }
    u32 GetAssemblyCount() const { return m_assemblyCount; }
    u32 GetMaxAssembly() const { return m_maxAssembly; }
    void SetAssemblyStatic(kv::physics::Assembly& assembly, u32 isStatic);
    void ChangePartStatic(u32 partIndex, u32 isStatic);
    void SetPartDirty(kv::physics::Part& part, u32 dirty);
    void SetAssemblyDirty(kv::physics::Assembly& assembly, u32 dirty);
    bool InsertDrive(kv::physics::DrivenPair& pair);
    void RemoveDrive(kv::physics::DrivenPair& pair);
    bool ContainsPart(const kv::physics::Part& part) const;
    u32 GetPartIndex(const kv::physics::Part& part) const { return part.m_worldIndex; }
    kv::physics::Part* GetPart(u32 index) const { return index < m_maxPart && m_alloc.Get(index) ? m_part[index] : nullptr; }
    kv::physics::Assembly* GetAssemblyOfPart(u32 index) const;
    // The part's world placement: through its body while it has one, else its stored matrix.
    static kv::physics::Matrix44Affine PartWorldTransform(const kv::physics::Part& part) { return part.GetTransform(); }

    // [SECTION] Broad phase
    bool ComputeBBoxForPart(kv::physics::Part& part, u32 index);
    bool ComputeBBoxForAssembly(u32 index, kv::collision::AABBox& box);
    void ComputeBBoxForAssemblyAndUpdateInOctree(u32 index);
    u32 BuildAssemblyOverlaps(u32 index, const kv::collision::AABBox& box);

    // [SECTION] Line queries
    // The nearest part the query's segment (widened by its fatness) hits among the assemblies the filter
    // rule lets collide with the filter word and whose groups share no bit with the ignore mask; hits at
    // parameters of 2^-23 or less do not count. The tag becomes the hit assembly's filter word, or for a
    // thin segment's hit on a clustered mesh the word of the hit triangle's surface id (group from its
    // high byte, identifier from its low byte) when that is not 0; without a hit it is left alone and the
    // result's line parameter is 1.
    kv::physics::Part* LineQuery(kv::collision::VolumeLineQuery& query, u32 filter,
                                 kv::collision::VolumeLineSegIntersectResult& result, u32& tag) {
        return LineQueryWithIgnore(query, filter, 0, result, tag);
    }
    kv::physics::Part* LineQueryWithIgnore(kv::collision::VolumeLineQuery& query, u32 filter, u32 ignoreMask,
                                           kv::collision::VolumeLineSegIntersectResult& result, u32& tag);
    // The nearest front face of a world-space clustered mesh that start + t * vector meets for t in
    // [0, 1] (within 1e-5 relative to the triangle), only the first triangle of each unit: position,
    // unit normal, t and the unit's group and surface ids (0 when absent), and the triangle with its ids
    // kept in the best-triangle record. Units whose bytes or vertex indices lie outside their cluster are
    // skipped. Without a hit the outputs are untouched.
    bool DoClusteredMeshLineTest(const kv::collision::ClusteredMesh& mesh, const kv::physics::Vector3& start,
                                 const kv::physics::Vector3& vector, float fatness, kv::physics::Vector3& position,
                                 kv::physics::Vector3& normal, float& lineParam, u32& groupID, u32& surfaceID);

    // [SECTION] The step
    void WorldUpdate();
    void StepCollisionUpdate();
    void StepSimulationUpdate();
    void QuerySimulationToSetFlags();
    void RecomputeBBoxesForDirtyParts();
    void RecomputeBBoxesForDirtyAssemblies();
    void FreezeItemsOutOfTheWorld();
    void ForceCapsulesUpright();
    void RecomputeOverlapsForDirty();
    void ActiveSetClosure(u32 maxDepth, u32 maxPairs, u32 maxParts, u32 head);
    void ActivateAndFreezeAsNeeded(bool freezeCharacters, bool freezeOthers);
    void UpdateCollision();
    void DispatchContactCallbacks();
    void MoveStaticBodiesWithVelocity();

    float m_lengthScale = 1.0f;
    u32 m_maxDepth = 100;
    u32 m_active = kNone;
    u32 m_charActiveList = kNone;
    u32 m_propActiveList = kNone;
    float m_persistencePadding = 0.0f;
    KVPWorldWorkspace* m_worldWorkspace = nullptr;
    kv::physics::Simulation* m_simulation = nullptr;
    kv::physics::ContactCreator* m_contactCreator = nullptr;
    kv::physics::ContactGenerator* m_contactGenerator = nullptr;
    u32 m_maxPart = 0, m_maxPair = 0, m_maxAssembly = 0, m_maxJoint = 0, m_maxDrive = 0;
    u32 m_assemblyCount = 0, m_partCount = 0, m_jointCount = 0, m_driveCount = 0;
    kv::collision::AABBox* m_partBBox = nullptr;
    kv::collision::TRegularGrid<u16, u16>* m_spatialMap = nullptr;
    kv::physics::Assembly** m_assembly = nullptr;
    kv::physics::Part** m_part = nullptr;
    kv::physics::PairSet* m_overlapPairs = nullptr;
    kv::physics::PairSet* m_jointPairs = nullptr;
    kv::physics::PairSet* m_drivePairs = nullptr;
    u32* m_partToAssemblyIndex = nullptr;
    u32* m_nextIndex = nullptr;
    KVPBitArray m_assemblyAlloc, m_assemblyHasBBox, m_assemblyDirty;
    KVPBitArray m_alloc, m_hasBBox, m_isStatic, m_dirty;
    KVPBitArray m_needFreeze, m_done, m_needThaw, m_seen;
    const kv::physics::BitTable* m_groupCullingTable = nullptr;
    KVPContactCallbackDispatcher* m_contactCallbackDispatcher = nullptr;
    KVPContactCache* m_contactCache = nullptr;
    kv::physics::RigidBody* m_worldRigidBody = nullptr;
    u32 m_totalActions = 0;
    Action** m_actions = nullptr;
    u8* m_partTypes = nullptr;
    kv::physics::RigidBody* m_pIgnoreEntity = nullptr;
    bool m_bEnableMassBiasing = false;
    kv::physics::Vector3 m_bestTriangleV0, m_bestTriangleV1, m_bestTriangleV2;
    u32 m_bestTriangleSurfaceID = 0;
    u32 m_bestTriangleGroupID = 0;

private:
    void PushNext(u32& head, u32 index) {
        m_nextIndex[index] = head;
        head = index;
    }
};
