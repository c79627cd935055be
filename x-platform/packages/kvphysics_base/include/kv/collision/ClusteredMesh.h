#pragma once
// The compact triangle mesh of static level geometry. Vertices sit in clusters of up to 255 (floats or
// integers scaled by the granularity); faces are byte-packed units of one triangle or a quad of two that
// index their cluster's vertices with single bytes. A k-d tree over the units, whose entries are packed
// unit addresses (cluster, byte offset), finds the units near a line or box; triangle volumes are made
// in the query's instance pool. Cluster data is in host byte order.
#include <cstring>

#include "kv/collision/Aggregate.h"

namespace kv::collision {

class TriangleVolume;

// The flags of a mesh triangle from its three edge bytes: bit 0x20 of byte i is edge flag 0x20 << i,
// bit 0x40 vertex flag 0x200 << i; with 0x101 and the mesh's one-sided bit.
u32 ComputeTriangleFlags(u32 edge0, u32 edge1, u32 edge2, u32 meshFlags);
// The cosine limit an edge byte's exponent (bits 0 to 4) stands for: 1 - pi^2 / (8 * 2^k).
float EdgeCosineFromByte(u32 edgeByte);

// A cluster's header; the vertex array follows it, the unit data starts unitDataStart * 16 bytes into it.
struct ClusteredMeshCluster {
    static constexpr u32 kMaxVertices = 255;

    u16 unitCount;
    u16 unitDataSize;   // bytes
    u16 unitDataStart;  // in 16-byte steps from the vertex array
    u16 normalStart;
    u16 totalSize;
    u8 vertexCount;
    u8 normalCount;
    u8 compressionMode;  // 0 floats; 1 three 32-bit offsets then 16-bit values; 2 32-bit integers
    u8 padding[3];

    const u8* VertexArray() const { return reinterpret_cast<const u8*>(this + 1); }
    u8* VertexArray() { return reinterpret_cast<u8*>(this + 1); }
    const u8* UnitData() const { return VertexArray() + 16u * unitDataStart; }
    // Bytes of the vertex array for its mode, or 0 for a mode of no known layout.
    static u32 VertexArraySize(u32 mode, u32 vertexCount);

    Vector3 GetVertex(u32 index, float granularity) const {
        if (compressionMode == 0) {
            Vector3 v;
            std::memcpy(&v, VertexArray() + 12 * index, sizeof(v));
            return v;
        }
        return GetPackedVertex(index, granularity);
    }
    // Modes 1 and 2.
    Vector3 GetPackedVertex(u32 index, float granularity) const;
    void Get3Vertices(Vector3* out, u32 i0, u32 i1, u32 i2, float granularity) const;
    void Get4Vertices(Vector3* out, u32 i0, u32 i1, u32 i2, u32 i3, float granularity) const;
};
static_assert(sizeof(ClusteredMeshCluster) == 16);

class ClusteredMesh : public Procedural {
public:
    static constexpr u16 kFlagOneSided = 0x10;
    static constexpr u16 kFlagWideUnitOffsets = 0x4;  // entries carry a 20-bit unit offset
    static constexpr u8 kUnitEdges = 0x20;
    static constexpr u8 kUnitGroup = 0x40;
    static constexpr u8 kUnitSurface = 0x80;

    // What sizes the block: the loaders create the mesh from it before reading the rest.
    struct ObjectDescriptor {
        u32 m_maxClusters = 0;
        u32 m_clusterDataSize = 0;
        u32 m_numBranchNodes = 0;
        u32 m_maxUnits = 0;
        AABBox m_bbox{};
        u32 m_includeKDSubTrees = 0;
    };

    struct ClusterParams {
        float mVertexCompressionGranularity;
        u16 mFlags;
        u8 mGroupIdSize;    // 1 or 2 bytes per stored id
        u8 mSurfaceIdSize;  // 1 or 2
    };

    // The unit at a byte offset of a cluster, as the decoder reads its header.
    struct UnitHeader {
        u32 type;
        u32 numTriangles;
        u32 size;            // bytes
        const u8* vertices;  // numTriangles + 2 index bytes
        const u8* edges;     // null without edge bytes
        u32 groupID;
        u32 surfaceID;
    };

    static ResourceDescriptor GetResourceDescriptor(u32 maxClusters, u32 clusterDataSize, u32 numBranchNodes,
                                                    u32 maxUnits, const AABBox& bbox, float granularity,
                                                    u32 classSize, u32 includeKDSubTrees);
    // Carves the block: the object, the tree with its branch nodes (and one empty sub-tree per cluster
    // when asked), the cluster offsets, the cluster data; null without memory.
    static ClusteredMesh* Initialize(const Resource& resource, u32 maxClusters, u32 clusterDataSize,
                                     u32 numBranchNodes, u32 maxUnits, const AABBox& bbox, float granularity,
                                     u32 classSize, u32 includeKDSubTrees);

    static u32 GetSizeThis(const Aggregate* aggregate);
    static void UpdateThis(Aggregate* aggregate);
    // Nothing to give back: the mesh owns no memory beyond its block.
    void Release() {}
    static u32 LineIntersectionQueryThis(Aggregate* aggregate, VolumeLineQuery* query, const Matrix44Affine* transform);
    static u32 BBoxOverlapQueryThis(Aggregate* aggregate, VolumeBBoxQuery* query, const Matrix44Affine* transform);

    const ClusteredMeshCluster& GetCluster(u32 index) const {
        return *reinterpret_cast<const ClusteredMeshCluster*>(reinterpret_cast<const u8*>(mCluster) + mCluster[index]);
    }
    ClusteredMeshCluster& GetCluster(u32 index) {
        return *reinterpret_cast<ClusteredMeshCluster*>(reinterpret_cast<u8*>(mCluster) + mCluster[index]);
    }
    // Where the cluster data starts, as a byte offset from mCluster (mCluster[0] after Initialize).
    u32 ClusterDataOffset() const { return SizeAlign(4 * mMaxClusters, 16); }
    u32 UnitOffsetBits() const { return (mClusterParams.mFlags & kFlagWideUnitOffsets) != 0 ? 20 : 16; }

    UnitHeader ReadUnit(const ClusteredMeshCluster& cluster, u32 offset) const;
    // The unit at a byte offset of cluster clusterIndex, every byte it claims checked against the
    // cluster's unit data and its first three vertex indices against the cluster's vertex count (a type
    // 3 unit of fewer than three vertices has no triangle). False for a unit not to be used; its size is
    // then the bytes to step over it: all of it when it lies within the unit data, the rest of the
    // cluster's unit data when it does not, 0 when there is no such cluster or offset.
    bool ReadUnitChecked(u32 clusterIndex, u32 offset, UnitHeader& unit) const;
    // Decodes the unit into (up to two) triangle volumes; the unit's size in bytes.
    u32 GetUnitVolumes(u32 clusterIndex, u32 offset, Volume* volumes, u32& count) const;
    // The same from the unit's decoded vertices (three, or four for a quad) and its first byte.
    void MakeUnitVolumes(const UnitHeader& unit, u8 firstByte, const Vector3* v, Volume* volumes) const;

    // Every count, offset, size, compression mode, id size, vertex index and k-d entry within the
    // block, and the tree's structure sound: what a loader checks before the first query.
    bool Validate() const;

    KDTreeWithSubTrees* mKDTree;
    u32* mCluster;  // byte offsets of the clusters from this array's start
    ClusterParams mClusterParams;
    u32 mNumClusters;
    u32 mMaxClusters;
    u32 mNumUnits;
    u32 mMaxUnits;
    u32 mSizeOfThis;
    u16 mDefaultGroupId;
    u16 mDefaultSurfaceId;
    u8 mDefaultEdgeAngle;

    static constinit const VTable sm_vTable;
};

}  // namespace kv::collision
