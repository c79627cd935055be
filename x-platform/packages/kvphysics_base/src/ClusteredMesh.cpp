/*
 * Stores a triangle mesh as clusters, each a vertex array followed by variable-length unit
 * records, and answers line and box queries on it. A tree leaf yields a packed cluster and byte
 * offset plus a run of units; the queries decode that run, test the triangles and build volumes
 * just for those they report. When an output buffer fills, a query returns early and leaves its
 * position in the tree walk and in m_aggIndex, so the next call carries on from there. ReadUnit
 * and the queries do no bounds checks and rely on sound data, which Validate tests for a whole
 * mesh and ReadUnitChecked for one unit.
 */
#include "kv/collision/ClusteredMesh.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <xmmintrin.h>

#include "MeshQueries.h"

namespace kv::collision {

using math::fpu::Min;

namespace {

// pi squared, one unit of the last place above its nearest float.
constexpr float kPiSquared = std::bit_cast<float>(0x411DE9E7u);

// Copies bytes because packed values need not be aligned for T, where reading through a cast
// pointer would be undefined.
template <typename T>
T Load(const u8* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// Type 3 keeps its count in the second byte, so a caller must know that two bytes are readable
// before asking.
u32 TrianglesOf(u32 type, const u8* unit) { return type == 3 ? unit[1] : (type == 2 ? 2u : 1u); }

// Byte offsets from the start of the mesh's memory block, with the total size last.
struct Layout {
    u32 tree;
    u32 clusterArray;
    u32 clusterData;
    u32 size;
};

KDTreeWithSubTrees::ObjectDescriptor TreeShape(u32 numBranchNodes, u32 maxClusters, u32 includeKDSubTrees) {
    return {numBranchNodes, includeKDSubTrees != 0 ? maxClusters : 0u};
}

// Places the class, the tree, the cluster offset array and the cluster data in that order.
// GetResourceDescriptor and Initialize both use it, so the size requested and the offsets used
// agree as long as they are given the same arguments.
Layout Carve(u32 classSize, u32 maxClusters, u32 clusterDataSize, u32 numBranchNodes, u32 includeKDSubTrees) {
    Layout layout{};
    const u32 treeSize = KDTreeWithSubTrees::GetResourceDescriptor(TreeShape(numBranchNodes, maxClusters, includeKDSubTrees))
                             .GetMemoryResourceDescriptor()
                             .GetSize();
    layout.tree = SizeAlign(classSize, 16);
    layout.clusterArray = layout.tree + SizeAlign(treeSize, 16);
    // The array is padded to 16 bytes so that cluster data starts aligned: five clusters take 20
    // bytes and occupy 32.
    layout.clusterData = layout.clusterArray + SizeAlign(4 * maxClusters, 16);
    layout.size = layout.clusterData + clusterDataSize;
    return layout;
}

// The tag of a unit: its cluster above its end offset in words, placed above the query's own bits.
class UnitTagger {
public:
    UnitTagger(const VolumeQueryBase& query, const ClusteredMesh& mesh)
        : m_tag(query.m_tag), m_queryBits(query.m_numTagBits) {
        const u32 clusterBits = HowManyBits(mesh.mMaxClusters);
        // The cluster number takes the top bits of the mesh's share of the tag: with 12 tag bits
        // and 3 for the cluster, it starts at bit 9. The test keeps the unsigned subtraction from
        // wrapping.
        m_clusterShift = mesh.m_numTagBits > clusterBits ? mesh.m_numTagBits - clusterBits : 0u;
    }
    u32 operator()(u32 clusterIndex, u32 offsetPastUnit) const {
        // With a shift of 9, cluster 2 and end offset 24 give 1024 + 6 = 1030. The tests against
        // 32 here and below avoid shifts as wide as the type, which are undefined.
        const u32 value = (m_clusterShift < 32 ? clusterIndex << m_clusterShift : 0u) + offsetPastUnit / 4;
        return m_queryBits < 32 ? m_tag | (value << m_queryBits) : m_tag;
    }

private:
    u32 m_tag;
    u32 m_queryBits;
    u32 m_clusterShift;
};

// A position in the unit sequence: the cluster and the unit's byte offset in its unit data.
struct UnitCursor {
    u32 cluster;
    u32 offset;
};

// Steps over finished clusters; false when the clusters run out.
bool SettleCursor(const ClusteredMesh& mesh, UnitCursor& cursor) {
    // A loop rather than a single step, because several clusters in a row may hold no unit data.
    while (cursor.cluster < mesh.mNumClusters && cursor.offset >= mesh.GetCluster(cursor.cluster).unitDataSize) {
        ++cursor.cluster;
        cursor.offset = 0;
    }
    return cursor.cluster < mesh.mNumClusters;
}

// The unit header as ReadUnit gives it, here where the traversals can have it inline.
inline ClusteredMesh::UnitHeader ReadUnitHeader(const ClusteredMesh& mesh, const ClusteredMeshCluster& cluster, u32 offset) {
    // Nothing is checked against the cluster's size, so the offset must be a known unit start.
    const u8* unit = cluster.UnitData() + offset;
    ClusteredMesh::UnitHeader header{};
    header.type = unit[0] & 0xF;
    header.numTriangles = TrianglesOf(header.type, unit);
    u32 size = header.type == 3 ? 2u : 1u;
    header.vertices = unit + size;
    // The optional parts follow in fixed order (edges, group, surface), and a part that is absent
    // moves the later ones forward. A quad of type 2 with edges and a one-byte group takes 1 + 4 +
    // 4 + 1 = 10 bytes.
    size += header.numTriangles + 2;
    if ((unit[0] & ClusteredMesh::kUnitEdges) != 0) {
        header.edges = unit + size;
        size += header.numTriangles + 2;
    }
    if ((unit[0] & ClusteredMesh::kUnitGroup) != 0) {
        // Two-byte ids are stored low byte first: 0x34, 0x12 reads as 0x1234.
        header.groupID = unit[size] | (mesh.mClusterParams.mGroupIdSize == 2 ? unit[size + 1] << 8 : 0);
        size += mesh.mClusterParams.mGroupIdSize;
    }
    if ((unit[0] & ClusteredMesh::kUnitSurface) != 0) {
        header.surfaceID = unit[size] | (mesh.mClusterParams.mSurfaceIdSize == 2 ? unit[size + 1] << 8 : 0);
        size += mesh.mClusterParams.mSurfaceIdSize;
    }
    header.size = size;
    return header;
}

// Units of one triangle or a quad; type 3 units may claim none or more than two, and are carried only.
bool Decodable(const ClusteredMesh::UnitHeader& unit) { return unit.numTriangles == 1 || unit.numTriangles == 2; }

// The caller provides four slots; for a single triangle v[3] is left unset. Indices are not
// compared with the vertex count.
inline void UnitVertices(const ClusteredMesh& mesh, const ClusteredMeshCluster& cluster,
                         const ClusteredMesh::UnitHeader& unit, Vector3* v) {
    if (cluster.compressionMode == 0) {
        // Float vertices are copied as they are, without a per-vertex look at the mode.
        const u8* array = cluster.VertexArray();
        const u8* index = unit.vertices;
        std::memcpy(&v[0], array + 12 * index[0], sizeof(Vector3));
        std::memcpy(&v[1], array + 12 * index[1], sizeof(Vector3));
        std::memcpy(&v[2], array + 12 * index[2], sizeof(Vector3));
        if (unit.numTriangles == 2) {
            std::memcpy(&v[3], array + 12 * index[3], sizeof(Vector3));
        }
        return;
    }
    const float granularity = mesh.mClusterParams.mVertexCompressionGranularity;
    if (unit.numTriangles == 2) {
        cluster.Get4Vertices(v, unit.vertices[0], unit.vertices[1], unit.vertices[2], unit.vertices[3], granularity);
    } else {
        cluster.Get3Vertices(v, unit.vertices[0], unit.vertices[1], unit.vertices[2], granularity);
    }
}

// The corners of triangle t of a unit: (V0, V1, V2), then (V3, V2, V1) for a quad.
void TriangleCorners(const Vector3* v, u32 t, Vector3* out) {
    // The two triangles run along the diagonal V1-V2 in opposite directions, which keeps the
    // winding of both faces consistent.
    if (t == 0) {
        out[0] = v[0], out[1] = v[1], out[2] = v[2];
    } else {
        out[0] = v[3], out[1] = v[2], out[2] = v[1];
    }
}

// Corner boxes in SSE lanes (the fourth unused) for the box query, which folds a box for every unit it
// meets. _mm_min_ps and _mm_max_ps return their first operand when it compares less (greater) and the
// second otherwise, as Min and Max do, so boxes and overlap answers are those of detail::PointsBox and
// AABBox::Overlaps bit for bit, NaNs included.
struct LaneBox {
    __m128 low;
    __m128 high;
};

// The fourth lane is zero in both boxes and carries no meaning; Overlaps masks it away.
inline __m128 Lanes(const Vector3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }

inline Vector3 FromLanes(__m128 lanes) {
    float f[4];
    _mm_storeu_ps(f, lanes);
    return {f[0], f[1], f[2]};
}

// The box of three corners, folded in their order.
inline LaneBox CornerBox(const Vector3& a, const Vector3& b, const Vector3& c) {
    // Operand order matters for NaNs: the second operand is returned when either is NaN, so a NaN
    // in a gives way to b, while one in c stays.
    const __m128 la = Lanes(a), lb = Lanes(b), lc = Lanes(c);
    return {_mm_min_ps(_mm_min_ps(la, lb), lc), _mm_max_ps(_mm_max_ps(la, lb), lc)};
}

inline LaneBox Grown(const LaneBox& box, const Vector3& p) {
    const __m128 lp = Lanes(p);
    return {_mm_min_ps(box.low, lp), _mm_max_ps(box.high, lp)};
}

// box.Overlaps(other) of AABBox: the other's max at or above the box's min and its min at or below
// the box's max on all three axes.
inline bool Overlaps(const LaneBox& box, const LaneBox& other) {
    const __m128 touching = _mm_and_ps(_mm_cmpge_ps(other.high, box.low), _mm_cmple_ps(other.low, box.high));
    // The mask keeps the x, y and z lanes. Comparisons with NaN are false, so a box with a NaN
    // bound on one of these axes does not overlap.
    return (_mm_movemask_ps(touching) & 0x7) == 0x7;
}

// What both triangles of a quad with edge bytes carry about the diagonal they share.
struct QuadDiagonal {
    float cosine = 1.0f;  // between the two faces' normals
    u32 edgeBit = 0;      // 0x20 where the fold makes the diagonal count as an edge
};

QuadDiagonal UnitDiagonal(const ClusteredMesh::UnitHeader& unit, const Vector3* v) {
    QuadDiagonal diagonal;
    // Single triangles and units without edge bytes keep the defaults, cosine 1 and no edge bit.
    if (unit.numTriangles != 2 || unit.edges == nullptr) {
        return diagonal;
    }
    using math::fpu::Cross;
    using math::fpu::Dot;
    // Each normal follows its own triangle's corner order, so a flat quad gives two parallel
    // normals and a cosine of 1.
    const Vector3 nA = Cross(v[1] - v[0], v[2] - v[0]);
    const Vector3 nB = Cross(v[2] - v[3], v[1] - v[3]);
    // The cross product of the normals runs along the diagonal, and its sign tells which way the
    // quad folds. For V0 (0,0,0), V1 (1,0,0), V2 (0,1,0), a V3 of (1,1,-1) gives 2 and sets the
    // bit, (1,1,1) gives -2 and does not, and a flat quad gives 0.
    diagonal.edgeBit = Dot(v[2] - v[1], Cross(nA, nB)) > 0.0f ? 0x20u : 0u;
    const float lengthA = math::fpu::MagnitudeSquared(nA), lengthB = math::fpu::MagnitudeSquared(nB);
    // A face with almost no area has no usable normal, so the cosine stays 1 and no division by
    // zero occurs. Taking the roots separately keeps the product of the squared lengths from
    // overflowing or underflowing.
    if (lengthA > 1.1754944e-38f && lengthB > 1.1754944e-38f) {
        diagonal.cosine = Dot(nA, nB) / (std::sqrt(lengthA) * std::sqrt(lengthB));
    }
    return diagonal;
}

// The flags and edge cosines of triangle t of a unit with edge bytes.
void ApplyEdgeBytes(const ClusteredMesh& mesh, const ClusteredMesh::UnitHeader& unit, u32 t,
                    const QuadDiagonal& diagonal, TriangleVolume& triangle) {
    const u8* e = unit.edges;
    const u32 meshFlags = mesh.mClusterParams.mFlags;
    if (unit.numTriangles == 1) {
        triangle.SetEdgeCos(EdgeCosineFromByte(e[0]), EdgeCosineFromByte(e[1]), EdgeCosineFromByte(e[2]));
        // The flags are assigned whole, replacing what Initialize set, so the one-sided bit has to
        // come in again through meshFlags.
        triangle.m_flags = ComputeTriangleFlags(e[0], e[1], e[2], meshFlags) | 0x2;
        return;
    }
    // The second triangle starts at V3 and meets the diagonal from the other side.
    const u32 from = t == 0 ? e[0] : e[3], across = t == 0 ? e[1] : e[2], to = t == 0 ? e[2] : e[1];
    // The diagonal's cosine comes from the geometry; its edge byte is not decoded for an angle.
    triangle.SetEdgeCos(EdgeCosineFromByte(from), diagonal.cosine, EdgeCosineFromByte(to));
    // From the diagonal's byte just bit 0x40 is kept, while bit 0x20 comes from the computed fold.
    triangle.m_flags = ComputeTriangleFlags(from, (across & 0x40u) | diagonal.edgeBit, to, meshFlags) | 0x2;
}

// Triangle t of a unit, whose corners TriangleCorners gave, built in place with the ids and flags of
// its unit bytes. One triangle at a time: a query builds only those it reports.
inline void BuildUnitTriangle(const ClusteredMesh& mesh, const ClusteredMesh::UnitHeader& unit, u8 firstByte,
                              const Vector3* corners, u32 t, const QuadDiagonal& diagonal, Volume& out) {
    TriangleVolume* triangle = TriangleVolume::Initialize(Resource(&out), corners[0], corners[1], corners[2], 0.0f);
    triangle->groupID = unit.groupID;
    triangle->surfaceID = unit.surfaceID;
    // A type 0 triangle carries its flags in the high half of its first byte, and they replace
    // bits 4 to 8: flags 0x111 with byte 0xA0 become 0x0A1. Edge bytes are not applied to such a
    // unit.
    if (unit.type == 0 && unit.numTriangles == 1) {
        triangle->m_flags = (triangle->m_flags & ~0x1F0u) | (firstByte & 0xF0u);
    } else if (unit.edges != nullptr) {
        ApplyEdgeBytes(mesh, unit, t, diagonal, *triangle);
    }
}

// Bounds-checked size of the unit at bytes[0..available); 0 when it does not fit or its type is
// unknown.
u32 CheckedUnitSize(const u8* bytes, u32 available, u32 groupIdSize, u32 surfaceIdSize, u32 vertexCount) {
    if (available < 1) {
        return 0;
    }
    const u32 type = bytes[0] & 0xF;
    if (type > 3) {
        return 0;
    }
    // The header must fit before TrianglesOf is called, because type 3 reads its second byte.
    u32 size = type == 3 ? 2u : 1u;
    if (size > available) {
        return 0;
    }
    const u32 indices = TrianglesOf(type, bytes) + 2;
    if (size + indices > available) {
        return 0;
    }
    // Each vertex index is checked here, since UnitVertices uses indices without looking at the
    // vertex count.
    for (u32 i = 0; i < indices; ++i) {
        if (bytes[size + i] >= vertexCount) {
            return 0;
        }
    }
    size += indices;
    if ((bytes[0] & ClusteredMesh::kUnitEdges) != 0) {
        size += indices;
    }
    if ((bytes[0] & ClusteredMesh::kUnitGroup) != 0) {
        size += groupIdSize;
    }
    if ((bytes[0] & ClusteredMesh::kUnitSurface) != 0) {
        size += surfaceIdSize;
    }
    // The optional parts are sized but not read, so one test at the end covers them. A triangle
    // with edges and one-byte group and surface ids needs 1 + 3 + 3 + 1 + 1 = 9 bytes. A fitting
    // unit has a nonzero size, so 0 is free to mean failure.
    return size <= available ? size : 0;
}

// Advances count units from a unit start of a validated cluster layout; false past the last cluster.
bool AdvanceUnits(const ClusteredMesh& mesh, UnitCursor& cursor, u32 count) {
    // After the last step the cursor may rest at the very end of a cluster; a caller that compares
    // positions must settle it first.
    for (; count > 0; --count) {
        if (!SettleCursor(mesh, cursor)) {
            return false;
        }
        cursor.offset += mesh.ReadUnit(mesh.GetCluster(cursor.cluster), cursor.offset).size;
    }
    return true;
}

// The entry names a unit start of an existing cluster.
bool IsUnitStart(const ClusteredMesh& mesh, u32 entry, UnitCursor& cursor) {
    const u32 bits = mesh.UnitOffsetBits();
    // The low bits hold the byte offset and the rest the cluster: with 16 offset bits, 0x00030010
    // is cluster 3, offset 16.
    cursor = {entry >> bits, entry & ((1u << bits) - 1)};
    if (cursor.cluster >= mesh.mNumClusters) {
        return false;
    }
    const ClusteredMeshCluster& cluster = mesh.GetCluster(cursor.cluster);
    u32 offset = 0;
    // Units vary in length, so the way to know a start is to step from the first unit; an offset
    // inside a unit is overshot and fails the comparison. ReadUnit is unchecked, so the clusters
    // must have passed ClusterIsSound before this runs.
    while (offset < cursor.offset && offset < cluster.unitDataSize) {
        offset += mesh.ReadUnit(cluster, offset).size;
    }
    return offset == cursor.offset;
}

bool LeafRunFits(const KDTreeBase::NodeRef& leaf, const void* context) {
    const ClusteredMesh& mesh = *static_cast<const ClusteredMesh*>(context);
    UnitCursor cursor{};
    // An empty leaf passes whatever its index says, since a run of no units reads nothing.
    return leaf.m_content == 0 || (IsUnitStart(mesh, leaf.m_index, cursor) && AdvanceUnits(mesh, cursor, leaf.m_content));
}

bool ClusterIsSound(const ClusteredMesh& mesh, u32 index, u32 available, u32& units) {
    const u32 offset = mesh.mCluster[index];
    // The values are unsigned, so offset > available has to be ruled out before the subtraction
    // that follows it.
    if (offset < mesh.ClusterDataOffset() || offset % 4 != 0 || offset > available ||
        available - offset < sizeof(ClusteredMeshCluster)) {
        return false;
    }
    const ClusteredMeshCluster& cluster = mesh.GetCluster(index);
    // The vertex array must end before the unit data, whose start is counted in 16-byte steps. Ten
    // vertices in mode 1 take 12 + 60 = 72 bytes, so unitDataStart must be at least 5.
    if (cluster.compressionMode > 2 ||
        ClusteredMeshCluster::VertexArraySize(cluster.compressionMode, cluster.vertexCount) > 16u * cluster.unitDataStart) {
        return false;
    }
    const u32 room = available - offset - sizeof(ClusteredMeshCluster);
    // The first test guards the subtraction in the second against wrapping.
    if (16u * cluster.unitDataStart > room || cluster.unitDataSize > room - 16u * cluster.unitDataStart) {
        return false;
    }
    u32 position = 0, count = 0;
    while (position < cluster.unitDataSize) {
        const u32 size = CheckedUnitSize(cluster.UnitData() + position, cluster.unitDataSize - position,
                                         mesh.mClusterParams.mGroupIdSize, mesh.mClusterParams.mSurfaceIdSize,
                                         cluster.vertexCount);
        // Stopping on 0 also guarantees that the loop moves forward with each pass.
        if (size == 0) {
            return false;
        }
        position += size;
        ++count;
    }
    // Adds to the caller's running total, which Validate compares with mNumUnits.
    units += count;
    return count == cluster.unitCount;
}

// Both leaves of a branch form one run: the traversals join them.
bool LeafPairsConsecutive(const ClusteredMesh& mesh) {
    const KDTreeBase& tree = *mesh.mKDTree;
    for (u32 i = 0; i < tree.m_numBranchNodes; ++i) {
        const KDTreeBase::NodeRef* children = tree.m_branchNodes[i].m_childRefs;
        // The rule binds just those branches whose two children are leaves and whose second leaf
        // holds units.
        if (children[0].m_content == KDTreeBase::kBranch || children[1].m_content == KDTreeBase::kBranch ||
            children[1].m_content == 0) {
            continue;
        }
        UnitCursor lower{}, upper{};
        // Steps over the lower leaf's units and requires the upper leaf to start exactly there.
        // Three 5-byte units from offset 0 need an upper start of 15, or offset 0 of the next
        // cluster holding units if this one ends at 15.
        if (!IsUnitStart(mesh, children[0].m_index, lower) || !IsUnitStart(mesh, children[1].m_index, upper) ||
            !AdvanceUnits(mesh, lower, children[0].m_content) || !SettleCursor(mesh, lower) ||
            lower.cluster != upper.cluster || lower.offset != upper.offset) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Spreads bits 0x20 and 0x40 of the three edge bytes over per-edge flags starting at 0x20 and
// 0x200. Edge bytes 0x20, 0x40 and 0x60 without the one-sided flag give 0x101 + 0x20 + 0x400 +
// 0x80 + 0x800 = 0xDA1.
u32 ComputeTriangleFlags(u32 edge0, u32 edge1, u32 edge2, u32 meshFlags) {
    u32 flags = 0x101 | (meshFlags & ClusteredMesh::kFlagOneSided);
    const u32 edges[3] = {edge0, edge1, edge2};
    for (u32 i = 0; i < 3; ++i) {
        flags |= (edges[i] & 0x20) != 0 ? 0x20u << i : 0u;
        flags |= (edges[i] & 0x40) != 0 ? 0x200u << i : 0u;
    }
    return flags;
}

// The low five bits are an exponent that halves the term pi squared / 8 with each step: 0 gives
// about -0.234, 1 about 0.383, and larger values approach 1. The upper bits are ignored.
float EdgeCosineFromByte(u32 edgeByte) {
    // In float throughout, so every exponent the five bits can hold gives a finite cosine.
    return 1.0f - kPiSquared / std::ldexp(8.0f, static_cast<int>(edgeByte & 0x1F));
}

u32 ClusteredMeshCluster::VertexArraySize(u32 mode, u32 vertexCount) {
    switch (mode) {
        case 0:
        case 2:
            return 12 * vertexCount;
        case 1:
            // Mode 1 stores three 32-bit bases once and then three 16-bit offsets per vertex; the
            // other two modes use three 4-byte values per vertex.
            return 12 + 6 * vertexCount;
        default:
            return 0;
    }
}

// Mode 0 must not come here, as the default branch would read its floats as integers. In mode 1 a
// base of 1000, an offset of 24 and a granularity of 0.01 give 10.24.
Vector3 ClusteredMeshCluster::GetPackedVertex(u32 index, float granularity) const {
    const u8* data = VertexArray();
    switch (compressionMode) {
        case 1: {
            const u8* value = data + 12 + 6 * index;
            Vector3 v;
            for (u32 k = 0; k < 3; ++k) {
                // The sum as a signed 32-bit integer, wrapping as the console's did.
                const u32 sum = Load<u32>(data + 4 * k) + Load<u16>(value + 2 * k);
                v[k] = granularity * static_cast<float>(static_cast<s32>(sum));
            }
            return v;
        }
        default: {
            const u8* value = data + 12 * index;
            return {granularity * static_cast<float>(Load<s32>(value)), granularity * static_cast<float>(Load<s32>(value + 4)),
                    granularity * static_cast<float>(Load<s32>(value + 8))};
        }
    }
}

void ClusteredMeshCluster::Get3Vertices(Vector3* out, u32 i0, u32 i1, u32 i2, float granularity) const {
    out[0] = GetVertex(i0, granularity);
    out[1] = GetVertex(i1, granularity);
    out[2] = GetVertex(i2, granularity);
}

void ClusteredMeshCluster::Get4Vertices(Vector3* out, u32 i0, u32 i1, u32 i2, u32 i3, float granularity) const {
    Get3Vertices(out, i0, i1, i2, granularity);
    out[3] = GetVertex(i3, granularity);
}

constinit const Aggregate::VTable ClusteredMesh::sm_vTable = {
    KVCOBJECTTYPE_CLUSTEREDMESH,  ClusteredMesh::GetSizeThis,          16, 1, ClusteredMesh::UpdateThis,
    ClusteredMesh::LineIntersectionQueryThis, ClusteredMesh::BBoxOverlapQueryThis, nullptr};

// The unnamed parameters (unit count, box and granularity) do not affect the size.
ResourceDescriptor ClusteredMesh::GetResourceDescriptor(u32 maxClusters, u32 clusterDataSize, u32 numBranchNodes,
                                                        u32, const AABBox&, float, u32 classSize,
                                                        u32 includeKDSubTrees) {
    return ResourceDescriptor(Carve(classSize, maxClusters, clusterDataSize, numBranchNodes, includeKDSubTrees).size, 16);
}

ClusteredMesh* ClusteredMesh::Initialize(const Resource& resource, u32 maxClusters, u32 clusterDataSize,
                                         u32 numBranchNodes, u32 maxUnits, const AABBox& bbox, float granularity,
                                         u32 classSize, u32 includeKDSubTrees) {
    u8* memory = static_cast<u8*>(resource.m_baseResources[0]);
    // classSize may be larger than the class, to leave room for a derived one; a smaller value
    // would place the tree over the mesh's own fields.
    if (memory == nullptr || classSize < sizeof(ClusteredMesh)) {
        return nullptr;
    }
    const Layout layout = Carve(classSize, maxClusters, clusterDataSize, numBranchNodes, includeKDSubTrees);
    ClusteredMesh* mesh = new (memory) ClusteredMesh;
    mesh->m_vTable = &sm_vTable;
    mesh->m_numVolumes = maxUnits;
    mesh->m_numTagBits = HowManyBits(maxUnits);
    mesh->pad = 0;
    mesh->mKDTree = KDTreeWithSubTrees::Initialize(Resource(memory + layout.tree),
                                                   TreeShape(numBranchNodes, maxClusters, includeKDSubTrees));
    // The tree starts with maxUnits entries while mNumUnits starts at 0, so Validate refuses the
    // mesh until the unit count has reached the tree's entry count.
    mesh->mKDTree->m_numEntries = maxUnits;
    mesh->mKDTree->m_bbox = bbox;
    mesh->mCluster = new (memory + layout.clusterArray) u32[maxClusters]();
    if (maxClusters != 0) {
        // Cluster offsets count from the start of this array, not from the mesh. The first cluster
        // follows the padded array, so five slots give 32; with no slots there is nothing to
        // write.
        mesh->mCluster[0] = layout.clusterData - layout.clusterArray;
    }
    mesh->mSizeOfThis = layout.size;
    mesh->m_AABB = bbox;
    mesh->mNumClusters = 0;
    mesh->mMaxClusters = maxClusters;
    mesh->mNumUnits = 0;
    mesh->mMaxUnits = maxUnits;
    // 65536 clusters are the most that a 16-bit cluster index can number; beyond that the flag is
    // set along with the one-sided default.
    mesh->mClusterParams = {granularity, static_cast<u16>(kFlagOneSided | (maxClusters > 65536 ? kFlagWideUnitOffsets : 0)),
                            1, 1};
    mesh->mDefaultGroupId = 0;
    mesh->mDefaultSurfaceId = 0;
    mesh->mDefaultEdgeAngle = 128;
    return mesh;
}

u32 ClusteredMesh::GetSizeThis(const Aggregate* aggregate) {
    return static_cast<const ClusteredMesh*>(aggregate)->mSizeOfThis;
}

void ClusteredMesh::UpdateThis(Aggregate* aggregate) {
    ClusteredMesh* mesh = static_cast<ClusteredMesh*>(aggregate);
    // The tree's box is the source here, so a change to the tree's bounds reaches the aggregate
    // through this call.
    mesh->m_AABB = mesh->mKDTree->m_bbox;
}

ClusteredMesh::UnitHeader ClusteredMesh::ReadUnit(const ClusteredMeshCluster& cluster, u32 offset) const {
    return ReadUnitHeader(*this, cluster, offset);
}

bool ClusteredMesh::ReadUnitChecked(u32 clusterIndex, u32 offset, UnitHeader& unit) const {
    // Clears the result first, so a failure does not leave values from an earlier unit.
    unit = UnitHeader{};
    if (clusterIndex >= mNumClusters) {
        return false;
    }
    const ClusteredMeshCluster& cluster = GetCluster(clusterIndex);
    if (offset >= cluster.unitDataSize) {
        return false;
    }
    const u32 available = cluster.unitDataSize - offset;
    const u8* bytes = cluster.UnitData() + offset;
    const u32 type = bytes[0] & 0xF;
    // What the unit claims, counted before any of it is read.
    u32 size = type == 3 ? 2u : 1u;
    // TrianglesOf may read the second byte, so the header's own size is tested first.
    if (size <= available) {
        const u32 indices = TrianglesOf(type, bytes) + 2;
        size += indices;
        size += (bytes[0] & kUnitEdges) != 0 ? indices : 0u;
        size += (bytes[0] & kUnitGroup) != 0 ? mClusterParams.mGroupIdSize : 0u;
        size += (bytes[0] & kUnitSurface) != 0 ? mClusterParams.mSurfaceIdSize : 0u;
    }
    if (size > available) {
        // Reports the rest of the cluster as the size, so a caller that steps by it lands on the
        // cluster's end.
        unit.size = available;
        return false;
    }
    unit = ReadUnitHeader(*this, cluster, offset);
    // A unit that claims no triangles is refused, but its size is already filled in and lets the
    // caller step past it.
    return unit.numTriangles + 2 >= 3 && unit.vertices[0] < cluster.vertexCount && unit.vertices[1] < cluster.vertexCount &&
           unit.vertices[2] < cluster.vertexCount;
}

// The volumes array needs room for two. The unit's size is returned even when count is 0, so a
// caller can go on to the next unit; the position itself is not checked.
u32 ClusteredMesh::GetUnitVolumes(u32 clusterIndex, u32 offset, Volume* volumes, u32& count) const {
    const ClusteredMeshCluster& cluster = GetCluster(clusterIndex);
    const UnitHeader unit = ReadUnit(cluster, offset);
    // Units of no triangle or of three or more are carried but not decoded: no volume is reported for them.
    count = Decodable(unit) ? unit.numTriangles : 0;
    if (count != 0) {
        Vector3 v[4];
        UnitVertices(*this, cluster, unit, v);
        MakeUnitVolumes(unit, cluster.UnitData()[offset], v, volumes);
    }
    return unit.size;
}

void ClusteredMesh::MakeUnitVolumes(const UnitHeader& unit, u8 firstByte, const Vector3* v, Volume* volumes) const {
    // Computed once, because both triangles of a quad carry the same diagonal.
    const QuadDiagonal diagonal = UnitDiagonal(unit, v);
    for (u32 t = 0; t < (unit.numTriangles == 1 ? 1u : 2u); ++t) {
        Vector3 corners[3];
        TriangleCorners(v, t, corners);
        BuildUnitTriangle(*this, unit, firstByte, corners, t, diagonal, volumes[t]);
    }
}

// The order of the stages matters: counts and id sizes, then the cluster array, then the clusters,
// and the tree last, because the tree checks step through units with the unchecked reader.
bool ClusteredMesh::Validate() const {
    const ClusterParams& params = mClusterParams;
    if (mKDTree == nullptr || mCluster == nullptr || mNumClusters > mMaxClusters || mNumUnits > mMaxUnits ||
        (params.mGroupIdSize != 1 && params.mGroupIdSize != 2) || (params.mSurfaceIdSize != 1 && params.mSurfaceIdSize != 2)) {
        return false;
    }
    const u8* self = reinterpret_cast<const u8*>(this);
    const u8* clusters = reinterpret_cast<const u8*>(mCluster);
    // The array must lie within the block; checking that it does not start before the mesh keeps
    // the pointer difference from turning into a huge unsigned value.
    if (clusters < self || static_cast<u32>(clusters - self) > mSizeOfThis ||
        mSizeOfThis - static_cast<u32>(clusters - self) < ClusterDataOffset()) {
        return false;
    }
    const u32 available = mSizeOfThis - static_cast<u32>(clusters - self);
    u32 units = 0;
    for (u32 i = 0; i < mNumClusters; ++i) {
        if (!ClusterIsSound(*this, i, available, units)) {
            return false;
        }
    }
    // The tree may cover fewer units than the clusters hold, but not more.
    if (units != mNumUnits || mKDTree->m_numEntries > mNumUnits) {
        return false;
    }
    // Without branch nodes there are no leaves to inspect, so the entries are treated as a single
    // run from the first unit.
    if (mKDTree->m_numBranchNodes == 0) {
        UnitCursor cursor{};
        return mKDTree->m_numEntries == 0 || (IsUnitStart(*this, 0, cursor) && AdvanceUnits(*this, cursor, mKDTree->m_numEntries));
    }
    return mKDTree->CheckStructure(0, LeafRunFits, this) && LeafPairsConsecutive(*this);
}

u32 ClusteredMesh::LineIntersectionQueryThis(Aggregate* aggregate, VolumeLineQuery* query,
                                             const Matrix44Affine* transform) {
    const ClusteredMesh& mesh = *static_cast<const ClusteredMesh*>(aggregate);
    // The transform is dereferenced without a test, so unlike the box query this one needs a
    // matrix.
    const detail::MeshSegment segment(*query, *transform);
    // The walk is constructed in the query's own memory on the first call; on a later call the
    // pointer is set, and the walk resumes where it stopped.
    if (query->m_curSpatialMapQuery == nullptr) {
        query->m_curSpatialMapQuery = new (query->m_spatialMapQueryMem)
            KDTreeLineQuery(mesh.mKDTree, segment.start, segment.start + segment.delta, query->m_fatness, 0, 0);
        query->m_aggIndex = 0;
    }
    KDTreeLineQuery& walk = *static_cast<KDTreeLineQuery*>(query->m_curSpatialMapQuery);
    const bool clip = query->m_resultsSet != ALLLINEINTERSECTIONS;
    if (clip) {
        // Applied on each call, so a resumed walk is also cut to the clip value the query holds.
        walk.ClipEnd(query->m_endClipVal);
    }
    const u32 offsetBits = mesh.UnitOffsetBits();
    const bool oneSided = (mesh.mClusterParams.mFlags & kFlagOneSided) != 0;
    const auto test = oneSided ? TriangleLineSegIntersect : TriangleLineSegIntersectTwoSided;
    const u32 bits = detail::MeshChildBits(*query, mesh);
    const UnitTagger tagger(*query, mesh);
    for (u32 entry; walk.GetNext(entry);) {
        // The whole leaf at once; a full buffer leaves the walk at the unit and triangle to resume with.
        u32 remaining = walk.m_leafCount + 1;
        // The rest of the leaf is taken over by the loop below; clearing the count makes the next
        // GetNext move on instead of handing out the same units again.
        walk.m_leafCount = 0;
        UnitCursor cursor{entry >> offsetBits, entry & ((1u << offsetBits) - 1)};
        for (; remaining > 0 && SettleCursor(mesh, cursor); --remaining) {
            const ClusteredMeshCluster& cluster = mesh.GetCluster(cursor.cluster);
            const UnitHeader unit = ReadUnitHeader(mesh, cluster, cursor.offset);
            if (Decodable(unit)) {
                Vector3 v[4];
                UnitVertices(mesh, cluster, unit, v);
                // m_aggIndex is nonzero just for a unit that was interrupted after its first
                // triangle.
                for (u32 t = query->m_aggIndex; t < unit.numTriangles; ++t) {
                    // Checked before the test, because the test writes straight into the next
                    // result slot.
                    if (query->m_resCount >= query->m_resMax || query->m_instVolCount >= query->m_instVolMax) {
                        // Packs the position back into an entry. The stored count still includes
                        // this unit, and triangle t has not been tested yet, so nothing is lost or
                        // reported twice.
                        walk.m_nextEntry = (cursor.cluster << offsetBits) | cursor.offset;
                        walk.m_leafCount = remaining;
                        query->m_aggIndex = t;
                        return 0;
                    }
                    Vector3 corners[3];
                    TriangleCorners(v, t, corners);
                    // A miss leaves m_resCount unchanged, so the next triangle's test writes over
                    // the same slot.
                    if (test(query->m_resBuffer[query->m_resCount], segment.start, segment.delta, corners[0], corners[1],
                             corners[2], query->m_fatness, 0.0f) == 0) {
                        continue;
                    }
                    // Only the hit triangle is built, straight into the pool.
                    Volume& slot = query->m_instVolPool[query->m_instVolCount++];
                    BuildUnitTriangle(mesh, unit, cluster.UnitData()[cursor.offset], corners, t, UnitDiagonal(unit, v), slot);
                    const float end = detail::AcceptMeshHit(*query, static_cast<const TriangleVolume*>(&slot), *transform,
                                                            tagger(cursor.cluster, cursor.offset + unit.size),
                                                            bits);
                    // The shorter end lets the walk skip tree nodes beyond it. The segment is not
                    // shortened, so the remaining triangles of this leaf are still tested over its
                    // full length.
                    if (clip) {
                        walk.ClipEnd(end);
                    }
                }
                // Reset once the unit is done, or the next unit would lose its first triangle.
                query->m_aggIndex = 0;
            }
            cursor.offset += unit.size;
        }
    }
    return 1;
}

u32 ClusteredMesh::BBoxOverlapQueryThis(Aggregate* aggregate, VolumeBBoxQuery* query,
                                        const Matrix44Affine* transform) {
    const ClusteredMesh& mesh = *static_cast<const ClusteredMesh*>(aggregate);
    if (query->m_curSpatialMapQuery == nullptr) {
        AABBox local = detail::MeshLocalBox(query->m_aabb, transform);
        // Quantised vertices may sit up to a step away from where the tree was built.
        const float grow = 2.0f * mesh.mClusterParams.mVertexCompressionGranularity;
        // With a granularity of 0.01 the box grows by 0.02 on each side.
        local.m_min -= grow;
        local.m_max += grow;
        query->m_curSpatialMapQuery = new (query->m_spatialMapQueryMem) KDTreeBBoxQuery(mesh.mKDTree, local);
        query->m_aggIndex = 0;
    }
    KDTreeBBoxQuery& walk = *static_cast<KDTreeBBoxQuery*>(query->m_curSpatialMapQuery);
    const u32 offsetBits = mesh.UnitOffsetBits();
    const u32 bits = detail::MeshChildBits(*query, mesh);
    const UnitTagger tagger(*query, mesh);
    // Read from the walk because the grown local box is built on the first call only, and a
    // resumed call has to compare with the same bounds.
    const LaneBox walkBox{Lanes(walk.m_bbox.m_min), Lanes(walk.m_bbox.m_max)};
    for (u32 entry; walk.GetNext(entry) != 0;) {
        u32 remaining = walk.m_resultCount + 1;
        walk.m_resultCount = 0;
        UnitCursor cursor{entry >> offsetBits, entry & ((1u << offsetBits) - 1)};
        for (; remaining > 0 && SettleCursor(mesh, cursor); --remaining) {
            const ClusteredMeshCluster& cluster = mesh.GetCluster(cursor.cluster);
            const UnitHeader unit = ReadUnitHeader(mesh, cluster, cursor.offset);
            if (!Decodable(unit)) {
                cursor.offset += unit.size;
                continue;
            }
            Vector3 v[4];
            UnitVertices(mesh, cluster, unit, v);
            // The first triangle's box is where the fold over the unit's corners passes after three.
            const LaneBox firstBox = CornerBox(v[0], v[1], v[2]);
            // The test uses the box of the whole unit, so both triangles of a quad are reported
            // even if one of them alone would miss the query box.
            if (Overlaps(unit.numTriangles == 2 ? Grown(firstBox, v[3]) : firstBox, walkBox)) {
                const u32 count = unit.numTriangles;
                const u32 first = query->m_aggIndex;
                // Each reported triangle takes one primitive entry and one pool volume, so the
                // scarcer of the two sets the room.
                const u32 room = Min(query->m_primBufferSize - query->m_primNext, query->m_instVolMax - query->m_instVolCount);
                // Whatever fits of the unit goes now; with too little room the rest on the next call.
                const bool fits = room >= count - first;
                // For a quad with first 0 and room 1, end is 1: one triangle goes out now, and
                // m_aggIndex becomes 1 so that the next call starts with the second.
                const u32 end = fits ? count : first + room;
                const QuadDiagonal diagonal = UnitDiagonal(unit, v);
                // Both triangles of a quad get the same tag, since it identifies the unit.
                const u32 unitTag = tagger(cursor.cluster, cursor.offset + unit.size);
                for (u32 t = first; t < end; ++t) {
                    Vector3 corners[3];
                    TriangleCorners(v, t, corners);
                    Volume& slot = query->m_instVolPool[query->m_instVolCount++];
                    BuildUnitTriangle(mesh, unit, cluster.UnitData()[cursor.offset], corners, t, diagonal, slot);
                    AABBox box;
                    // With a transform the box is built from the transformed corners, as turning
                    // the local box would give a looser one. Without it the lane box serves
                    // directly, and the first triangle reuses the one already computed.
                    if (transform != nullptr) {
                        box = detail::PointsBox(corners, 3, transform);
                    } else {
                        const LaneBox lanes = t == 0 ? firstBox : CornerBox(corners[0], corners[1], corners[2]);
                        box = {FromLanes(lanes.low), FromLanes(lanes.high)};
                    }
                    query->AddPrimitiveRef(&slot, transform, box, unitTag, bits);
                }
                if (!fits) {
                    // The position is kept as in the line query, with this unit still counted in
                    // remaining.
                    walk.m_nextEntry = (cursor.cluster << offsetBits) | cursor.offset;
                    walk.m_resultCount = remaining;
                    query->m_aggIndex = end;
                    // The flags say which buffer ran out, and both may be set at once.
                    query->m_flags |= (query->PrimitiveBufferFull() ? VolumeQueryBase::kFlagPrimitivesFull : 0u) |
                                      (query->m_instVolCount >= query->m_instVolMax ? VolumeQueryBase::kFlagInstancesOut : 0u);
                    // An empty list could not make progress: the driver would loop.
                    return query->m_primNext != 0 ? 0u : 1u;
                }
                query->m_aggIndex = 0;
            }
            cursor.offset += unit.size;
        }
    }
    return 1;
}

}  // namespace kv::collision
