/*
 * Loads collision meshes and props from an asset stored either as a sequential binary stream
 * (version 0) or as a memory image with internal pointers (version 1). LoadCollisionAsset picks
 * the form, the chosen loader reads the file type, and a Serialize overload then reads the sizes,
 * creates the object through the caller's allocator and fills it in place. Both forms share the
 * same creation and range checks. Trouble is reported by failing the archive, so later steps
 * depend on its state. A created object reaches the payload before its contents are read, which
 * lets Settle free it when a later read fails.
 */
#include "kv/serialization/CollisionSerialize.h"

#include <cstring>

#include "Common/Endian.h"
#include "kv/serialization/MathSerialize.h"
#include "platform/os_report.h"

namespace kv::serialization {

using Zeph::Serialization::badbit;
using Zeph::Serialization::failbit;
using namespace collision;

namespace {

// ---- Shared by both forms ----

// The cluster data area of a created mesh: where cluster i's bytes may go.
struct ClusterRoom {
    // Cluster offsets count from the mCluster table, not from the mesh, so available is the block
    // size less the bytes in front of that table. This relies on mSizeOfThis as creation set it,
    // which is why ApplyMeshFields leaves that field alone.
    explicit ClusterRoom(ClusteredMesh& mesh)
        : base(reinterpret_cast<u8*>(mesh.mCluster)),
          available(mesh.mSizeOfThis - static_cast<u32>(reinterpret_cast<u8*>(mesh.mCluster) - reinterpret_cast<u8*>(&mesh))),
          first(mesh.ClusterDataOffset()) {}

    // The cluster at a table offset, when its 16-byte head fits; null otherwise.
    ClusteredMeshCluster* Cluster(u32 offset) const {
        // The test against available must come before the subtraction: unsigned available - offset
        // would otherwise wrap to a huge number and pass the size test. An offset below first
        // would lay a cluster over the offset table.
        if (offset < first || offset % 4 != 0 || offset > available || available - offset < sizeof(ClusteredMeshCluster)) {
            return nullptr;
        }
        return reinterpret_cast<ClusteredMeshCluster*>(base + offset);
    }
    // count bytes at a byte offset of the cluster's data area, when they fit the block.
    u8* Data(const ClusteredMeshCluster& cluster, u64 at, u64 count) const {
        // Summed in 64 bits so that a large start cannot wrap back under the limit. A range that
        // ends exactly at available is accepted.
        const u64 start = static_cast<u64>(cluster.VertexArray() - base) + at;
        return start + count <= available ? base + start : nullptr;
    }

    // Address of the mCluster table, the origin of all cluster offsets.
    u8* base;
    // Bytes from base to the end of the mesh's block.
    u32 available;
    // Lowest offset at which a cluster may start.
    u32 first;
};

// Group and surface ids take one or two bytes each, so a size of 0 is refused as well as 3 and up.
bool ValidCounts(u32 numTagBits, u8 groupIdSize, u8 surfaceIdSize) {
    return numTagBits <= 32 && (groupIdSize == 1 || groupIdSize == 2) && (surfaceIdSize == 1 || surfaceIdSize == 2);
}

// Holds sizes read from the file to fixed limits before they reach the allocator. A value equal to
// its limit still passes.
bool DescriptorFits(const ClusteredMesh::ObjectDescriptor& d) {
    return d.m_maxClusters <= kMaxMeshClusters && d.m_maxUnits <= kMaxMeshUnits &&
           d.m_numBranchNodes <= kMaxMeshBranchNodes && d.m_clusterDataSize <= kMaxMeshClusterData;
}

// On failure the archive is already failed and the returned resource is empty, so callers only
// test Get() and return. The granularity may be provisional: the stream form passes 0 here and
// ApplyMeshFields puts in the stored one.
template <typename Archive>
AllocatedResource<ClusteredMesh> CreateMesh(Archive& archive, IResourceAllocator& allocator,
                                            const ClusteredMesh::ObjectDescriptor& d, float granularity) {
    AllocatedResource<ClusteredMesh> made;
    if (!DescriptorFits(d)) {
        archive.Fail(failbit, "a mesh descriptor past the loader's limits");
        return made;
    }
    made = Creator<ClusteredMesh>(allocator).New(d.m_maxClusters, d.m_clusterDataSize, d.m_numBranchNodes, d.m_maxUnits,
                                                 d.m_bbox, granularity, static_cast<u32>(sizeof(ClusteredMesh)),
                                                 d.m_includeKDSubTrees);
    if (made.Get() == nullptr) {
        archive.Fail(failbit, "no room to create the mesh");
    }
    return made;
}

// Same contract as CreateMesh: an empty result means the archive has failed. The count given here
// is the room for volumes that the readers must stay within.
template <typename Archive>
AllocatedResource<SimpleMappedArray> CreateProp(Archive& archive, IResourceAllocator& allocator, u32 numVolumes) {
    AllocatedResource<SimpleMappedArray> made;
    if (numVolumes > kMaxPropVolumes) {
        archive.Fail(failbit, "a prop of more than 65,536 volumes");
        return made;
    }
    made = Creator<SimpleMappedArray>(allocator).New(numVolumes, &SimpleMappedArray::sm_vTable,
                                                      static_cast<u32>(sizeof(SimpleMappedArray)));
    if (made.Get() == nullptr) {
        archive.Fail(failbit, "no room to create the prop");
    }
    return made;
}

// The header fields a mesh stores beyond its aggregate part, held to what its creation gave.
struct MeshFields {
    // The two maximums are only compared with what creation gave. The image form also uses
    // sizeOfThis to work out the cluster data size, but neither form copies it into the mesh.
    u32 numClusters = 0, maxClusters = 0, numUnits = 0, maxUnits = 0, sizeOfThis = 0;
    float granularity = 0.0f;
    u16 flags = 0, defaultGroupId = 0, defaultSurfaceId = 0;
    u8 defaultEdgeAngle = 0, groupIdSize = 0, surfaceIdSize = 0;
};

// Call this after the aggregate part is in the mesh, because it tests m_numVolumes and
// m_numTagBits there. It checks everything before its first write. Holding numClusters to the
// capacity is what keeps the later loops inside the offset table: 12 clusters against a maximum of
// 10 is refused.
template <typename Archive>
bool ApplyMeshFields(Archive& archive, ClusteredMesh& mesh, const MeshFields& f) {
    if (f.maxClusters != mesh.mMaxClusters || f.maxUnits != mesh.mMaxUnits || f.numClusters > f.maxClusters ||
        f.numUnits > f.maxUnits || mesh.m_numVolumes > f.maxUnits || !ValidCounts(mesh.m_numTagBits, f.groupIdSize, f.surfaceIdSize)) {
        archive.Fail(failbit, "mesh counts disagree with the capacities it was created with");
        return false;
    }
    // The block size stays the one this platform's creation computed.
    mesh.mNumClusters = f.numClusters;
    mesh.mNumUnits = f.numUnits;
    mesh.mClusterParams = {f.granularity, f.flags, f.groupIdSize, f.surfaceIdSize};
    mesh.mDefaultGroupId = f.defaultGroupId;
    mesh.mDefaultSurfaceId = f.defaultSurfaceId;
    mesh.mDefaultEdgeAngle = f.defaultEdgeAngle;
    return true;
}

// Last step of both forms. The method table is set here rather than taken from the data, and
// Validate runs only when every earlier read succeeded, since it would otherwise judge a
// half-filled mesh.
template <typename Archive>
bool FinishMesh(Archive& archive, ClusteredMesh& mesh) {
    mesh.m_vTable = &ClusteredMesh::sm_vTable;
    if (archive.IsGood() && !mesh.Validate()) {
        archive.Fail(failbit, "the mesh's clusters or k-d tree are damaged");
    }
    return archive.IsGood();
}

// Sub-trees are slices of the tree's branch nodes.
template <typename Archive>
bool LinkSubTrees(Archive& archive, KDTreeWithSubTrees& tree) {
    for (u32 i = 0; i < tree.m_numSubTrees; ++i) {
        KDSubTree& sub = tree.m_subTrees[i];
        // Written as a subtraction so that offset plus count cannot overflow. In a tree of 10
        // nodes, offset 8 with count 3 is refused because 3 > 2, while offset 10 with count 0
        // passes.
        if (sub.m_branchNodeOffset > tree.m_numBranchNodes || sub.m_numBranchNodes > tree.m_numBranchNodes - sub.m_branchNodeOffset) {
            archive.Fail(failbit, "a k-d sub-tree outside its tree's branch nodes");
            return false;
        }
        // A tree without a node array gives its sub-trees null as well, rather than an offset
        // added to null.
        sub.m_branchNodes = tree.m_branchNodes != nullptr ? tree.m_branchNodes + sub.m_branchNodeOffset : nullptr;
    }
    return true;
}

// Volumes that point elsewhere (aggregates, hulls, custom data) could only point at the prop itself or
// at memory nobody checked; props are plain shapes.
bool PlainVolumeType(VolumeType type) {
    return type != VOLUMETYPEAGGREGATE && type != VOLUMETYPECONVEXHULL && type != VOLUMETYPECUSTOM;
}

// ---- Binary stream ----

bool Begin(basic_binary_stream_iarchive& archive, u32 current, u32& version) {
    return archive.ClassBegin(current, version);
}
// For classes whose layout here does not depend on the stored version; readers that branch on it
// use the other overload.
bool Begin(basic_binary_stream_iarchive& archive, u32 current) {
    u32 version = 0;
    return archive.ClassBegin(current, version);
}

// Replaces the volume count that creation put in the object. Callers must therefore compare
// m_numVolumes with the capacity again before using it as a loop bound.
void SerializeAggregate(basic_binary_stream_iarchive& archive, Aggregate& aggregate) {
    if (Begin(archive, kAggregateVersion)) {
        archive.Value(aggregate.m_numTagBits);
        archive.Value(aggregate.m_numVolumes);
        SerializeObject(archive, aggregate.m_AABB);
    }
}

// The caller must already have held count to the size of the created array, as ReadBranchCount
// does; the loop itself only watches the archive.
void SerializeBranchNodes(basic_binary_stream_iarchive& archive, KDTreeBase::BranchNode* nodes, u32 count) {
    if (!Begin(archive, kBranchNodeVersion)) {
        return;
    }
    for (u32 i = 0; i < count && archive.IsGood(); ++i) {
        KDTreeBase::BranchNode& node = nodes[i];
        archive.Value(node.m_parent);
        archive.Value(node.m_axis);
        // The child reference class begins inside the loop, once for each node, so this call
        // cannot be moved out in front of it without changing the read order.
        if (Begin(archive, kNodeRefVersion)) {
            for (KDTreeBase::NodeRef& ref : node.m_childRefs) {
                archive.Value(ref.m_content);
                archive.Value(ref.m_index);
            }
        }
        archive.RawArray(node.m_extents, 2);
    }
}

// The branch-node count read, held to the room the creation gave.
bool ReadBranchCount(basic_binary_stream_iarchive& archive, KDTreeBase& tree, u32 capacity) {
    u32 count = 0;
    archive.Value(count);
    if (archive.IsGood() && count > capacity) {
        archive.Fail(failbit, "more k-d branch nodes than the mesh was created with");
    }
    // A refused or unread count leaves 0 in the tree instead of a number larger than its array.
    tree.m_numBranchNodes = archive.IsGood() ? count : 0;
    return archive.IsGood();
}

void SerializeTreeWithSubTrees(basic_binary_stream_iarchive& archive, KDTreeWithSubTrees& tree) {
    // Creation left the capacities in these two count fields. The reads below overwrite them, so
    // they are saved first.
    const u32 branchRoom = tree.m_numBranchNodes, subTreeRoom = tree.m_numSubTrees;
    if (!Begin(archive, kKDTreeWithSubTreesVersion)) {
        return;
    }
    // Steps over a stored pointer. Its value is not used, because creation already gave the tree
    // its arrays.
    archive.PointerWord();
    if (!ReadBranchCount(archive, tree, branchRoom)) {
        return;
    }
    archive.Value(tree.m_numEntries);
    SerializeObject(archive, tree.m_bbox);
    SerializeBranchNodes(archive, tree.m_branchNodes, tree.m_numBranchNodes);
    u32 subTrees = 0;
    archive.Value(subTrees);
    if (archive.IsGood() && subTrees > subTreeRoom) {
        archive.Fail(failbit, "more k-d sub-trees than the mesh was created with");
        return;
    }
    // Stored only after the check against the room, since both the loop below and LinkSubTrees
    // index m_subTrees by it.
    tree.m_numSubTrees = subTrees;
    archive.PointerWord();
    if (!Begin(archive, kKDSubTreeVersion)) {
        return;
    }
    for (u32 i = 0; i < subTrees && archive.IsGood(); ++i) {
        KDSubTree& sub = tree.m_subTrees[i];
        archive.Value(sub.m_numBranchNodes);
        archive.Value(sub.m_numEntries);
        SerializeObject(archive, sub.m_bbox);
        archive.Value(sub.m_branchNodeOffset);
        archive.Value(sub.m_defaultEntry);
    }
    // Linking walks all the sub-trees and trusts their offsets to have been read, so it waits
    // until the whole loop has succeeded.
    if (archive.IsGood()) {
        LinkSubTrees(archive, tree);
    }
}

// Meshes of class versions 1 and 2 store a plain tree; the mesh's tree then has no sub-trees.
void SerializePlainTree(basic_binary_stream_iarchive& archive, KDTreeWithSubTrees& tree) {
    // Creation's node count is the capacity, saved before ReadBranchCount replaces it.
    const u32 branchRoom = tree.m_numBranchNodes;
    tree.m_numSubTrees = 0;
    tree.m_subTrees = nullptr;
    u32 version = 0;
    if (!Begin(archive, kKDTreeVersion, version)) {
        return;
    }
    archive.PointerWord();
    if (!ReadBranchCount(archive, tree, branchRoom)) {
        return;
    }
    archive.Value(tree.m_numEntries);
    // From tree version 2 on, the box comes before the branch nodes; in version 1 it follows them.
    // Just one of the two version tests holds, so the box is read once.
    if (version >= 2) {
        SerializeObject(archive, tree.m_bbox);
    }
    SerializeBranchNodes(archive, tree.m_branchNodes, tree.m_numBranchNodes);
    if (version < 2) {
        SerializeObject(archive, tree.m_bbox);
    }
}

// Vector3 elements (12 bytes each, after one class version) into unaligned cluster bytes.
void SerializeVectors(basic_binary_stream_iarchive& archive, u8* out, u32 count) {
    // The class version is asked for even when count is 0, so callers must not skip this call for
    // a cluster without normals.
    if (!Begin(archive, 1)) {
        return;
    }
    for (u32 i = 0; i < count && archive.IsGood(); ++i) {
        Vector3 v;
        SerializeElement(archive, v);
        std::memcpy(out + 12 * i, &v, sizeof(v));
    }
}

// Reads each value as a T and copies it from a local, since out need not be aligned for T. The
// caller must have checked that sizeof(T) * count bytes fit at out.
template <typename T>
void SerializeRawInto(basic_binary_stream_iarchive& archive, u8* out, u32 count) {
    for (u32 i = 0; i < count && archive.IsGood(); ++i) {
        T value{};
        archive.Value(value);
        std::memcpy(out + sizeof(T) * i, &value, sizeof(T));
    }
}

// Fills the cluster's head in place, then checks the vertex, normal and unit ranges together
// before writing to any of them. In the stream the compression mode comes before the vertex and
// normal counts, unlike in the image.
void SerializeCluster(basic_binary_stream_iarchive& archive, const ClusterRoom& room, ClusteredMeshCluster& c, u32 version) {
    archive.Value(c.unitCount);
    archive.Value(c.unitDataSize);
    archive.Value(c.unitDataStart);
    archive.Value(c.normalStart);
    archive.Value(c.totalSize);
    archive.Value(c.compressionMode);
    archive.Value(c.vertexCount);
    archive.Value(c.normalCount);
    if (!archive.IsGood()) {
        return;
    }
    const u32 v = c.vertexCount;
    // Uncompressed clusters of version 1 meshes keep vertices and normals in one run of vectors
    // under one class version, so they are read by a single SerializeVectors call.
    const bool joined = c.compressionMode != 1 && c.compressionMode != 2 && version == 1;
    // With 10 vertices and 4 normals, mode 1 takes 12 + 60 = 72 bytes, mode 2 takes 120, and a
    // joined run takes 14 vectors, or 168 bytes.
    const u32 vertexBytes = c.compressionMode == 1 ? 12 + 6 * v : 12 * (joined ? v + c.normalCount : v);
    u8* vertices = room.Data(c, 0, vertexBytes);
    // A joined run has its normals covered by the vertex range already, so the pointer only needs
    // to pass the null test below. Otherwise normalStart counts units of 16 bytes: 5 means byte 80
    // of the data area.
    u8* normals = joined ? vertices : room.Data(c, 16ull * c.normalStart, 12ull * c.normalCount);
    u8* units = room.Data(c, 16ull * c.unitDataStart, c.unitDataSize);
    if (vertices == nullptr || normals == nullptr || units == nullptr) {
        archive.Fail(failbit, "cluster data outside the mesh's block");
        return;
    }
    if (c.compressionMode == 1) {
        // Mode 1 is three 32-bit integers, then three 16-bit values for each vertex, which start
        // right after those 12 bytes.
        SerializeRawInto<s32>(archive, vertices, 3);
        SerializeRawInto<u16>(archive, vertices + 12, 3 * v);
    } else if (c.compressionMode == 2) {
        SerializeRawInto<s32>(archive, vertices, 3 * v);
    } else {
        SerializeVectors(archive, vertices, joined ? v + c.normalCount : v);
    }
    if (!joined) {
        SerializeVectors(archive, normals, c.normalCount);
    }
    // Unit data is taken as plain bytes with no conversion, and its size is the one range-checked
    // above.
    archive.RawArray(units, c.unitDataSize);
}

// Reads a mesh body into a mesh that creation has already sized. The order is fixed: aggregate,
// header fields, tree, offset table, then the clusters that the table points to. Each part bounds
// the next, so none can be moved forward.
void SerializeMesh(basic_binary_stream_iarchive& archive, ClusteredMesh& mesh) {
    u32 version = 0;
    if (!Begin(archive, kClusteredMeshVersion, version) || !Begin(archive, kProceduralVersion)) {
        return;
    }
    SerializeAggregate(archive, mesh);
    MeshFields f;
    archive.Value(f.numClusters);
    archive.Value(f.maxClusters);
    archive.Value(f.numUnits);
    archive.Value(f.maxUnits);
    archive.Value(f.granularity);
    archive.Value(f.sizeOfThis);
    archive.Value(f.flags);
    archive.Value(f.defaultGroupId);
    archive.Value(f.defaultSurfaceId);
    archive.Value(f.defaultEdgeAngle);
    archive.Value(f.groupIdSize);
    archive.Value(f.surfaceIdSize);
    if (!archive.IsGood() || !ApplyMeshFields(archive, mesh, f)) {
        return;
    }
    archive.PointerWord();
    if (version >= 3) {
        SerializeTreeWithSubTrees(archive, *mesh.mKDTree);
    } else {
        SerializePlainTree(archive, *mesh.mKDTree);
    }
    archive.PointerWord();
    // The offset creation gave to the first cluster, saved because the next read overwrites the
    // table. ApplyMeshFields has already held mNumClusters to the table's capacity.
    const u32 created = mesh.mCluster[0];
    archive.RawArray(mesh.mCluster, mesh.mNumClusters);
    if (version < 3 && mesh.mNumClusters != 0) {
        // Older meshes placed their first cluster elsewhere: move every offset by the same amount.
        const u32 shift = created - mesh.mCluster[0];
        // The shift is unsigned and may wrap, which still gives the right sums. With created at 48
        // and a stored first offset of 64, the shift acts as -16: 64 becomes 48 and 1064 becomes
        // 1048.
        for (u32 i = 0; i < mesh.mNumClusters; ++i) {
            mesh.mCluster[i] += shift;
        }
    }
    const ClusterRoom room(mesh);
    // Offsets are checked here, after any shift, so a moved offset gets the same test as one used
    // as stored.
    for (u32 i = 0; i < mesh.mNumClusters && archive.IsGood(); ++i) {
        ClusteredMeshCluster* cluster = room.Cluster(mesh.mCluster[i]);
        if (cluster == nullptr) {
            archive.Fail(failbit, "a cluster offset outside the mesh's block");
            return;
        }
        SerializeCluster(archive, room, *cluster, version);
    }
    FinishMesh(archive, mesh);
}

void SerializeVolume(basic_binary_stream_iarchive& archive, Volume& volume) {
    archive.Value(volume.groupID);
    archive.Value(volume.surfaceID);
    archive.Value(volume.m_flags);
    archive.Value(volume.radius);
    SerializeObject(archive, volume.transform);
    // The volume's type is known only through its method table, so this must come before the
    // switch that decides which shape fields follow.
    archive.SerializeMappedVTable(volume.vTable);
    if (!archive.IsGood()) {
        return;
    }
    switch (volume.GetType()) {
        case VOLUMETYPECAPSULE:
            archive.Value(volume.capsuleData.hh);
            break;
        case VOLUMETYPECYLINDER:
            archive.Value(volume.cylinderData.hh);
            archive.Value(volume.cylinderData.innerRadius);
            break;
        case VOLUMETYPETRIANGLE:
            archive.RawArray(&volume.triangleData.edgeCos0, 1);
            archive.RawArray(&volume.triangleData.edgeCos1, 1);
            archive.RawArray(&volume.triangleData.edgeCos2, 1);
            break;
        case VOLUMETYPEBOX:
            archive.Value(volume.boxData.hx);
            archive.Value(volume.boxData.hy);
            archive.Value(volume.boxData.hz);
            break;
        // Other types have no further fields read here. SerializeProp refuses the ones that would
        // point at another object.
        default:
            break;
    }
}

// capacity is the count the prop was created with. It is needed as a separate argument because
// SerializeAggregate overwrites m_numVolumes with the stored one.
void SerializeProp(basic_binary_stream_iarchive& archive, SimpleMappedArray& prop, u32 capacity) {
    if (!Begin(archive, kSimpleMappedArrayVersion) || !Begin(archive, kMappedArrayVersion)) {
        return;
    }
    SerializeAggregate(archive, prop);
    // Both counts are tested before the loop, since m_numVolumes is its only bound on m_volumes.
    if (archive.IsGood() && (prop.m_numVolumes > capacity || prop.m_numTagBits > 32)) {
        archive.Fail(failbit, "more prop volumes than the prop was created with");
        return;
    }
    archive.PointerWord();
    if (!Begin(archive, kVolumeVersion)) {
        return;
    }
    for (u32 i = 0; i < prop.m_numVolumes && archive.IsGood(); ++i) {
        Volume& volume = prop.m_volumes[i];
        SerializeVolume(archive, volume);
        if (archive.IsGood() && !PlainVolumeType(volume.GetType())) {
            // Read the pointer as stored so the stream stays in step, then refuse the prop.
            void* pointer = nullptr;
            archive.DoTrackPointer(pointer);
            archive.Fail(failbit, "a prop volume that points at another object");
        }
    }
    prop.m_vTable = &SimpleMappedArray::sm_vTable;
}

// ---- Image ----

struct ImageAggregate {
    AABBox box;
    u32 numTagBits = 0;
    u32 numVolumes = 0;
};

// Reads the aggregate into a local copy, because the image must supply the counts before there is
// an object to put them in.
bool ReadAggregate(imaging_iarchive& archive, u32 at, ImageAggregate& out) {
    return Serialize(archive, at, out.box) && archive.U32(at + 28, out.numTagBits) && archive.U32(at + 32, out.numVolumes);
}

void Apply(const ImageAggregate& from, Aggregate& to) {
    to.m_AABB = from.box;
    to.m_numTagBits = from.numTagBits;
    to.m_numVolumes = from.numVolumes;
}

// A node takes 32 bytes: parent, axis, two child references of two words each, and two extents.
// Callers step through the array by that size.
bool ReadBranchNode(imaging_iarchive& archive, u32 at, KDTreeBase::BranchNode& node) {
    return archive.U32(at, node.m_parent) && archive.U32(at + 4, node.m_axis) &&
           archive.U32(at + 8, node.m_childRefs[0].m_content) && archive.U32(at + 12, node.m_childRefs[0].m_index) &&
           archive.U32(at + 16, node.m_childRefs[1].m_content) && archive.U32(at + 20, node.m_childRefs[1].m_index) &&
           archive.F32(at + 24, node.m_extents[0]) && archive.F32(at + 28, node.m_extents[1]);
}

// A cluster's data area from the image into the created mesh: vertices by mode, normals, unit bytes raw.
bool ReadImageCluster(imaging_iarchive& archive, u32 at, const ClusterRoom& room, ClusteredMeshCluster& c) {
    // Fills the cluster's head in the created mesh, then copies its areas. The caller has checked
    // that the 16-byte head fits in both the image and the mesh.
    if (!archive.U16(at, c.unitCount) || !archive.U16(at + 2, c.unitDataSize) || !archive.U16(at + 4, c.unitDataStart) ||
        !archive.U16(at + 6, c.normalStart) || !archive.U16(at + 8, c.totalSize) || !archive.U8(at + 10, c.vertexCount) ||
        !archive.U8(at + 11, c.normalCount) || !archive.U8(at + 12, c.compressionMode)) {
        return false;
    }
    // Refused before any size is worked out, so below this point modes 0 and 2 can share one rule
    // of three words per vertex.
    if (c.compressionMode > 2) {
        archive.Fail(failbit, "the mesh's clusters or k-d tree are damaged (a vertex mode of no known layout)");
        return false;
    }
    const u32 data = at + 16;
    const u32 v = c.vertexCount;
    // For 10 vertices, mode 1 copies 3 words here and 30 halfwords in the next loop, 72 bytes in
    // all. Modes 0 and 2 copy 30 words, or 120 bytes.
    const u32 words = c.compressionMode == 1 ? 3 : 3 * v;
    u8* vertices = room.Data(c, 0, c.compressionMode == 1 ? 12 + 6 * v : 12 * v);
    u8* normals = room.Data(c, 16ull * c.normalStart, 12ull * c.normalCount);
    u8* units = room.Data(c, 16ull * c.unitDataStart, c.unitDataSize);
    if (vertices == nullptr || normals == nullptr || units == nullptr) {
        archive.Fail(failbit, "cluster data outside the mesh's block");
        return false;
    }
    // Words are moved as bit patterns, so the same loop serves the floats of mode 0 and the
    // integers of modes 1 and 2. The copy goes through memcpy because the target may be unaligned.
    for (u32 i = 0; i < words; ++i) {
        u32 word = 0;
        if (!archive.U32(data + 4 * i, word)) {
            return false;
        }
        std::memcpy(vertices + 4 * i, &word, 4);
    }
    // The mode is part of the loop condition, so the other modes skip this loop altogether.
    for (u32 i = 0; c.compressionMode == 1 && i < 3 * v; ++i) {
        u16 value = 0;
        if (!archive.U16(data + 12 + 2 * i, value)) {
            return false;
        }
        std::memcpy(vertices + 12 + 2 * i, &value, 2);
    }
    // Source and target use the same position, 16 * normalStart from the start of the data area.
    // Six uncompressed vertices end at byte 72, so normals on the next 16-byte step have
    // normalStart 5.
    for (u32 i = 0; i < c.normalCount; ++i) {
        Vector3 n;
        if (!Serialize(archive, data + 16 * c.normalStart + 12 * i, n)) {
            return false;
        }
        std::memcpy(normals + 12 * i, &n, sizeof(n));
    }
    return archive.Bytes(data + 16 * c.unitDataStart, units, c.unitDataSize);
}

// Delivers the creation to the adapter's one target: the plain pointer (the allocation record is
// dropped), the record itself, or a shared handle.
template <typename T>
void SetResource(HLSerializable<T>& adapter, const AllocatedResource<T>& made) {
    // The targets are tried in this order and only the first one set is filled.
    if (adapter.m_objectPtr != nullptr) {
        *adapter.m_objectPtr = made.Get();
    } else if (adapter.m_allocatedResourcePtr != nullptr) {
        *adapter.m_allocatedResourcePtr = made;
    } else if (adapter.m_sharedResourcePtr != nullptr) {
        *adapter.m_sharedResourcePtr = SharedResource<T>(made);
    }
}

}  // namespace

void Serialize(basic_binary_stream_iarchive& archive, HLSerializable<ClusteredMesh>& adapter) {
    if (!Begin(archive, kHLSerializableVersion)) {
        return;
    }
    ClusteredMesh::ObjectDescriptor descriptor;
    u32 version = 0;
    if (!Begin(archive, kClusteredMeshDescriptorVersion, version)) {
        return;
    }
    archive.Value(descriptor.m_maxClusters);
    archive.Value(descriptor.m_clusterDataSize);
    archive.Value(descriptor.m_numBranchNodes);
    archive.Value(descriptor.m_maxUnits);
    SerializeObject(archive, descriptor.m_bbox);
    // Version 1 descriptors do not store this field, so it keeps the descriptor's own default.
    if (version >= 2) {
        archive.Value(descriptor.m_includeKDSubTrees);
    }
    if (!archive.IsGood()) {
        return;
    }
    // The stored granularity comes later, with the mesh's header fields, so 0 stands in until
    // ApplyMeshFields replaces it.
    AllocatedResource<ClusteredMesh> made = CreateMesh(archive, adapter.m_allocator, descriptor, 0.0f);
    if (made.Get() == nullptr) {
        return;
    }
    // Handed over before the body is read, so that a failure in SerializeMesh leaves the caller
    // holding the allocation and able to free it.
    SetResource(adapter, made);
    archive.RegisterAddress(made.Get());
    SerializeMesh(archive, *made.Get());
}

void Serialize(basic_binary_stream_iarchive& archive, HLSerializable<SimpleMappedArray>& adapter) {
    if (!Begin(archive, kHLSerializableVersion) || !Begin(archive, kSimpleMappedArrayDescriptorVersion)) {
        return;
    }
    // The descriptor's volume count sizes the prop and is passed on to SerializeProp as the
    // capacity, to check the count stored in the body.
    SimpleMappedArray::ObjectDescriptor descriptor{0};
    archive.Value(descriptor.m_numVols);
    if (!archive.IsGood()) {
        return;
    }
    AllocatedResource<SimpleMappedArray> made = CreateProp(archive, adapter.m_allocator, descriptor.m_numVols);
    if (made.Get() == nullptr) {
        return;
    }
    SetResource(adapter, made);
    archive.RegisterAddress(made.Get());
    SerializeProp(archive, *made.Get(), descriptor.m_numVols);
}

// Builds the mesh from its image instead of using the image in place. The result is the archive's
// state: made is filled as soon as the mesh exists, so after a failure it may hold a partly filled
// mesh that the caller must free.
void Serialize(imaging_iarchive& archive, LLSerializable<ClusteredMesh>& adapter, IResourceAllocator& allocator,
               AllocatedResource<ClusteredMesh>& made) {
    u32 at = 0;
    if (!archive.GetNextBlockPointer(at)) {
        return;
    }
    ImageAggregate aggregate;
    MeshFields f;
    u32 tree = 0, table = 0;
    bool treeNull = true, tableNull = true;
    // The mesh's fields are read at fixed offsets into locals first, because creation needs sizes
    // from several of them. The 44 bytes asked for behind the tree pointer cover the tree's
    // header, whose last field read is the sub-tree pointer at 40.
    if (!ReadAggregate(archive, at, aggregate) || !archive.InternalPointer(at + 40, tree, treeNull, 44) ||
        !archive.InternalPointer(at + 44, table, tableNull, 0) || !archive.F32(at + 48, f.granularity) ||
        !archive.U16(at + 52, f.flags) || !archive.U8(at + 54, f.groupIdSize) || !archive.U8(at + 55, f.surfaceIdSize) ||
        !archive.U32(at + 56, f.numClusters) || !archive.U32(at + 60, f.maxClusters) || !archive.U32(at + 64, f.numUnits) ||
        !archive.U32(at + 68, f.maxUnits) || !archive.U32(at + 72, f.sizeOfThis) || !archive.U16(at + 76, f.defaultGroupId) ||
        !archive.U16(at + 78, f.defaultSurfaceId) || !archive.U8(at + 80, f.defaultEdgeAngle)) {
        return;
    }
    if (treeNull || tableNull) {
        archive.Fail(failbit, "a mesh without its k-d tree or cluster table");
        return;
    }
    ClusteredMesh::ObjectDescriptor d;
    u32 branches = 0, subTrees = 0;
    bool branchesNull = true, subTreesNull = true;
    // The order within this chain matters: the counts are read first because the pointer checks at
    // its end use them as array sizes. The ull factors keep a large count from wrapping to a small
    // size.
    if (!archive.U32(tree + 4, d.m_numBranchNodes) || !archive.U32(tree + 8, d.m_maxUnits) ||
        !Serialize(archive, tree + 12, d.m_bbox) || !archive.U32(tree + 36, d.m_includeKDSubTrees) ||
        !archive.InternalPointer(tree, branches, branchesNull, 32ull * d.m_numBranchNodes) ||
        !archive.InternalPointer(tree + 40, subTrees, subTreesNull, 44ull * d.m_includeKDSubTrees)) {
        return;
    }
    // The descriptor held these two only in passing: m_maxUnits received the tree's entry count
    // and is about to be replaced by the mesh's capacity, so the count is saved here.
    const u32 numEntries = d.m_maxUnits, numSubTrees = d.m_includeKDSubTrees;
    // The cluster data follows the offset table up to the end of the mesh's stored size.
    const u64 dataStart = static_cast<u64>(table - at) + SizeAlign(4 * (f.maxClusters & 0x3FFFFFFF), 16);
    // Also allows no more sub-trees than clusters, and accepts a null array pointer only when its
    // count is 0.
    if (f.maxClusters > kMaxMeshClusters || numSubTrees > f.maxClusters || !archive.Fits(at, f.sizeOfThis) ||
        dataStart > f.sizeOfThis || (d.m_numBranchNodes != 0 && branchesNull) || (numSubTrees != 0 && subTreesNull)) {
        archive.Fail(failbit, "mesh sizes that do not fit the image");
        return;
    }
    d.m_maxClusters = f.maxClusters;
    d.m_maxUnits = f.maxUnits;
    // What remains of the stored size is the cluster data: a size of 1128 with a start of 128
    // gives 1000 bytes. The check above ensures this cannot go below zero.
    d.m_clusterDataSize = static_cast<u32>(f.sizeOfThis - dataStart);
    made = CreateMesh(archive, allocator, d, f.granularity);
    ClusteredMesh* mesh = made.Get();
    if (mesh == nullptr) {
        return;
    }
    if (adapter.m_objectPtr != nullptr) {
        *adapter.m_objectPtr = mesh;
    }
    // The aggregate must go in before ApplyMeshFields, which tests the volume count and tag width
    // it brings.
    Apply(aggregate, *mesh);
    if (!ApplyMeshFields(archive, *mesh, f)) {
        return;
    }
    KDTreeWithSubTrees& kd = *mesh->mKDTree;
    kd.m_numEntries = numEntries;
    for (u32 i = 0; i < kd.m_numBranchNodes; ++i) {
        if (!ReadBranchNode(archive, branches + 32 * i, kd.m_branchNodes[i])) {
            return;
        }
    }
    kd.m_numSubTrees = numSubTrees;
    // Sub-trees are 44 bytes apart, and reading starts at offset 4. Their m_branchNodes pointer is
    // not taken from the image; LinkSubTrees sets it from the stored node offset.
    for (u32 i = 0; i < numSubTrees; ++i) {
        KDSubTree& sub = kd.m_subTrees[i];
        const u32 s = subTrees + 44 * i;
        if (!archive.U32(s + 4, sub.m_numBranchNodes) || !archive.U32(s + 8, sub.m_numEntries) ||
            !Serialize(archive, s + 12, sub.m_bbox) || !archive.U32(s + 36, sub.m_branchNodeOffset) ||
            !archive.U32(s + 40, sub.m_defaultEntry)) {
            return;
        }
    }
    if (!LinkSubTrees(archive, kd)) {
        return;
    }
    // Built after creation so that its limits describe the new mesh's block and not the image.
    const ClusterRoom room(*mesh);
    for (u32 i = 0; i < mesh->mNumClusters; ++i) {
        u32 offset = 0;
        if (!archive.U32(table + 4 * i, offset)) {
            return;
        }
        ClusteredMeshCluster* cluster = room.Cluster(offset);
        // One offset serves both sides, so it is checked twice: room covers the 16-byte head in
        // the created mesh, and Fits covers the same head in the image.
        if (cluster == nullptr || !archive.Fits(table, static_cast<u64>(offset) + 16)) {
            archive.Fail(failbit, "a cluster offset outside the mesh's block");
            return;
        }
        mesh->mCluster[i] = offset;
        if (!ReadImageCluster(archive, table + offset, room, *cluster)) {
            return;
        }
    }
    FinishMesh(archive, *mesh);
}

// Follows the same pattern as the mesh: sizes are checked and the prop is created before any
// volume is read, and made already owns the prop if a later volume fails.
void Serialize(imaging_iarchive& archive, LLSerializable<SimpleMappedArray>& adapter, IResourceAllocator& allocator,
               AllocatedResource<SimpleMappedArray>& made) {
    u32 at = 0;
    if (!archive.GetNextBlockPointer(at)) {
        return;
    }
    ImageAggregate aggregate;
    if (!ReadAggregate(archive, at, aggregate)) {
        return;
    }
    u32 volumes = 0;
    bool volumesNull = true;
    // Tested before the pointer is followed, so the size computed from this count below stays
    // small.
    if (aggregate.numVolumes > kMaxPropVolumes) {
        archive.Fail(failbit, "a prop of more than 65,536 volumes");
        return;
    }
    if (!archive.InternalPointer(at + 40, volumes, volumesNull, 80ull * aggregate.numVolumes)) {
        return;
    }
    // A null volume pointer is fine for an empty prop, and an error as soon as there is a volume
    // to read.
    if (volumesNull && aggregate.numVolumes != 0) {
        archive.Fail(failbit, "a prop without its volumes");
        return;
    }
    made = CreateProp(archive, allocator, aggregate.numVolumes);
    SimpleMappedArray* prop = made.Get();
    if (prop == nullptr) {
        return;
    }
    if (adapter.m_objectPtr != nullptr) {
        *adapter.m_objectPtr = prop;
    }
    Apply(aggregate, *prop);
    if (prop->m_numTagBits > 32) {
        archive.Fail(failbit, "a prop tag width past 32 bits");
        return;
    }
    for (u32 i = 0; i < prop->m_numVolumes; ++i) {
        Volume& volume = prop->m_volumes[i];
        // A volume record takes 80 bytes: the transform, the type at 48, three shape values, then
        // radius, group, surface and flags ending at 80.
        const u32 v = volumes + 80 * i;
        u32 type = 0;
        float data[3] = {};
        if (!Serialize(archive, v, volume.transform) || !archive.U32(v + 48, type) || !archive.F32(v + 52, data[0]) ||
            !archive.F32(v + 56, data[1]) || !archive.F32(v + 60, data[2]) || !archive.F32(v + 64, volume.radius) ||
            !archive.U32(v + 68, volume.groupID) || !archive.U32(v + 72, volume.surfaceID) || !archive.U32(v + 76, volume.m_flags)) {
            return;
        }
        // The image stores a type number where the object needs a method table. The bound is
        // tested before indexing, and an entry may itself be null, so both cases end in the
        // refusal below.
        const Volume::VTable* table = type < VOLUMETYPENUMINTERNALTYPES ? Volume::vTableArray[type] : nullptr;
        if (table == nullptr) {
            archive.Fail(failbit, "a volume type with no method table");
            return;
        }
        // Set before PlainVolumeType is asked, because GetType depends on the method table.
        volume.vTable = table;
        if (!PlainVolumeType(volume.GetType())) {
            archive.Fail(failbit, "a prop volume that points at another object");
            return;
        }
        // All three values are copied whatever the shape, so a shape that uses fewer gets the rest
        // of the record as well.
        std::memcpy(&volume.boxData, data, sizeof(data));
    }
    prop->m_vTable = &SimpleMappedArray::sm_vTable;
}

// Frees through whichever of the two records carries an allocator, the mesh's first. A record with
// no base resource is skipped, so an empty payload frees nothing.
void FreeCollisionPayload(CollisionPayload& payload) {
    for (Resource* resource : {&payload.mesh.m_resource, &payload.prop.m_resource}) {
        if (resource->m_baseResources[0] != nullptr && (payload.mesh.m_allocator != nullptr || payload.prop.m_allocator != nullptr)) {
            (payload.mesh.m_allocator != nullptr ? payload.mesh.m_allocator : payload.prop.m_allocator)->DoFree(*resource);
        }
    }
    // Clearing the payload also clears its type and leaves a second call nothing to free.
    payload = CollisionPayload();
}

namespace {

// The loaded object goes to the payload; a failed load frees what was created.
bool Settle(bool good, CollisionPayload& out) {
    if (!good) {
        FreeCollisionPayload(out);
    }
    return good;
}

}  // namespace

// The payload is a 4-byte big-endian arena size, the arena itself, which is skipped, and then the
// stream. With 100 bytes and an arena of 32, the stream starts at byte 36 and has 64 bytes.
bool LoadVersion0(const u8* payload, u32 size, IResourceAllocator& allocator, bool acceptProps, CollisionPayload& out) {
    out = CollisionPayload();
    if (size < 4) {
        OSReport("collision payload refused: %u bytes cannot hold its arena size\n", size);
        return false;
    }
    const u32 arena = Zeph::Endian::big_get(payload, 4);
    // The size test above must come first, or size - 4 would wrap and admit an arena of almost any
    // length.
    if (arena > size - 4) {
        OSReport("collision payload refused: an arena of %u bytes does not fit its %u bytes\n", arena, size);
        return false;
    }
    Zeph::Serialization::SimpleStream stream(payload + 4 + arena, size - 4 - arena);
    basic_binary_stream_iarchive archive(stream);
    u32 type = FILE_EMPTY;
    archive.Value(type);
    if (!archive.IsGood()) {
        return false;
    }
    out.type = static_cast<s32>(type);
    // A type that is neither a mesh nor a prop reads nothing further and does not fail the
    // archive. Callers must look at out.type before using the mesh or the prop.
    if (out.type == FILE_MESH) {
        HLSerializable<ClusteredMesh> adapter(allocator);
        adapter.m_allocatedResourcePtr = &out.mesh;
        Serialize(archive, adapter);
    } else if (out.type == FILE_PROP && acceptProps) {
        HLSerializable<SimpleMappedArray> adapter(allocator);
        adapter.m_allocatedResourcePtr = &out.prop;
        Serialize(archive, adapter);
    } else if (out.type == FILE_PROP) {
        archive.Fail(failbit, "a prop where only meshes are taken");
    }
    return Settle(archive.IsGood(), out);
}

// The image begins after 8 bytes, which are skipped, so offsets inside it count from payload + 8.
bool LoadVersion1(const u8* payload, u32 size, IResourceAllocator& allocator, bool acceptProps, CollisionPayload& out) {
    out = CollisionPayload();
    if (size < 8) {
        OSReport("collision payload refused: %u bytes cannot hold its scratch words\n", size);
        return false;
    }
    imaging_iarchive archive(payload + 8, size - 8);
    u32 first = 0, type = FILE_EMPTY;
    // The first block holds only the file type. Blocks are taken in order, so this call must come
    // before the Serialize overloads, which take the next block as the object itself.
    if (!archive.GetNextBlockPointer(first) || !archive.U32(first, type)) {
        return false;
    }
    out.type = static_cast<s32>(type);
    if (out.type == FILE_MESH) {
        LLSerializable<ClusteredMesh> adapter;
        // The adapter has no target set here; the object comes back through out.mesh along with
        // the allocation record needed to free it.
        Serialize(archive, adapter, allocator, out.mesh);
    } else if (out.type == FILE_PROP && acceptProps) {
        LLSerializable<SimpleMappedArray> adapter;
        Serialize(archive, adapter, allocator, out.prop);
    } else if (out.type == FILE_PROP) {
        archive.Fail(failbit, "a prop where only meshes are taken");
    }
    return Settle(archive.IsGood(), out);
}

// Entry point for either form. The version is the big-endian word at byte 4, and the payload
// starts at byte 8. The first four bytes are not looked at. out is reset before anything else, so
// it is empty after any refusal here.
bool LoadCollisionAsset(const u8* asset, u32 size, IResourceAllocator& allocator, bool acceptProps, CollisionPayload& out) {
    out = CollisionPayload();
    if (size < 8) {
        OSReport("collision asset refused: %u bytes cannot hold its head\n", size);
        return false;
    }
    const u32 version = Zeph::Endian::big_get(asset + 4, 4);
    if (version > 1) {
        OSReport("collision asset refused: version %u is neither 0 nor 1\n", version);
        return false;
    }
    return version == 0 ? LoadVersion0(asset + 8, size - 8, allocator, acceptProps, out)
                        : LoadVersion1(asset + 8, size - 8, allocator, acceptProps, out);
}

}  // namespace kv::serialization
