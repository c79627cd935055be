#pragma once
// Pair handlers: narrow phases over a list of part pairs, each for one kind of volume pair, that buffer
// the point pairs they find in a scratch pad and hand them to the contact creation when it fills and
// when flushed. Use: SetPairList, SetContactCreator, SetCollisionPaddingCalculator, SetScratchPad; per
// step ProcessPairs then AddAllContacts; InvalidateScratchPad before the pad goes; Release. Nothing
// allocates: every buffer lives in the caller's pad, and a pad too small for the handler's least needs
// is refused (the handler then does nothing).
#include "kv/collision/GPInstance.h"
#include "kv/collision/KDTree.h"
#include "kv/physics/ContactGenerator.h"

namespace kv::physics {

struct PairList {
    u32 m_maxPairs = 0;
    u32 m_numPairs = 0;
    Pair* m_pairs = nullptr;
};

// Where a pair handler's point pairs become contacts: the world's contact creation (normal from A's
// volume towards B's, p1 on A, p2 on B). False when nothing was created.
class ContactSink {
public:
    virtual bool CreateContact(const Vector3& normal, const Vector3& p1, const Vector3& p2, const Pair& pair, u32 tagA,
                               u32 tagB) = 0;

protected:
    ~ContactSink() = default;
};

}  // namespace kv::physics

// Whether character pairs get the fixed character padding; nothing sets it.
extern bool KVPHYSICS_USEFIXEDCHARACTERPADDING;

// How far apart two parts' volumes may be for their contacts to count this step: what either body can
// move in one step (kv::physics::gDefaultSimulationTimeStep), at least m_minPadding.
class CollisionPaddingCalculator {
public:
    static float s_PaddingModifier;

    // Bodies may be null; bit 0 of a part's user flags marks a character.
    float ComputePadding(const kv::physics::RigidBody* bodyA, const kv::physics::RigidBody* bodyB,
                         const kv::collision::Volume* volumeA, const kv::collision::Volume* volumeB, u32 flagsA,
                         u32 flagsB) const;

    float m_minPadding = 0.0f;
    float m_characterPadding = 0.0f;
};

namespace kv::collision {

// One pending point pair.
struct ScratchContact {
    Vector3 m_normal;
    Vector3 m_point1;  // on part A's volume
    Vector3 m_point2;  // on part B's volume
    const physics::Pair* m_pair;
    u32 m_volumeTagA;
    u32 m_volumeTagB;
};

class PairHandler {
public:
    virtual ~PairHandler() = default;

    virtual bool Release() { return true; }
    virtual void SetPairList(physics::PairList* pairList) { m_pairList = pairList; }
    virtual void SetContactCreator(physics::ContactSink* creator) { m_contactCreator = creator; }
    virtual void SetCollisionPaddingCalculator(CollisionPaddingCalculator* calculator) { m_paddingCalculator = calculator; }
    virtual void ProcessPairs() = 0;
    // The whole pad holds scratch records; refused (no pad) without room for one.
    virtual void SetScratchPad(void* address, u32 size);
    virtual void InvalidateScratchPad();
    // Every buffered point pair to the contact creation in buffer order; the buffer is then empty.
    virtual void AddAllContacts();
    // Flushes first when the buffer is full.
    virtual void AddContact(const Vector3& normal, const Vector3& point1, const Vector3& point2,
                            const physics::Pair* pair, u32 volumeTagA, u32 volumeTagB);

    physics::PairList* m_pairList = nullptr;
    CollisionPaddingCalculator* m_paddingCalculator = nullptr;
    ScratchContact* m_contacts = nullptr;
    u32 m_numContacts = 0;
    u32 m_maxContacts = 0;
    physics::ContactSink* m_contactCreator = nullptr;

protected:
    // The scratch records in the first `bytes` of the pad; the end of the last whole one.
    u8* TakeContacts(u8* pad, u32 bytes);
    // The calculator's padding for the pair's parts (0 without a calculator).
    float PairPadding(const physics::Pair& pair) const;
    bool Ready() const { return m_pairList != nullptr && m_maxContacts != 0; }
};

// Primitive against primitive through the generic contact routine; its normal handed on negated.
class PrimitivePairHandler : public PairHandler {
public:
    void ProcessPairs() override;
};

// A primitive (or the members of a mapped array) on A against the members of a simple mapped array on
// B, every instance of A against every instance of B. Members beyond the instance buffer are taken in
// batches, in the same order.
class PrimSMAPairHandler : public PairHandler {
public:
    // Half the pad for scratch records, the other half for instances; refused without room for one
    // record and two instances.
    void SetScratchPad(void* address, u32 size) override;
    void InvalidateScratchPad() override;
    void ProcessPairs() override;

    GPInstance* m_gpInstanceBuffer = nullptr;
    u32 m_maxGPInstances = 0;
};

// Capsule against capsule by the closest points of their axes.
class CapCapPairHandler : public PairHandler {
public:
    void ProcessPairs() override;
    bool BeginContact(const Vector3&) const { return m_numContacts < m_maxContacts; }
    void AddPoint(const Vector3& normal, const Vector3& pointOnA, const Vector3& pointOnB) {
        AddContact(-normal, pointOnA, pointOnB, m_currentPair, 0, 0);
    }
    void EndContact() {}

    const physics::Pair* m_currentPair = nullptr;
};

class ClusteredMesh;

// The triangles of a clustered mesh whose boxes meet a box, decoded into a fixed buffer: each call fills
// the buffer from its start and says whether the mesh has no more; the next call goes on where the
// last stopped, so no triangle is lost or given twice. Units whose bytes or vertex indices lie outside
// their cluster, and entries that name no cluster, are skipped. Buffers of at least one record each.
class RestartableClustererdMeshQuery {
public:
    RestartableClustererdMeshQuery(const ClusteredMesh* mesh, const AABBox& box, GPTriangle* triangleBuffer,
                                   u32 triangleBufferSize, KDTreeBatchBBoxQueryResult* kdTreeResultsBuffer,
                                   u32 kdTreeBufferSize);

    // True when the mesh has no further triangles for the box; false when the buffer filled.
    bool ExecuteQuery(unsigned long& numTriangles);

    const ClusteredMesh* m_clusteredMesh;
    AABBox m_queryAABB;
    GPTriangle* m_triangleBuffer;
    u32 m_triangleBufferSize;
    KDTreeBatchBBoxQuery m_kdTreeQuery;
    KDTreeBatchBBoxQueryResult* m_kdTreeResultsBuffer;
    u32 m_kdTreeBufferSize;
    u32 m_numKdTreeResults = 0;
    u32 m_currentKdTreeResult = 0;
    u32 m_currentCluster = 0;  // units already read from the current leaf
    u32 m_currentIndex = 0;    // cluster being read
    u32 m_currentUnitOffset = 0;

private:
    bool m_traversalEnded = false;
};

// The handlers of a part against a world-space clustered mesh on B. The pad: 0.4 scratch records,
// 0.1 k-d tree results, 0.5 triangles; refused without room for one of each.
class MeshPairHandlerBase : public PairHandler {
public:
    void SetScratchPad(void* address, u32 size) override;
    void InvalidateScratchPad() override;

    KDTreeBatchBBoxQueryResult* m_KDTreeResultsBuffer = nullptr;
    GPTriangle* m_triangleBuffer = nullptr;
    u32 m_maxTriangles = 0;
    u32 m_maxKDTreeResults = 0;

protected:
    bool MeshReady() const { return Ready() && m_maxTriangles != 0 && m_maxKDTreeResults != 0; }
    // The sphere about the centre against the triangle; a contact when the triangle's flags keep it.
    void CentreTest(const GPTriangle& triangle, const Vector3& centre, const Vector3& diagonal, float padding,
                    const physics::Pair& pair, u32 tagA);
};

class PrimCMPairHandler : public MeshPairHandlerBase {
public:
    void ProcessPairs() override;
};

class SMACMPairHandler : public MeshPairHandlerBase {
public:
    void ProcessPairs() override;
};

class CapCMPairHandler : public MeshPairHandlerBase {
public:
    void InvalidateScratchPad() override;
    void ProcessPairs() override;
    bool BeginContact(const Vector3&) const { return m_numContacts < m_maxContacts; }
    // Kept only when the current triangle's edge and corner flags (and edge cosines) allow the normal.
    void AddPoint(const Vector3& normal, const Vector3& pointOnA, const Vector3& pointOnB);
    void EndContact() {}

    const physics::Pair* m_currentPair = nullptr;
    const GPTriangle* m_currentTriangle = nullptr;
    u32 m_currentVolumeTag1 = 0;
    u32 m_currentVolumeTag2 = 0;
};

}  // namespace kv::collision
