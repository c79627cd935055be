#pragma once
// Aggregates: collections of volumes (or triangles) that answer line and box queries as one object
// through a method table of plain function pointers. An aggregate volume stands for one wherever a
// Volume is expected. Children are named in query results by tags: the path of 1-based child indices,
// each level taking its aggregate's tag bits.
#include "kv/collision/KDTree.h"
#include "kv/collision/Volume.h"
#include "kv/core/resource/ResourceDescriptor.h"

namespace kv::collision {

enum ObjectType : u32 {
    KVCOBJECTTYPE_NA = 0x80000,
    KVCOBJECTTYPE_VOLUME = 0x80001,
    KVCOBJECTTYPE_SIMPLEMAPPEDARRAY = 0x80002,
    KVCOBJECTTYPE_TRIANGLEKDTREEPROCEDURAL = 0x80003,
    KVCOBJECTTYPE_KDTREEMAPPEDARRAY = 0x80004,
    KVCOBJECTTYPE_BBOX = 0x80005,
    KVCOBJECTTYPE_CLUSTEREDMESH = 0x80006,
    KVCOBJECTTYPE_MESHOPAGGREGATE = 0x80007,
    KVCOBJECTTYPE_OCTREE = 0x80008,
    KVCOBJECTTYPE_HEIGHTFIELD = 0x80009,
    KVCOBJECTTYPE_FPU_VOLUME = 0x8000A,
    KVCOBJECTTYPE_FPU_SIMPLEMAPPEDARRAY = 0x8000B,
    KVCOBJECTTYPE_FPU_KDTREEMAPPEDARRAY = 0x8000C,
    KVCOBJECTTYPE_FPU_CLUSTEREDMESH = 0x8000D,
};

class VolumeLineQuery;
class VolumeBBoxQuery;

// The number of significant bits of n (0 for 0, 1 for 1, 2 for 2 and 3, ...).
u32 HowManyBits(u32 n);

// The tag of child i of an aggregate traversed with the given tag and bit count; a shift past the tag's
// 32 bits adds nothing.
inline u32 ChildTag(u32 tag, u32 numTagBits, u32 index) {
    return numTagBits >= 32 ? tag : tag | ((index + 1) << numTagBits);
}

class Aggregate {
public:
    // Walks an aggregate's child volumes; userData is the aggregate type's cursor.
    struct VolumeWalker {
        explicit VolumeWalker(Aggregate* aggregate)
            : m_volumeInstance(VOLUMETYPENULL, 0.0f), m_volumePointer(nullptr), m_aggregate(aggregate),
              m_childIndex(0xFFFFFFFF), m_finished(0), userData() {}

        Volume m_volumeInstance;  // room for a child a procedural aggregate builds
        const Volume* m_volumePointer;
        Aggregate* m_aggregate;
        u32 m_childIndex;  // 0xFFFFFFFF before the walk starts
        u32 m_finished;
        u32 userData[16];
    };

    struct VTable {
        ObjectType m_type;
        u32 (*m_GetSize)(const Aggregate*);
        u32 m_alignment;
        u32 m_isProcedural;
        void (*m_Update)(Aggregate*);
        // 1 when the aggregate is finished, 0 to be called again once the query drained its buffers.
        u32 (*m_LineIntersectionQuery)(Aggregate*, VolumeLineQuery*, const Matrix44Affine*);
        u32 (*m_BBoxOverlapQuery)(Aggregate*, VolumeBBoxQuery*, const Matrix44Affine*);
        u32 (*m_GetNextVolume)(Aggregate*, VolumeWalker&);  // null for procedural aggregates
    };

    void Update() { m_vTable->m_Update(this); }
    u32 GetSize() const { return m_vTable->m_GetSize(this); }

    AABBox m_AABB;  // of all children, in the aggregate's frame
    const VTable* m_vTable;
    u32 m_numTagBits;
    u32 m_numVolumes;
    u32 pad;
};

// The children are an array of volumes, each placed by its own transform in the aggregate's frame.
class MappedArray : public Aggregate {
public:
    static u32 GetNextVolumeThis(Aggregate* aggregate, VolumeWalker& walker);
    // m_AABB = the union of the children's boxes; unchanged without children.
    static void UpdateThis(Aggregate* aggregate);

    Volume* m_volumes;
    u32 padma[3];
};

// Children tested one by one; the volumes follow the object in its block.
class SimpleMappedArray : public MappedArray {
public:
    struct ObjectDescriptor {
        u32 m_numVols;
    };

    SimpleMappedArray(u32 numVolumes, const VTable* vTable, u32 classSize);

    static ResourceDescriptor GetResourceDescriptor(u32 numVolumes, const VTable* vTable, u32 classSize);
    static SimpleMappedArray* Initialize(const Resource& resource, u32 numVolumes, const VTable* vTable, u32 classSize);
    static u32 GetSizeThis(const Aggregate* aggregate);
    static u32 LineIntersectionQueryThis(Aggregate* aggregate, VolumeLineQuery* query, const Matrix44Affine* transform);
    static u32 BBoxOverlapQueryThis(Aggregate* aggregate, VolumeBBoxQuery* query, const Matrix44Affine* transform);
    void Release() {}

    static constinit const VTable sm_vTable;
};

// Children indexed by a k-d tree whose entries are volume indices; the block holds the object, the
// volumes, then the tree with its branch nodes.
class KDTreeMappedArray : public MappedArray {
public:
    static ResourceDescriptor GetResourceDescriptor(u32 numVolumes, u32 numBranchNodes, const AABBox& bbox,
                                                    const VTable* vTable, u32 classSize);
    // The tree is built empty (zeroed branch nodes) for the loader to fill; null without memory.
    static KDTreeMappedArray* Initialize(const Resource& resource, u32 numVolumes, u32 numBranchNodes,
                                         const AABBox& bbox, const VTable* vTable, u32 classSize);
    static u32 GetSizeThis(const Aggregate* aggregate);
    static u32 LineIntersectionQueryThis(Aggregate* aggregate, VolumeLineQuery* query, const Matrix44Affine* transform);
    static u32 BBoxOverlapQueryThis(Aggregate* aggregate, VolumeBBoxQuery* query, const Matrix44Affine* transform);

    KDTree* m_kdtree;

    static constinit const VTable sm_vTable;
};

// An aggregate that makes its children on demand in the query's instance pool (meshes).
class Procedural : public Aggregate {};

// The volume standing for an aggregate: it answers only its bounding boxes; queries descend into the
// aggregate instead.
class AggregateVolume : public Volume {
public:
    explicit AggregateVolume(Aggregate* aggregate) : Volume(VOLUMETYPEAGGREGATE, 0.0f) { aggregateData.agg = aggregate; }

    static ResourceDescriptor GetResourceDescriptor(Aggregate*) {
        return {sizeof(AggregateVolume), alignof(AggregateVolume)};
    }
    static AggregateVolume* Initialize(const Resource& resource, Aggregate* aggregate);
};

}  // namespace kv::collision
