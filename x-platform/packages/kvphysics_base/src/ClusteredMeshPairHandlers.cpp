/*
 * Collects contacts between a moving volume and a clustered triangle mesh. Each handler walks its
 * pair list, grows the volume's box by the pair's padding and runs a restartable query that
 * decodes overlapping mesh units into a shared triangle buffer, one batch at a time. The handler
 * must use up a batch before it asks for the next, because the same memory is written again.
 * Primitives and mapped arrays go through the general contact routine plus a sphere test at the
 * centre, while capsules are solved here as an axis segment against each triangle.
 */
#include <algorithm>
#include <cmath>

#include "Zeph/Collision/TriangleFilters.h"
#include "kv/collision/ClusteredMesh.h"
#include "kv/collision/PairHandlers.h"
#include "kv/collision/PrimitivePairIntersect.h"
#include "kv/physics/Assembly.h"

namespace kv::collision {

namespace {

using math::fpu::Cross;
using math::fpu::Dot;
using math::fpu::MagnitudeSquared;
using physics::Matrix44Affine;
using physics::Pair;
using Zeph::Collision::Mask3;
using Zeph::Collision::MaskScalar;

// Upper bound on the pair padding in the three ProcessPairs methods: a padding of 8 is used as 5.
// The padding grows the query box, so the bound also limits how many triangles a pair can pull in.
constexpr float kMaxMeshPadding = 5.0f;

// A zero vector comes back as zero with length 0 instead of being divided by its length.
// Degenerate triangles therefore get a zero normal or edge direction rather than NaN.
Vector3 UnitOf(const Vector3& v, float& length) {
    length = std::sqrt(MagnitudeSquared(v));
    return length > 0.0f ? v * (1.0f / length) : Vector3{};
}

// Checks the volume type, then the aggregate pointer, then the aggregate's own type, since the
// static_cast is only valid once all three hold. Callers skip the pair on a null result.
const ClusteredMesh* MeshOf(const Volume* volume) {
    if (volume == nullptr || volume->GetType() != VOLUMETYPEAGGREGATE || volume->aggregateData.agg == nullptr ||
        volume->aggregateData.agg->m_vTable->m_type != KVCOBJECTTYPE_CLUSTEREDMESH) {
        return nullptr;
    }
    return static_cast<const ClusteredMesh*>(volume->aggregateData.agg);
}

AABBox Grown(const AABBox& box, float by) { return {box.m_min - Vector3{by, by, by}, box.m_max + Vector3{by, by, by}}; }

// The triangle's flag bits as the filters' masks: edges 0x20 << k, corners 0x200 << k, one-sided 0x10.
struct TriangleMasks {
    // Flags of 0x1E0, which the query gives to units without edge data, turn into three true
    // edges, three false corners and a false one-sided mask.
    explicit TriangleMasks(u32 flags)
        : edges{Truth(flags & 0x20), Truth(flags & 0x40), Truth(flags & 0x80)},
          corners{Truth(flags & 0x200), Truth(flags & 0x400), Truth(flags & 0x800)},
          oneSided{Truth(flags & 0x10)} {}
    static float Truth(u32 bit) { return Zeph::Collision::math::Truth(bit != 0); }
    Mask3 edges;
    Mask3 corners;
    MaskScalar oneSided;
};

// The filters answer with a true mask when the contact is to be dropped, so callers add a contact
// only when this is false.
bool Rejected(const MaskScalar& m) { return Zeph::Collision::math::GetBool(m); }

// The closest points of segment c + s * u (s in [-h, h], u unit) and segment p + t * e (t in [0, 1]).
void SegmentToEdge(const Vector3& c, const Vector3& u, float h, const Vector3& p, const Vector3& q, Vector3& onAxis,
                   Vector3& onEdge) {
    // Minimises the squared distance over s and t. With c = (0,0,1), u along x, h = 2, p =
    // (1,-1,0) and q = (1,3,0): ee = 16, b = 0, cr = -1 and f = 4, which gives s = 1 and t = 0.25,
    // so the points are (1,0,1) and (1,0,0).
    const Vector3 e = q - p;
    const float ee = MagnitudeSquared(e);
    const Vector3 r = c - p;
    const float b = Dot(u, e), cr = Dot(u, r), f = Dot(e, r);
    float s = 0.0f, t = 0.0f;
    const float denom = ee - b * b;
    // An edge of zero length is treated as the point p, which also keeps the division by ee out of
    // reach.
    if (ee <= 0.0f) {
        s = std::clamp(-cr, -h, h);
    } else {
        // For nearly parallel lines denom goes to zero and many values of s fit equally well, so
        // the middle of the segment is taken. The bound scales with ee, which makes the test
        // independent of the edge's length.
        s = denom > 1e-7f * ee ? std::clamp((b * f - cr * ee) / denom, -h, h) : 0.0f;
        t = (b * s + f) / ee;
        if (t < 0.0f || t > 1.0f) {
            t = std::clamp(t, 0.0f, 1.0f);
            // Once t has been moved to an end of the edge, the old s no longer belongs to it.
            // Projecting that end back onto the axis gives the matching s.
            s = std::clamp(Dot(u, p + e * t - c), -h, h);
        }
    }
    onAxis = c + u * s;
    onEdge = p + e * t;
}

// The nearest point of triangle (a, b, c) to p.
Vector3 ClosestOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    // Finds which region of the triangle p projects into, testing corners before the edges next to
    // them and leaving the face for last. The order matters, because each later test relies on the
    // earlier regions having been ruled out.
    const Vector3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) {
        return a;
    }
    const Vector3 bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) {
        return b;
    }
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        // d1 - d3 equals the squared length of ab, so the quotient is the fraction along that
        // edge. For a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-2,0), d1 = 4 and d3 = -12
        // give 0.25 and the point (1,0,0).
        return a + ab * (d1 / (d1 - d3));
    }
    const Vector3 cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) {
        return c;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        return a + ac * (d2 / (d2 - d6));
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    // va, vb and vc are unscaled barycentric weights. For the triangle (0,0,0), (4,0,0), (0,4,0)
    // and p = (1,1,5) they are 128, 64 and 64, so the weights of b and c are 0.25 each and the
    // result is (1,1,0).
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The closest points of the axis segment and the triangle: the segment's ends against the face, the
// segment against the three edges, and the segment's crossing of the face.
void AxisToTriangle(const Vector3& c, const Vector3& u, float h, const Vector3* v, Vector3& onAxis, Vector3& onTriangle) {
    float best = 3.4028235e38f;
    auto consider = [&](const Vector3& s, const Vector3& q) {
        const float d = MagnitudeSquared(s - q);
        // The strict comparison keeps the earlier candidate on a tie, and a NaN distance cannot
        // replace the best so far.
        if (d < best) {
            best = d;
            onAxis = s;
            onTriangle = q;
        }
    };
    for (float end : {-h, h}) {
        const Vector3 s = c + u * end;
        consider(s, ClosestOnTriangle(s, v[0], v[1], v[2]));
    }
    for (u32 k = 0; k < 3; ++k) {
        Vector3 s, q;
        SegmentToEdge(c, u, h, v[k], v[(k + 1) % 3], s, q);
        consider(s, q);
    }
    const Vector3 n = Cross(v[1] - v[0], v[2] - v[0]);
    const float along = Dot(u, n);
    // An axis parallel to the plane, or a triangle without area, gives zero here and has no single
    // crossing. The ends and edges tested above then decide the result alone.
    if (along != 0.0f) {
        const float x = Dot(v[0] - c, n) / along;
        if (x >= -h && x <= h) {
            const Vector3 s = c + u * x;
            // If the crossing lies inside the triangle the distance is about zero and this
            // candidate wins. If it lies outside, the pair is still a valid candidate, just no
            // nearer than the true minimum.
            consider(s, ClosestOnTriangle(s, v[0], v[1], v[2]));
        }
    }
}

}  // namespace

// [SECTION] Restartable mesh query

RestartableClustererdMeshQuery::RestartableClustererdMeshQuery(const ClusteredMesh* mesh, const AABBox& box,
                                                               GPTriangle* triangleBuffer, u32 triangleBufferSize,
                                                               KDTreeBatchBBoxQueryResult* kdTreeResultsBuffer,
                                                               u32 kdTreeBufferSize)
    : m_clusteredMesh(mesh),
      m_queryAABB(Grown(box, mesh->mClusterParams.mVertexCompressionGranularity)),
      m_triangleBuffer(triangleBuffer),
      m_triangleBufferSize(triangleBufferSize),
      m_kdTreeQuery(mesh->mKDTree, m_queryAABB),
      m_kdTreeResultsBuffer(kdTreeResultsBuffer),
      m_kdTreeBufferSize(kdTreeBufferSize) {}

// Fills the triangle buffer with the next batch and returns true once the tree is exhausted. False
// means the buffer is full and another overlapping triangle is waiting. The batch that returns
// true can also hold triangles, so callers must process numTriangles before they look at the
// result.
bool RestartableClustererdMeshQuery::ExecuteQuery(unsigned long& numTriangles) {
    numTriangles = 0;
    const ClusteredMesh& mesh = *m_clusteredMesh;
    if (m_triangleBufferSize == 0 || m_kdTreeBufferSize == 0) {
        // Nothing could ever be handed over: the query is over rather than never done.
        return true;
    }
    const u32 offsetBits = mesh.UnitOffsetBits();
    const float granularity = mesh.mClusterParams.mVertexCompressionGranularity;
    for (;;) {
        if (m_currentKdTreeResult >= m_numKdTreeResults) {
            // Fetches further leaves only when the last set is used up. After the end,
            // m_traversalEnded keeps the tree query from being asked again, so extra calls return
            // true with no triangles.
            m_numKdTreeResults = m_traversalEnded ? 0 : m_kdTreeQuery.GetNext(m_kdTreeResultsBuffer, m_kdTreeBufferSize);
            m_currentKdTreeResult = 0;
            m_currentCluster = 0;
            if (m_numKdTreeResults == 0) {
                m_traversalEnded = true;
                return true;
            }
        }
        const KDTreeBatchBBoxQueryResult& leaf = m_kdTreeResultsBuffer[m_currentKdTreeResult];
        // m_currentCluster counts the units done in this leaf, not clusters. Zero means the leaf
        // has yet to start, so its packed entry is split: with 16 offset bits, 0x00030040 is
        // cluster 3, offset 0x40. Resuming at zero is harmless, as the same position is derived
        // again.
        if (m_currentCluster == 0) {
            m_currentIndex = leaf.firstEntry >> offsetBits;
            m_currentUnitOffset = leaf.firstEntry & ((1u << offsetBits) - 1);
        }
        // The index is checked as well as the count because a leaf's units can run on into
        // following clusters. Passing the last cluster drops the rest of the leaf.
        while (m_currentCluster < leaf.count && m_currentIndex < mesh.mNumClusters) {
            const ClusteredMeshCluster& cluster = mesh.GetCluster(m_currentIndex);
            ClusteredMesh::UnitHeader unit;
            const bool usable = mesh.ReadUnitChecked(m_currentIndex, m_currentUnitOffset, unit);
            if (usable) {
                Vector3 p[3];
                cluster.Get3Vertices(p, unit.vertices[0], unit.vertices[1], unit.vertices[2], granularity);
                const AABBox box{math::fpu::Min(math::fpu::Min(p[0], p[1]), p[2]), math::fpu::Max(math::fpu::Max(p[0], p[1]), p[2])};
                // The constructor grew the query box by one compression step, and both the tree
                // traversal and this exact test use that larger box.
                if (m_queryAABB.Overlaps(box)) {
                    // Leaves before any position is advanced, so the next call decodes this unit
                    // again and stores it first. Moving the advance above this check would lose
                    // one triangle per full buffer.
                    if (numTriangles == m_triangleBufferSize) {
                        return false;
                    }
                    GPTriangle& t = m_triangleBuffer[numTriangles++];
                    t.mVolumeType = GPInstance::TRIANGLE;
                    t.mNumFaceNormals = 1;
                    t.mNumEdgeDirections = 3;
                    t.mFatness = 0.0f;
                    t.mPos = p[0];
                    float length = 0.0f;
                    t.mFaceNormals[0] = UnitOf(Cross(p[1] - p[0], p[2] - p[0]), length);
                    // Slots 1 and 2 of the normals hold the second and third vertex. Only slot 0
                    // is a normal, which is why mNumFaceNormals is 1.
                    t.mFaceNormals[1] = p[1];
                    t.mFaceNormals[2] = p[2];
                    // The directions run p0 to p2, p2 to p1 and p1 to p0, the reverse of the
                    // winding used for the face normal. Each call also stores that edge's length
                    // in mDimensions.
                    t.mEdgeDirections[0] = UnitOf(p[2] - p[0], t.mDimensions.x);
                    t.mEdgeDirections[1] = UnitOf(p[1] - p[2], t.mDimensions.y);
                    t.mEdgeDirections[2] = UnitOf(p[0] - p[1], t.mDimensions.z);
                    t.mVolumeTag = unit.surfaceID;
                    t.mUserTag = unit.groupID;
                    if (unit.edges != nullptr) {
                        const u8* e = unit.edges;
                        t.SetEdgeCosines(EdgeCosineFromByte(e[0]), EdgeCosineFromByte(e[1]), EdgeCosineFromByte(e[2]));
                        t.mFlags = ComputeTriangleFlags(e[0], e[1], e[2], mesh.mClusterParams.mFlags);
                    } else {
                        t.SetEdgeCosines(0.0f, 0.0f, 0.0f);
                        // Sets the three edge bits and 0x100, leaving the corner and one-sided
                        // bits clear. Through 0x100, the capsule handler filters such triangles by
                        // edge cosines, here all zero.
                        t.mFlags = 0x1E0;
                    }
                    t.mVolumeMethods = GPInstance::GetVolumeMethods(GPInstance::TRIANGLE);
                }
            }
            // A unit that does not fit its cluster ends the cluster.
            m_currentUnitOffset += unit.size;
            if (unit.size == 0 || m_currentUnitOffset >= cluster.unitDataSize) {
                // Units follow one another within a cluster, so reaching the end of its data
                // continues at offset 0 of the next cluster.
                ++m_currentIndex;
                m_currentUnitOffset = 0;
            }
            ++m_currentCluster;
        }
        // Back to zero so that the next leaf loads its own start position.
        m_currentCluster = 0;
        ++m_currentKdTreeResult;
    }
}

// [SECTION] Mesh handlers

void MeshPairHandlerBase::SetScratchPad(void* address, u32 size) {
    // Splits the pad into contacts, tree leaves and triangles at 40, 10 and 50 percent, so 10000
    // bytes give 4000, 1000 and 5000. The triangles start right after the last whole leaf result,
    // and bytes too few for another element stay unused.
    u8* pad = static_cast<u8*>(address);
    u8* leaves = TakeContacts(pad, static_cast<u32>(static_cast<float>(size) * 0.4f));
    const u32 leafBytes = static_cast<u32>(static_cast<float>(size) * 0.1f);
    m_KDTreeResultsBuffer = reinterpret_cast<KDTreeBatchBBoxQueryResult*>(leaves);
    m_maxKDTreeResults = leafBytes / static_cast<u32>(sizeof(KDTreeBatchBBoxQueryResult));
    u8* triangles = leaves + m_maxKDTreeResults * sizeof(KDTreeBatchBBoxQueryResult);
    m_triangleBuffer = reinterpret_cast<GPTriangle*>(triangles);
    m_maxTriangles = static_cast<u32>(static_cast<float>(size) * 0.5f) / static_cast<u32>(sizeof(GPTriangle));
    // A query with no room for a triangle or a leaf could never finish.
    if (address == nullptr || m_maxContacts == 0 || m_maxKDTreeResults == 0 || m_maxTriangles == 0) {
        InvalidateScratchPad();
    }
}

// Zero sizes matter as much as the null pointers: a query built with them ends at once without
// touching either buffer.
void MeshPairHandlerBase::InvalidateScratchPad() {
    PairHandler::InvalidateScratchPad();
    m_KDTreeResultsBuffer = nullptr;
    m_triangleBuffer = nullptr;
    m_maxTriangles = 0;
    m_maxKDTreeResults = 0;
}

void MeshPairHandlerBase::CentreTest(const GPTriangle& t, const Vector3& centre, const Vector3& diagonal, float padding,
                                     const Pair& pair, u32 tagA) {
    // Half the smallest and half the largest side of the box bound the sphere test. A diagonal of
    // (2,4,6) with padding 0.5 gives an inner radius of 1 and an outer one of 3.5.
    const float inner = 0.5f * std::min({diagonal.x, diagonal.y, diagonal.z});
    const float outer = 0.5f * std::max({diagonal.x, diagonal.y, diagonal.z}) + padding;
    MaskScalar inRange, separated;
    Vector3 normal, onTriangle, onSphere;
    float distance = 0.0f;
    Mask3 feature;
    Zeph::Collision::TriangleSphereQuery_Branchless(t.Vertex0(), t.Vertex1(), t.Vertex2(), 0.0f, centre, inner, outer, 0.0f,
                                                    inRange, separated, normal, distance, onTriangle, onSphere, feature);
    if (!Zeph::Collision::math::GetBool(inRange) || !Zeph::Collision::math::GetBool(separated)) {
        return;
    }
    const TriangleMasks masks(t.mFlags);
    if (!Rejected(Zeph::Collision::FilterTriangleContact_Branchless(normal, feature, t.Vertex0(), t.Vertex1(), t.Vertex2(),
                                                                    masks.edges, masks.corners, masks.oneSided))) {
        AddContact(normal, onSphere, onTriangle, &pair, tagA, static_cast<u32>(t.mVolumeTag));
    }
}

void PrimCMPairHandler::ProcessPairs() {
    if (!MeshReady()) {
        return;
    }
    for (u32 k = 0; k < m_pairList->m_numPairs; ++k) {
        const Pair& pair = m_pairList->m_pairs[k];
        const Volume* volumeA = pair.m_partA->m_volume;
        const ClusteredMesh* mesh = MeshOf(pair.m_partB->m_volume);
        if (volumeA == nullptr || mesh == nullptr) {
            continue;
        }
        // Only part A's transform is applied. The mesh's vertices are used as decoded, so they
        // have to be in the space that ta maps into.
        const Matrix44Affine ta = pair.m_partA->GetTransform();
        const float padding = std::min(PairPadding(pair), kMaxMeshPadding);
        GPInstance a;
        AABBox box;
        if (volumeA->CreateGPInstance(a, &ta) == 0 || volumeA->GetBBox(&ta, 0, box) == 0) {
            continue;
        }
        const Vector3 diagonal = volumeA->GetBBoxDiag();
        RestartableClustererdMeshQuery query(mesh, Grown(box, padding), m_triangleBuffer, m_maxTriangles,
                                             m_KDTreeResultsBuffer, m_maxKDTreeResults);
        bool done = false;
        do {
            unsigned long count = 0;
            done = query.ExecuteQuery(count);
            for (unsigned long i = 0; i < count; ++i) {
                const GPTriangle& t = m_triangleBuffer[i];
                GPInstance::ContactPoints points;
                if (ComputeContactPoints(a, t, padding, points, -1.0f, 0.0f) != 0) {
                    // Reads at most 16 point pairs, even if numPoints is larger.
                    for (u32 p = 0; p < points.numPoints && p < 16; ++p) {
                        AddContact(-points.normal, points.pointPairs[p].p1, points.pointPairs[p].p2, &pair,
                                   volumeA->surfaceID, static_cast<u32>(t.mVolumeTag));
                    }
                }
                CentreTest(t, ta.wAxis, diagonal, padding, pair, volumeA->surfaceID);
            }
        } while (!done);
    }
}

void SMACMPairHandler::ProcessPairs() {
    if (!MeshReady()) {
        return;
    }
    for (u32 k = 0; k < m_pairList->m_numPairs; ++k) {
        const Pair& pair = m_pairList->m_pairs[k];
        const Volume* volumeA = pair.m_partA->m_volume;
        const ClusteredMesh* mesh = MeshOf(pair.m_partB->m_volume);
        if (volumeA == nullptr || mesh == nullptr || volumeA->GetType() != VOLUMETYPEAGGREGATE ||
            volumeA->aggregateData.agg == nullptr) {
            continue;
        }
        const ObjectType type = volumeA->aggregateData.agg->m_vTable->m_type;
        // Both array types are read through the shared MappedArray layout; any other aggregate
        // must not reach the cast below.
        if (type != KVCOBJECTTYPE_SIMPLEMAPPEDARRAY && type != KVCOBJECTTYPE_KDTREEMAPPEDARRAY) {
            continue;
        }
        const MappedArray& array = *static_cast<const MappedArray*>(volumeA->aggregateData.agg);
        const Matrix44Affine ta = pair.m_partA->GetTransform();
        const float padding = std::min(PairPadding(pair), kMaxMeshPadding);
        AABBox box;
        if (volumeA->GetBBox(&ta, 0, box) == 0) {
            continue;
        }
        const Vector3 diagonal = volumeA->GetBBoxDiag();
        const u32 members = std::min<u32>(array.m_numVolumes, 0x10000u);
        RestartableClustererdMeshQuery query(mesh, Grown(box, padding), m_triangleBuffer, m_maxTriangles,
                                             m_KDTreeResultsBuffer, m_maxKDTreeResults);
        bool done = false;
        do {
            unsigned long count = 0;
            done = query.ExecuteQuery(count);
            // Members are the outer loop, so each instance is built once per batch instead of once
            // per triangle. A query that needs several batches builds them again for each.
            for (u32 m = 0; m < members; ++m) {
                GPInstance instance;
                const bool made = array.m_volumes[m].CreateGPInstance(instance, &ta) != 0;
                for (unsigned long i = 0; i < count; ++i) {
                    const GPTriangle& t = m_triangleBuffer[i];
                    GPInstance::ContactPoints points;
                    if (made && ComputeContactPoints(instance, t, padding, points, -1.0f, 0.0f) != 0) {
                        for (u32 p = 0; p < points.numPoints && p < 16; ++p) {
                            AddContact(points.normal, points.pointPairs[p].p1, points.pointPairs[p].p2, &pair,
                                       static_cast<u32>(instance.mVolumeTag), static_cast<u32>(t.mVolumeTag));
                        }
                    }
                    // The centre test covers the array as a whole, so it runs once per triangle,
                    // alongside the first member. It does not depend on that member's instance
                    // having been made, but an array with no members gets no centre test.
                    if (m == 0) {
                        CentreTest(t, ta.wAxis, diagonal, padding, pair, volumeA->surfaceID);
                    }
                }
            }
        } while (!done);
    }
}

void CapCMPairHandler::InvalidateScratchPad() {
    MeshPairHandlerBase::InvalidateScratchPad();
    m_currentVolumeTag1 = 0;
    m_currentVolumeTag2 = 0;
}

// Works on the triangle, pair and tags that ProcessPairs stored in the members, so those have to
// be set before each call.
void CapCMPairHandler::AddPoint(const Vector3& n, const Vector3& pointOnA, const Vector3& pointOnB) {
    const GPTriangle& t = *m_currentTriangle;
    const TriangleMasks masks(t.mFlags);
    Mask3 feature;
    Zeph::Collision::ComputeFeatureFromDirection_Branching(n, t.Vertex0(), t.Vertex1(), t.Vertex2(), 0.99985f, 0.05f,
                                                           feature);
    // Bit 0x100 selects the filter that also weighs the edge cosines; without it only the edge,
    // corner and one-sided masks count.
    const MaskScalar rejected =
        (t.mFlags & 0x100) != 0
            ? Zeph::Collision::FilterTriangleContactByEdgeCosines_Branching(n, feature, t.Vertex0(), t.Vertex1(), t.Vertex2(),
                                                                            t.EdgeCosines(), masks.edges, masks.corners,
                                                                            masks.oneSided)
            : Zeph::Collision::FilterTriangleContact_Branching(n, feature, t.Vertex0(), t.Vertex1(), t.Vertex2(), masks.edges,
                                                               masks.corners, masks.oneSided);
    if (!Rejected(rejected)) {
        AddContact(n, pointOnA, pointOnB, m_currentPair, m_currentVolumeTag1, m_currentVolumeTag2);
    }
}

void CapCMPairHandler::ProcessPairs() {
    if (!MeshReady()) {
        return;
    }
    for (u32 k = 0; k < m_pairList->m_numPairs; ++k) {
        const Pair& pair = m_pairList->m_pairs[k];
        m_currentPair = &pair;
        const Volume* volumeA = pair.m_partA->m_volume;
        const ClusteredMesh* mesh = MeshOf(pair.m_partB->m_volume);
        if (volumeA == nullptr || mesh == nullptr || volumeA->GetType() != VOLUMETYPECAPSULE) {
            continue;
        }
        const Matrix44Affine ta = pair.m_partA->GetTransform();
        const float padding = std::min(PairPadding(pair), kMaxMeshPadding);
        AABBox box;
        if (volumeA->GetBBox(&ta, 0, box) == 0) {
            continue;
        }
        const Matrix44Affine frame = volumeA->WorldTransform(&ta);
        const Vector3 c = frame.wAxis, u = frame.zAxis;
        const float h = volumeA->capsuleData.hh, r = volumeA->radius;
        // Squared so that it can be compared with d2 without a root. Padding 0.5 and radius 1 give
        // 2.25, meaning the axis must be less than 1.5 from the triangle.
        const float limit = (padding + r + 0.0f) * (padding + r + 0.0f);
        RestartableClustererdMeshQuery query(mesh, Grown(box, padding), m_triangleBuffer, m_maxTriangles,
                                             m_KDTreeResultsBuffer, m_maxKDTreeResults);
        bool done = false;
        do {
            unsigned long count = 0;
            done = query.ExecuteQuery(count);
            for (unsigned long i = 0; i < count; ++i) {
                const GPTriangle& t = m_triangleBuffer[i];
                // Points into the batch buffer, so it holds only until the next ExecuteQuery
                // overwrites it.
                m_currentTriangle = &t;
                m_currentVolumeTag1 = volumeA->surfaceID;
                m_currentVolumeTag2 = static_cast<u32>(t.mVolumeTag);
                const Vector3 v[3] = {t.Vertex0(), t.Vertex1(), t.Vertex2()};
                const Vector3 f = Cross(v[0] - v[1], v[2] - v[0]);
                const float fu = Dot(f, u);
                Vector3 onAxis[2], onTriangle[2];
                u32 pairs = 1;
                // f is the unnormalised face normal, so this asks whether the axis is tilted more
                // than about 1.8 degrees out of the plane. A triangle without area gives 0 >= 0
                // and also takes this general path.
                if (fu * fu >= 0.001f * MagnitudeSquared(f)) {
                    AxisToTriangle(c, u, h, v, onAxis[0], onTriangle[0]);
                } else {
                    // The axis about in the triangle's plane: an edge along it touches it over a length.
                    const u32 edges[3][2] = {{0, 1}, {2, 0}, {1, 2}};
                    bool parallel = false;
                    for (const auto& e : edges) {
                        const Vector3 d = v[e[1]] - v[e[0]];
                        const float du = Dot(d, u);
                        // Skips edges more than about 1.8 degrees off the axis direction.
                        // Zero-length edges compare 0 <= 0 and are skipped too.
                        if (du * du <= 0.999f * MagnitudeSquared(d)) {
                            continue;
                        }
                        parallel = true;
                        // The edge's ends along the axis, lower first.
                        float a0 = Dot(v[e[0]] - c, u), a1 = Dot(v[e[1]] - c, u);
                        Vector3 p0 = v[e[0]], p1 = v[e[1]];
                        if (a0 > a1) {
                            std::swap(a0, a1);
                            std::swap(p0, p1);
                        }
                        auto onEdge = [&](float x) {
                            const float span = a1 - a0;
                            const float w = span > 0.0f ? std::clamp((x - a0) / span, 0.0f, 1.0f) : 0.0f;
                            return p0 + (p1 - p0) * w;
                        };
                        // Overlap of the edge with the axis, measured from the capsule's centre.
                        // For h = 2 and an edge from -1 to 5 it runs from -1 to 2, and each end of
                        // it yields a point pair.
                        const float low = std::max(-h, a0), high = std::min(h, a1);
                        if (low <= high) {
                            onAxis[0] = c + u * low;
                            onTriangle[0] = onEdge(low);
                            onAxis[1] = c + u * high;
                            onTriangle[1] = onEdge(high);
                            pairs = 2;
                        } else if (a0 > h) {
                            onAxis[0] = c + u * h;
                            onTriangle[0] = p0;
                        } else {
                            onAxis[0] = c - u * h;
                            onTriangle[0] = p1;
                        }
                        break;
                    }
                    // Lying in the plane but along none of the edges, the axis has no edge to
                    // share a length with, so a single closest pair is enough.
                    if (!parallel) {
                        AxisToTriangle(c, u, h, v, onAxis[0], onTriangle[0]);
                    }
                }
                const Vector3 delta = onAxis[0] - onTriangle[0];
                const float d2 = MagnitudeSquared(delta);
                // Below 0.001, a distance of about 0.03, delta is too short to give a dependable
                // direction. Writing the test as a negated range also drops a NaN distance.
                if (!(d2 >= 0.001f && d2 < limit)) {
                    continue;
                }
                // The direction of the first pair serves both points, so the two contacts along an
                // edge share one normal.
                const Vector3 n = delta * (1.0f / std::sqrt(d2));
                if (BeginContact(n)) {
                    for (u32 p = 0; p < pairs; ++p) {
                        AddPoint(n, onTriangle[p] + n * r, onAxis[p] - n * 0.0f);
                    }
                    // Called only when BeginContact accepted the normal, which keeps the two calls
                    // paired.
                    EndContact();
                }
            }
        } while (!done);
    }
}

}  // namespace kv::collision
