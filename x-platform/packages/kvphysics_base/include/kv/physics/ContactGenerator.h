#pragma once
// The narrow phase between the world's candidate part pairs and the solver's contacts. Each pair is
// intersected with a padding from how far its bodies can move in one step; the results stay in the
// volume-volume query's intersection buffer. A per-pair cache lets resting pairs skip the test (contacts
// mode) or run it at a fixed configuration (frames mode); an optional look-ahead advances the bodies in
// fractions of a step to catch contacts before they penetrate. Nothing allocates: the generator with its
// cache is one block and the query with the pair array a second.
#include "kv/collision/PrimitivePairIntersect.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/core/resource/ResourceDescriptor.h"
#include "kv/physics/Assembly.h"
#include "kv/physics/RigidBody.h"

namespace kv {

// A debug line colour.
struct RGBA {
    RGBA(u8 r, u8 g, u8 b, u8 a) : red(r), green(g), blue(b), alpha(a) {}
    u8 red, green, blue, alpha;
};

}  // namespace kv

namespace kv::physics {

// The step the padding assumes; the world overwrites it with its own step length.
extern float gDefaultSimulationTimeStep;
// The state of the contact generator's random sequence. Games that want every turn's physics to start
// alike set it back to kContactRandomSeed; nothing in the step draws from it yet.
inline constexpr u32 kContactRandomSeed = 0xC0FFEEEEu;
extern u32 gContactRandom;

// Its two part pointers give it the host's pointer alignment (4 on a 32-bit target).
struct Pair {
    static constexpr u32 kNoCache = 0x1;  // do not use the cached data for this pair's next query

    Part* m_partA = nullptr;
    Part* m_partB = nullptr;
    u32 m_index = 0;  // the pair's slot in the cache
    u32 m_flags = 0;
};

// What every query of a pair reads first (the owners, the valid flag, the count and the normal) leads
// each slot, so that checking a slot touches one cache line and a resting pair's points follow it,
// each point's two sides together: a pair's four points lie in the 96 bytes after the head instead of
// at both ends of the slot.
struct alignas(16) PairCachedContactData {
    static constexpr u32 kMaxPoints = collision::PrimitivePairIntersectResult::kMaxPoints;
    struct Point {
        Vector3 onA;  // in part A's frame when cached
        Vector3 onB;  // in part B's
    };

    const RigidBody* bodyA;
    const RigidBody* bodyB;
    u32 numPoints;
    u32 valid;
    math::fpu::Vector4Template<float> separatingNormal;  // direction and distance
    Point points[kMaxPoints];
};

struct alignas(16) PairCachedFrameData {
    const RigidBody* bodyA;
    const RigidBody* bodyB;
    u32 numPoints;  // not used by this mode
    u32 valid;
    math::fpu::Vector4Template<float> separatingNormal;
    Matrix44Affine frameA;
    Matrix44Affine frameB;
};

class ContactGenerator {
public:
    enum CachingMode : u32 {
        CACHING_NONE = 0,
        CACHING_FRAMES = 1,
        CACHING_CONTACTS = 2,
        CACHING_FORCEENUMSIZEINT = 0x7FFFFFFF,
    };
    using AddDebugLineHook = void (*)(const Vector3& start, const Vector3& end, const RGBA& colour);

    static ResourceDescriptor GetResourceDescriptor(u32 maxPairs, u32 maxStackDepth, u32 maxResults, CachingMode mode);
    static ContactGenerator* Initialize(const Resource& resource, u32 maxPairs, u32 maxStackDepth, u32 maxResults,
                                        CachingMode mode);
    void SetWorkspace(const Resource& resource);
    bool Release() { return true; }

    float ComputePaddingForPart(const Part* part) const;

    void CollisionQuery(const RigidBody* bodyA, const RigidBody* bodyB, const collision::Volume* volumeA,
                        const collision::Volume* volumeB, const Matrix44Affine& matrixA, const Matrix44Affine& matrixB,
                        u32 pairIndex, u32 flags, float dt);
    void CollisionQuery(const Pair& pair, float dt);
    void PairAggregatesCollisionQuery(const Pair& pair, float dt);
    void PairAggregatesCollisionQuery(const Pair& pair) { PairAggregatesCollisionQuery(pair, gDefaultSimulationTimeStep); }

    float EstimateTimeOfImpact(const collision::PrimitivePairIntersectResult& result, const RigidBody* bodyA,
                               const RigidBody* bodyB, const Vector3& centreA, const Vector3& centreB, float dt) const;
    static Matrix44Affine IntegrateBodyTransform(const RigidBody* body, float fraction, float dt);
    static void RewindIntersection(collision::PrimitivePairIntersectResult& result, float fraction,
                                   const RigidBody* bodyA, const RigidBody* bodyB, float dt);

    collision::PrimitivePairIntersectResult* Results() const { return m_vvq->m_intersectionBuffer; }

    // The query rebuilt in place and the pair list emptied, before a step collects its pairs.
    void ResetPairList();
    // Before a step's pair queries, once the bodies' velocities, forces and states are settled for the
    // step: each part's velocity terms are then worked out at its first pair of the step with this dt
    // and reused by its other pairs, and so is its world transform. Without a mark every query works them
    // out afresh.
    void MarkStep(float dt);
    // Appends a pair for this step's narrow phase; false when the list is full.
    // Inline: the world's closure adds every pair of a step through it.
    bool AddPair(Part* partA, Part* partB, u32 index, u32 flags) {
        if (m_pairs == nullptr || m_paircount >= m_maxpairs) {
            return false;
        }
        m_pairs[m_paircount++] = Pair{partA, partB, index, flags};
        return true;
    }

    collision::VolumeVolumeQuery* m_vvq = nullptr;
    u32 m_numIntersections = 0;
    void* m_queryMemory = nullptr;
    void* m_stasis = nullptr;  // the simulation; kept for the world, not read here
    Pair* m_pairs = nullptr;
    union {
        PairCachedContactData* m_pairCachedContactData;
        PairCachedFrameData* m_pairCachedFrameData;
    };
    u32 m_maxQueryStackDepth = 0;
    u32 m_maxQueryResults = 0;
    u32 m_maxpairs = 0;
    u32 m_paircount = 0;
    const collision::BitTable* m_volumeCullingTable = nullptr;
    CachingMode m_cachingMode = CACHING_NONE;
    CachingMode m_initCachingMode = CACHING_NONE;
    AddDebugLineHook m_addDebugLineHook = nullptr;
    float m_maxAngDispPerLookAhead = 0.2f;
    float m_minimumLookAheadStep = 0.02f;
    u32 m_maxLookAheadIterations = 0;
    float m_minPadding = 0.0f;
    u64 m_step = 0;
    float m_stepDt = 0.0f;

private:
    void PartVelocityData(const Part* part, float dt, float& linear, float& angular) const;
    // world: the part's volume's placement where this step already has it, else nullptr.
    const Matrix44Affine& PartTransform(const Part* part, Matrix44Affine& fresh, const Matrix44Affine*& world) const;
    void PaddedQuery(const RigidBody* bodyA, const RigidBody* bodyB, const collision::Volume* volumeA,
                     const collision::Volume* volumeB, const Matrix44Affine& matrixA, const Matrix44Affine& matrixB,
                     u32 pairIndex, u32 flags, float padding, const Matrix44Affine* worldA = nullptr,
                     const Matrix44Affine* worldB = nullptr, bool pretested = false);
    // A marked step's transform of the part, with its volume's world placement kept beside it.
    const Matrix44Affine& MarkedTransform(const Part* part) const;
    // Whether slot k is cached and valid, and then whether PaddedQuery takes its result for these bodies
    // instead of testing the pair.
    bool SlotHeld(u32 k) const;
    bool SlotTaken(const RigidBody* bodyA, const RigidBody* bodyB, u32 k, u32 flags) const;
    float PairPadding(const Pair& pair, float dt) const;
    bool SlotValid(u32 k) const;
    void Invalidate(u32 k);
};

class ContactGeneratorWorkspace {
public:
    static ResourceDescriptor GetResourceDescriptor(u32 maxPairs, u32 maxStackDepth, u32 maxResults);
    static void* Initialize(const Resource& resource) { return resource.GetMemoryResource(); }
};

bool IsIdentity(const Matrix44Affine& m);
bool IsBodyMoving(const RigidBody* body);
Vector3 GetBodyNewDisplacement(const RigidBody* body, float dt);
Vector3 GetBodyNewAngularDisplacement(const RigidBody* body, float dt);
inline float SumAbsVec(const Vector3& v) { return math::fpu::Abs(v.x) + math::fpu::Abs(v.y) + math::fpu::Abs(v.z); }
void GetBodyVelocityDataNew(const RigidBody* body, const collision::Volume* volume, float& linear, float& angular,
                            float dt);
float ComputePadding(const RigidBody* bodyA, const RigidBody* bodyB, const collision::Volume* volumeA,
                     const collision::Volume* volumeB, float minPadding, float dt);
float ComputePaddingForPart(const Part* part, float minPadding, float dt);

namespace mathutils {
inline math::fpu::Vector4Template<float> ToVector4(const Vector3& v) { return {v.x, v.y, v.z, 1.0f}; }
}  // namespace mathutils

}  // namespace kv::physics
