/*
 * Lets one volume stand for an array of child volumes and finds the children that a line or box
 * query touches. The array's query methods, reached through its vtable, keep their place in the
 * query object and pass overlapping children to HandOn. They return 0 when the primitive buffer is
 * full, so the caller can empty it and call again to resume, and 1 when the children are
 * exhausted. SimpleMappedArray tests its children in index order, while KDTreeMappedArray lets a
 * tree pick them. Header, volumes and tree share one block supplied by the caller.
 */
#include "kv/collision/Aggregate.h"

#include <bit>
#include <new>

#include "PrimitiveMethods.h"
#include "kv/collision/VolumeQueries.h"

namespace kv::collision {

// Wide enough for n itself, not just for the indices below it: 4 volumes give 3 bits although the
// indices 0 to 3 fit in 2. Zero gives 0 bits.
u32 HowManyBits(u32 n) { return static_cast<u32>(std::bit_width(n)); }

namespace {

// The aggregate's box under the volume's world placement.
u32 AggregateGetBBox(const Volume* volume, const Matrix44Affine* tm, u32, AABBox& out) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    out = AABBox::Transform(volume->aggregateData.agg->m_AABB, &world);
    return 1;
}

// Measured under the volume's own transform alone; no outer placement enters, unlike in
// AggregateGetBBox.
Vector3 AggregateGetBBoxDiag(const Volume* volume) {
    const AABBox box = AABBox::Transform(volume->aggregateData.agg->m_AABB, &volume->transform);
    return box.m_max - box.m_min;
}

u32 AggregateNoFeature(const Volume*, u32, const Vector3&, Feature&) { return 0; }
u32 AggregateNoInstance(const Volume*, GPInstance&, const Matrix44Affine*) { return 0; }

// Tag bits add up with each level of nesting, and the sum is kept to one byte.
u32 ChildBits(const VolumeQueryBase& query, const Aggregate& aggregate) {
    return (query.m_numTagBits + aggregate.m_numTagBits) & 0xFF;
}

// Hands an overlapping child on: aggregates to the stack (left out and flagged when it is full),
// primitives to the buffer. False when the primitive buffer is full.
template <typename Query, typename... Box>
bool HandOn(Query& query, const Aggregate& aggregate, const Volume& child, u32 index, const Matrix44Affine* transform,
            const Box&... box) {
    // The child's index is packed into the tag gathered so far, so the tag of a nested primitive
    // tells the path down to it. The transform passed on is the aggregate's; the child's own is
    // not multiplied in here.
    const u32 tag = ChildTag(query.m_tag, query.m_numTagBits, index);
    const u32 bits = ChildBits(query, aggregate);
    if (child.GetType() == VOLUMETYPEAGGREGATE) {
        query.PushAggregate(&child, transform, tag, bits);
        return true;
    }
    return query.AddPrimitiveRef(&child, transform, box..., tag, bits);
}

// The query's end points in the aggregate's frame and the padding of the fattened line there.
struct LocalLine {
    LocalLine(const VolumeLineQuery& query, const Matrix44Affine& transform) {
        // This inverse holds only for a rigid transform, so a scaled or sheared placement would
        // give wrong local points.
        const Matrix44Affine toLocal = math::fpu::InverseOfMatrixWithOrthonormal3x3(transform);
        start = math::fpu::TransformPoint(query.m_pt1, toLocal);
        end = math::fpu::TransformPoint(query.m_pt2, toLocal);
        // The padding grows with the coordinates because their rounding error does: an end point
        // at 1000 adds 0.001 on that axis, before the line's fatness.
        padding = math::fpu::Max(math::fpu::Abs(start), math::fpu::Abs(end)) * 1e-6f;
        padding += query.m_fatness;
    }
    Vector3 start, end, padding;
};

}  // namespace

// The interval and line-segment entries are null, so a caller must branch on the volume type
// before using them. HandOn does so by sending aggregates to the stack instead of the primitive
// buffer.
constinit const Volume::VTable globalAggregateVolumeVTable = {
    VOLUMETYPEAGGREGATE, AggregateGetBBox, AggregateGetBBoxDiag, nullptr, AggregateNoFeature, AggregateNoInstance,
    nullptr, detail::VolumeReleaseNothing, "AggregateVolume", 0, nullptr, nullptr};

AggregateVolume* AggregateVolume::Initialize(const Resource& resource, Aggregate* aggregate) {
    void* memory = resource.m_baseResources[0];
    return memory != nullptr ? new (memory) AggregateVolume(aggregate) : nullptr;
}

u32 MappedArray::GetNextVolumeThis(Aggregate* aggregate, VolumeWalker& walker) {
    MappedArray* array = static_cast<MappedArray*>(aggregate);
    u32& cursor = walker.userData[0];
    // An m_childIndex of 0xFFFFFFFF marks a fresh walker. From then on the cursor in userData[0]
    // runs one ahead of m_childIndex, which stays at the child last returned.
    if (walker.m_childIndex == 0xFFFFFFFF) {
        cursor = 0;
        walker.m_childIndex = 0;
    }
    // An empty array ends here on the first call. m_volumePointer is left untouched, so it must
    // not be read after a return of 0.
    if (cursor >= array->m_numVolumes) {
        walker.m_finished = 1;
        return 0;
    }
    walker.m_childIndex = cursor;
    walker.m_volumePointer = &array->m_volumes[cursor];
    ++cursor;
    return 1;
}

// Rebuilds m_AABB as the union of the children's boxes in the aggregate's own frame, hence the
// null transform. It has to run after children are filled in or moved, because the queries and the
// bounding box rely on it. With no volumes the old box stays.
void MappedArray::UpdateThis(Aggregate* aggregate) {
    MappedArray* array = static_cast<MappedArray*>(aggregate);
    for (u32 i = 0; i < array->m_numVolumes; ++i) {
        AABBox box;
        array->m_volumes[i].GetBBox(nullptr, 0, box);
        if (i == 0) {
            array->m_AABB = box;
        } else {
            array->m_AABB = {math::fpu::Min(array->m_AABB.m_min, box.m_min), math::fpu::Max(array->m_AABB.m_max, box.m_max)};
        }
    }
}

constinit const Aggregate::VTable SimpleMappedArray::sm_vTable = {
    KVCOBJECTTYPE_SIMPLEMAPPEDARRAY, SimpleMappedArray::GetSizeThis,       4, 0, MappedArray::UpdateThis,
    SimpleMappedArray::LineIntersectionQueryThis, SimpleMappedArray::BBoxOverlapQueryThis, MappedArray::GetNextVolumeThis};

constinit const Aggregate::VTable KDTreeMappedArray::sm_vTable = {
    KVCOBJECTTYPE_KDTREEMAPPEDARRAY, KDTreeMappedArray::GetSizeThis,        4, 0, MappedArray::UpdateThis,
    KDTreeMappedArray::LineIntersectionQueryThis, KDTreeMappedArray::BBoxOverlapQueryThis, MappedArray::GetNextVolumeThis};

SimpleMappedArray::SimpleMappedArray(u32 numVolumes, const VTable* vTable, u32 classSize) {
    m_vTable = vTable;
    m_numTagBits = HowManyBits(numVolumes);
    m_numVolumes = numVolumes;
    pad = 0;
    // The volumes start behind classSize bytes rather than behind this type's own size, which
    // leaves room for a derived header. They are only located here; Initialize constructs them.
    m_volumes = static_cast<Volume*>(MemAlign(reinterpret_cast<u8*>(this) + classSize, alignof(Volume)));
}

ResourceDescriptor SimpleMappedArray::GetResourceDescriptor(u32 numVolumes, const VTable*, u32 classSize) {
    // Must mirror the layout the constructor makes: a 100-byte header with a Volume alignment of
    // 16 puts the first volume at offset 112.
    return ResourceDescriptor(SizeAlign(classSize, alignof(Volume)) + sizeof(Volume) * numVolumes,
                              alignof(SimpleMappedArray) > alignof(Volume) ? alignof(SimpleMappedArray) : alignof(Volume));
}

SimpleMappedArray* SimpleMappedArray::Initialize(const Resource& resource, u32 numVolumes, const VTable* vTable,
                                                 u32 classSize) {
    void* memory = resource.m_baseResources[0];
    // A class size below this header's would place the volumes on top of the array's own fields.
    if (memory == nullptr || classSize < sizeof(SimpleMappedArray)) {
        return nullptr;
    }
    SimpleMappedArray* array = new (memory) SimpleMappedArray(numVolumes, vTable, classSize);
    // Each slot becomes a constructed null volume, so none holds raw memory before the caller
    // fills it.
    for (u32 i = 0; i < numVolumes; ++i) {
        new (array->m_volumes + i) Volume(VOLUMETYPENULL, 0.0f);
    }
    return array;
}

u32 SimpleMappedArray::GetSizeThis(const Aggregate* aggregate) {
    return GetResourceDescriptor(aggregate->m_numVolumes, aggregate->m_vTable, sizeof(SimpleMappedArray))
        .GetMemoryResourceDescriptor()
        .GetSize();
}

u32 SimpleMappedArray::LineIntersectionQueryThis(Aggregate* aggregate, VolumeLineQuery* query,
                                                 const Matrix44Affine* transform) {
    SimpleMappedArray* array = static_cast<SimpleMappedArray*>(aggregate);
    // The clipper is built once, in the query's own memory, and reused when the query resumes. For
    // another aggregate the pointer must be null again and m_aggIndex 0, or the old line would be
    // tested against the new children.
    if (query->m_curSpatialMapQuery == nullptr) {
        const LocalLine line(*query, *transform);
        AALineClipper* clipper = new (query->m_spatialMapQueryMem) AALineClipper;
        // Init is used instead of the full constructor because line.padding already holds the
        // relative 1e-6 term, which the constructor would add a second time.
        clipper->Init(line.start, line.end, line.padding, array->m_AABB);
        query->m_curSpatialMapQuery = clipper;
    }
    const AALineClipper& clipper = *static_cast<const AALineClipper*>(query->m_curSpatialMapQuery);
    for (; query->m_aggIndex < array->m_numVolumes; ++query->m_aggIndex) {
        const Volume& child = array->m_volumes[query->m_aggIndex];
        AABBox box;
        child.GetBBox(nullptr, 0, box);
        // Starting at m_endClipVal rather than 1 skips children that lie wholly beyond the current
        // end of the line.
        float pa = 0.0f, pb = query->m_endClipVal;
        if (clipper.ClipToAABBox(pa, pb, box) && !HandOn(*query, *array, child, query->m_aggIndex, transform)) {
            // m_aggIndex is not advanced on this path, so the child that found no room is offered
            // again on the next call.
            return 0;
        }
    }
    return 1;
}

u32 SimpleMappedArray::BBoxOverlapQueryThis(Aggregate* aggregate, VolumeBBoxQuery* query,
                                            const Matrix44Affine* transform) {
    SimpleMappedArray* array = static_cast<SimpleMappedArray*>(aggregate);
    for (; query->m_aggIndex < array->m_numVolumes; ++query->m_aggIndex) {
        const Volume& child = array->m_volumes[query->m_aggIndex];
        // Disabled children are passed over before their box is computed.
        if ((child.m_flags & Volume::kFlagEnabled) == 0) {
            continue;
        }
        AABBox box;
        // The boxes are taken in the query's frame here, so the query box needs no conversion, and
        // the computed box is handed on with the primitive.
        child.GetBBox(transform, 0, box);
        if (box.Overlaps(query->m_aabb) && !HandOn(*query, *array, child, query->m_aggIndex, transform, box)) {
            return 0;
        }
    }
    return 1;
}

ResourceDescriptor KDTreeMappedArray::GetResourceDescriptor(u32 numVolumes, u32 numBranchNodes, const AABBox& bbox,
                                                            const VTable*, u32 classSize) {
    ResourceDescriptor descriptor(SizeAlign(classSize, alignof(Volume)) + sizeof(Volume) * numVolumes,
                                  alignof(KDTreeMappedArray));
    // The tree's needs are added to those of the header and volumes, as Initialize places it in
    // the same block behind the last volume.
    descriptor += KDTree::GetResourceDescriptor(numBranchNodes, numVolumes, bbox);
    return descriptor;
}

KDTreeMappedArray* KDTreeMappedArray::Initialize(const Resource& resource, u32 numVolumes, u32 numBranchNodes,
                                                 const AABBox& bbox, const VTable* vTable, u32 classSize) {
    void* memory = resource.m_baseResources[0];
    if (memory == nullptr || classSize < sizeof(KDTreeMappedArray)) {
        return nullptr;
    }
    KDTreeMappedArray* array = new (memory) KDTreeMappedArray;
    array->m_vTable = vTable;
    array->m_numTagBits = HowManyBits(numVolumes);
    array->m_numVolumes = numVolumes;
    array->pad = 0;
    array->m_volumes = static_cast<Volume*>(MemAlign(static_cast<u8*>(memory) + classSize, alignof(Volume)));
    for (u32 i = 0; i < numVolumes; ++i) {
        new (array->m_volumes + i) Volume(VOLUMETYPENULL, 0.0f);
    }
    // The tree can be placed only after numVolumes is known, since it starts at the first 16-byte
    // boundary past the volumes.
    void* treeMemory = MemAlign(array->m_volumes + numVolumes, 16);
    array->m_kdtree = KDTree::Initialize(Resource(treeMemory), numBranchNodes, numVolumes, bbox);
    return array;
}

u32 KDTreeMappedArray::GetSizeThis(const Aggregate* aggregate) {
    const KDTreeMappedArray* array = static_cast<const KDTreeMappedArray*>(aggregate);
    // The branch count and box come from the tree, so it must be initialized before the size is
    // asked for.
    return GetResourceDescriptor(array->m_numVolumes, array->m_kdtree->m_numBranchNodes, array->m_kdtree->m_bbox,
                                 array->m_vTable, sizeof(KDTreeMappedArray))
        .GetMemoryResourceDescriptor()
        .GetSize();
}

// Nearer leaves first; branches beyond the nearest hit so far are dropped unless every hit is wanted.
u32 KDTreeMappedArray::LineIntersectionQueryThis(Aggregate* aggregate, VolumeLineQuery* query,
                                                 const Matrix44Affine* transform) {
    KDTreeMappedArray* array = static_cast<KDTreeMappedArray*>(aggregate);
    if (query->m_curSpatialMapQuery == nullptr) {
        const LocalLine line(*query, *transform);
        query->m_curSpatialMapQuery =
            new (query->m_spatialMapQueryMem) KDTreeLineQuery(array->m_kdtree, line.start, line.end, query->m_fatness, 0, 0);
    }
    KDTreeLineQuery& walk = *static_cast<KDTreeLineQuery*>(query->m_curSpatialMapQuery);
    // Runs on every call, not just the first, because hits found since the last one may have
    // shortened m_endClipVal.
    if (query->m_resultsSet != ALLLINEINTERSECTIONS) {
        walk.ClipEnd(query->m_endClipVal);
    }
    // Room is checked before GetNext because an entry taken from the walk cannot be put back. That
    // is why HandOn's result is ignored below, where SimpleMappedArray has to retry by index.
    while (!query->PrimitiveBufferFull()) {
        u32 entry;
        if (!walk.GetNext(entry)) {
            return 1;
        }
        if (entry >= array->m_numVolumes) {
            continue;
        }
        const Volume& child = array->m_volumes[entry];
        AABBox box;
        child.GetBBox(nullptr, 0, box);
        float pa = 0.0f, pb = query->m_endClipVal;
        if (walk.m_lineClipper.ClipToAABBox(pa, pb, box)) {
            HandOn(*query, *array, child, entry, transform);
        }
    }
    // The buffer filled up, perhaps with the very last child; the next call then finds the walk
    // exhausted and returns 1.
    return 0;
}

u32 KDTreeMappedArray::BBoxOverlapQueryThis(Aggregate* aggregate, VolumeBBoxQuery* query,
                                            const Matrix44Affine* transform) {
    KDTreeMappedArray* array = static_cast<KDTreeMappedArray*>(aggregate);
    if (query->m_curSpatialMapQuery == nullptr) {
        AABBox local = query->m_aabb;
        if (transform != nullptr) {
            const Matrix44Affine toLocal = math::fpu::InverseOfMatrixWithOrthonormal3x3(*transform);
            // The box enclosing a rotated box is larger than it: a cube of half size 1 turned by
            // 45 degrees reaches 1.414 on two axes. The tree may therefore offer too many
            // children, and the test in the query's own frame below sorts them out.
            local = AABBox::Transform(query->m_aabb, &toLocal);
        }
        query->m_curSpatialMapQuery = new (query->m_spatialMapQueryMem) KDTreeBBoxQuery(array->m_kdtree, local);
    }
    KDTreeBBoxQuery& walk = *static_cast<KDTreeBBoxQuery*>(query->m_curSpatialMapQuery);
    while (!query->PrimitiveBufferFull()) {
        u32 entry;
        if (walk.GetNext(entry) == 0) {
            return 1;
        }
        if (entry >= array->m_numVolumes) {
            continue;
        }
        const Volume& child = array->m_volumes[entry];
        AABBox box;
        child.GetBBox(transform, 0, box);
        if (box.Overlaps(query->m_aabb)) {
            HandOn(*query, *array, child, entry, transform, box);
        }
    }
    // The loop stops on a full buffer without a failed hand-on, so the flag is raised here.
    query->m_flags |= VolumeQueryBase::kFlagPrimitivesFull;
    return 0;
}

}  // namespace kv::collision
