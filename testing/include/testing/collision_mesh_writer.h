#pragma once
// Fixture builders for collision meshes: a median-split k-d tree over boxes, and clustered-mesh cluster
// data (clusters in any of the three vertex modes, units of types 0 to 2 with optional edge, group and
// surface bytes) with its tree, whose leaves name packed unit addresses. Cluster data is written in host
// byte order, as the mesh holds it once loaded.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace Testing {

struct KDBox {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};

// A branch node as the k-d trees store it; content 0xFFFFFFFF marks a branch child (index = its node).
struct KDBranch {
    std::uint32_t parent = 0;
    std::uint32_t axis = 0;
    std::uint32_t content[2] = {};
    std::uint32_t index[2] = {};
    float extents[2] = {};  // upper bound of child 0's items, lower bound of child 1's
};

struct KDTreeLayout {
    std::vector<std::uint32_t> order;  // item of each entry
    std::vector<KDBranch> branches;    // node 0 the root; none when everything fits one leaf
    KDBox bbox;
};

// Splits at the median of the item centres on their widest axis until a leaf holds at most leafSize.
KDTreeLayout BuildMedianKDTree(const std::vector<KDBox>& items, std::uint32_t leafSize);

class ClusteredMeshWriter {
public:
    using Point = std::array<float, 3>;

    struct Unit {
        std::uint8_t type = 1;                // 0 or 1: triangle V0 V1 V2; 2: quad V0 V1 V2 V3; 3: see below
        std::uint8_t triangles = 1;           // type 3 only: its triangle count N (0 to 2), N + 2 vertices
        std::array<Point, 4> vertices{};
        bool hasEdges = false;
        std::array<std::uint8_t, 4> edges{};  // the first N + 2 are written
        bool hasGroup = false;
        std::uint16_t groupId = 0;
        bool hasSurface = false;
        std::uint16_t surfaceId = 0;
        std::uint8_t extraBits = 0;  // more bits of byte 0 (0x10: a type 0 unit's one-sided flag)
    };

    struct Cluster {
        std::vector<std::uint8_t> bytes;  // header, vertex array, unit data; a multiple of 16 long
        std::uint32_t unitCount = 0;
        std::uint32_t firstEntry = 0;  // packed address of its first unit
        KDBox bbox;
    };

    struct Mesh {
        std::vector<Cluster> clusters;
        std::vector<KDBranch> branches;  // leaf indices are packed unit addresses
        KDBox bbox;
        std::uint32_t numUnits = 0;
        float granularity = 0.0f;
        std::uint8_t groupIdSize = 1;
        std::uint8_t surfaceIdSize = 1;
        // Per unit in stored order: its packed address, its added index and its vertices as decoded.
        std::vector<std::uint32_t> entries;
        std::vector<std::uint32_t> sourceUnit;
        std::vector<std::array<Point, 4>> decoded;
        std::vector<std::uint8_t> triangles;  // 1, 2 for a quad, N for type 3
        std::uint32_t ClusterDataSize() const;
    };

    // Mode 0 keeps floats; modes 1 and 2 store vertices as integer multiples of the granularity.
    explicit ClusteredMeshWriter(std::uint8_t compressionMode, float granularity = 1.0f, std::uint8_t groupIdSize = 1,
                                 std::uint8_t surfaceIdSize = 1);

    // At most this many vertices in a cluster (1 to 255).
    ClusteredMeshWriter& MaxVerticesPerCluster(std::uint32_t count);
    ClusteredMeshWriter& Add(const Unit& unit);
    std::uint32_t UnitCount() const { return static_cast<std::uint32_t>(mUnits.size()); }

    // The units ordered by the tree, packed into clusters; leaves hold at most leafSize units.
    Mesh Build(std::uint32_t leafSize) const;

private:
    std::uint8_t mMode;
    float mGranularity;
    std::uint8_t mGroupIdSize;
    std::uint8_t mSurfaceIdSize;
    std::uint32_t mMaxVertices = 255;
    std::vector<Unit> mUnits;
};

// Lays the written mesh into a clustered mesh made empty by its Initialize with the mesh's counts
// (clusters, cluster data size, branch nodes, units, box, granularity), as a loader fills it. Templated
// so that this library need not link the collision library.
template <typename ClusteredMeshT>
void LayClusteredMesh(ClusteredMeshT& mesh, const ClusteredMeshWriter::Mesh& written) {
    std::uint32_t offset = mesh.mCluster[0];
    for (std::size_t i = 0; i < written.clusters.size(); ++i) {
        mesh.mCluster[i] = offset;
        std::copy(written.clusters[i].bytes.begin(), written.clusters[i].bytes.end(),
                  reinterpret_cast<std::uint8_t*>(mesh.mCluster) + offset);
        offset += static_cast<std::uint32_t>(written.clusters[i].bytes.size());
    }
    for (std::size_t i = 0; i < written.branches.size(); ++i) {
        const KDBranch& b = written.branches[i];
        mesh.mKDTree->m_branchNodes[i] = {b.parent, b.axis, {{b.content[0], b.index[0]}, {b.content[1], b.index[1]}},
                                          {b.extents[0], b.extents[1]}};
    }
    mesh.mNumClusters = static_cast<std::uint32_t>(written.clusters.size());
    mesh.mNumUnits = written.numUnits;
    mesh.mClusterParams.mGroupIdSize = written.groupIdSize;
    mesh.mClusterParams.mSurfaceIdSize = written.surfaceIdSize;
}

}  // namespace Testing
