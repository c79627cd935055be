#pragma once
// The line and box questions asked of a set of volumes that may hold aggregates. A query is built once
// in a block sized by its descriptor and reused; every capacity is fixed at construction. When a buffer
// fills, the query hands back what it has and continues where it stopped on the next call, so callers
// loop until it is finished. Nothing is dropped silently: an aggregate child that meets a full stack is
// left out with kFlagStackOverflow set on the query; inputs that meet a full buffer are offered again.
#include "kv/collision/Aggregate.h"
#include "kv/collision/KDTree.h"

namespace kv::collision {

enum QueryResultsSet : u32 { ALLLINEINTERSECTIONS = 0, ANYLINEINTERSECTION = 1, NEARESTLINEINTERSECTION = 2 };

// What lines and boxes share: the inputs, the aggregate stack, the primitive buffer, the instance pool of
// procedural aggregates and the traversal state of the aggregate in progress.
class VolumeQueryBase {
public:
    static constexpr u32 kFlagPrimitivesFull = 0x1;
    static constexpr u32 kFlagStackOverflow = 0x2;
    static constexpr u32 kFlagInstancesOut = 0x4;

    // Pushes an aggregate child; with the stack full the child is left out, the overflow flag set, and
    // false returned.
    bool PushAggregate(const Volume* volume, const Matrix44Affine* transform, u32 tag, u32 numTagBits);
    bool PrimitiveBufferFull() const { return m_primNext >= m_primBufferSize; }

    const Volume* const* m_inputVols;
    const Matrix44Affine* const* m_inputMats;  // null: every input at identity
    u32 m_numInputs;
    u32 m_currInput;
    VolRef m_currVRef;  // volume null when none
    VolRef* m_stackVRefBuffer;
    u32 m_stackNext;
    u32 m_stackMax;
    VolRef* m_primVRefBuffer;
    u32 m_primNext;
    u32 m_primBufferSize;
    Volume* m_instVolPool;
    u32 m_instVolCount;
    u32 m_instVolMax;
    u32 m_aggIndex;
    void* m_spatialMapQueryMem;  // the traversal record of the aggregate in progress lives here
    void* m_curSpatialMapQuery;  // null until an aggregate's first call
    u32 m_tag;                   // of the aggregate being traversed
    u8 m_numTagBits;
    u32 m_flags;

protected:
    static void Fill(VolRef& ref, const Volume* volume, const Matrix44Affine* transform, u32 tag, u32 numTagBits) {
        ref.volume = volume;
        if (transform != nullptr) {
            ref.tmContents = *transform;
            ref.tm = &ref.tmContents;
        } else {
            ref.tm = nullptr;
        }
        ref.tag = tag;
        ref.numTagBits = static_cast<u8>(numTagBits);
    }
    // The next input with its matrix (null for identity).
    const Matrix44Affine* InputMatrix(u32 input) const {
        return m_inputMats != nullptr ? m_inputMats[input] : nullptr;
    }
    void ResetTraversal();
};

// Bytes of the traversal record an aggregate keeps in a query.
inline constexpr u32 kSpatialMapMemorySize =
    sizeof(KDTreeLineQuery) > sizeof(KDTreeBBoxQuery) ? sizeof(KDTreeLineQuery) : sizeof(KDTreeBBoxQuery);

class VolumeLineQuery : public VolumeQueryBase {
public:
    // (stack depth, primitive buffer size); the result buffer and the instance pool hold as many as the
    // primitive buffer.
    static ResourceDescriptor GetResourceDescriptor(u32 stackMax, u32 primBufferSize);
    static VolumeLineQuery* Initialize(const Resource& resource, u32 stackMax, u32 primBufferSize);

    // The set-up before each question: inputs, segment and fatness; every counter cleared, the end
    // parameter 1, all hits wanted, the result limit the buffer size.
    void SetUp(const Volume* const* inputs, const Matrix44Affine* const* matrices, u32 count, const Vector3& pt1,
               const Vector3& pt2, float fatness);

    // Results from index 0, at most m_resMax; call again while not finished.
    u32 GetIntersections();
    // Runs to the end; the nearest hit copied into m_resBuffer[0], or null (the buffer unchanged).
    VolumeLineSegIntersectResult* GetNearestIntersection();
    // False when the primitive buffer is full.
    bool AddPrimitiveRef(const Volume* volume, const Matrix44Affine* transform, u32 tag, u32 numTagBits);
    bool IsFinished() const;

    VolumeLineSegIntersectResult* m_resBuffer;
    u32 m_resCount;
    u32 m_resMax;
    u32 m_resBufferSize;
    Vector3 m_pt1;
    Vector3 m_pt2;
    float m_fatness;
    float m_endClipVal;  // hits beyond this parameter are not wanted
    QueryResultsSet m_resultsSet;

private:
    void Collect();
};

class VolumeBBoxQuery : public VolumeQueryBase {
public:
    // (stack depth, primitive list size); the instance pool holds as many as the list.
    static ResourceDescriptor GetResourceDescriptor(u32 stackMax, u32 primBufferSize);
    static VolumeBBoxQuery* Initialize(const Resource& resource, u32 stackMax, u32 primBufferSize);

    void InitQuery(const Volume* const* inputs, const Matrix44Affine* const* matrices, u32 count, const AABBox& box);
    // The overlapping primitives (with their boxes) from index 0; call again while not finished.
    u32 GetOverlaps();
    // False, with kFlagPrimitivesFull set, when the list is full. Inline: the meshes add every triangle
    // they report through it.
    bool AddPrimitiveRef(const Volume* volume, const Matrix44Affine* transform, const AABBox& box, u32 tag,
                         u32 numTagBits) {
        if (PrimitiveBufferFull()) {
            m_flags |= kFlagPrimitivesFull;
            return false;
        }
        VolRef& ref = m_primVRefBuffer[m_primNext++];
        Fill(ref, volume, transform, tag, numTagBits);
        ref.bBox = box;
        return true;
    }
    bool IsFinished() const;

    AABBox m_aabb;
};

}  // namespace kv::collision

namespace kv::collision {

struct PrimitivePairIntersectResult;

// Group-pair cull table: bit (row + column * m_columns); m_arraySize words of 32 bits, least significant
// bit first. Bits past the array count as not culled.
struct BitTable {
    bool IsSet(u32 bit) const { return (bit >> 5) < m_arraySize && (m_array[bit >> 5] & (1u << (bit & 31))) != 0; }

    u32 m_rows;
    u32 m_columns;
    u32 m_arraySize;
    const u32* m_array;
};

// Which primitive pairs of the inputs and a query volume may touch, and their contacts. Each call takes
// the next input that gives pairs (the records point into the two box queries' lists, which the next
// input reuses).
class VolumeVolumeQuery {
public:
    // (stack depth of the box queries, the most primitives and results per call).
    static ResourceDescriptor GetResourceDescriptor(u32 maxStackDepth, u32 maxResults);
    static VolumeVolumeQuery* Initialize(const Resource& resource, u32 maxStackDepth, u32 maxResults);

    // The set-up before each question: one or more inputs against the query volume.
    void SetUp(const Volume* const* inputs, const Matrix44Affine* const* matrices, u32 count, const Volume* queryVol,
               const Matrix44Affine* queryMtx, float padding, const BitTable* cullTable);

    // One-to-many records in the pair buffer; the number of pairs.
    u32 GetPrimitiveBBoxOverlaps();
    // The records' contacts in m_intersectionBuffer; their number.
    u32 GetPrimitiveIntersections();

    const Volume* const* m_inputVols;
    const Matrix44Affine* const* m_inputMats;
    u32 m_numInputs;
    u32 m_currInput;
    const BitTable* m_cullTable;
    float m_padding;
    void* m_volRefPairBuffer;
    u32 m_volRefPairCount;
    u32 m_volRefPairBufferSize;  // capacity in pairs of two pointers
    u32 m_volRef1xNCount;
    GPInstance* m_instancingSPR;
    PrimitivePairIntersectResult* m_intersectionBuffer;
    s32 m_intersectionBufferMaxSize;
    const Volume* m_queryVol;
    const Matrix44Affine* m_queryMtx;
    VolumeBBoxQuery* m_bBoxQueryAtoB;
    VolumeBBoxQuery* m_bBoxQueryBtoA;
};

}  // namespace kv::collision
