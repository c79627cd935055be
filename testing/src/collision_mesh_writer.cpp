/*
 * Packs small polygon units into a clustered mesh with a k-d tree over it. Build boxes the units
 * at the positions a reader would decode, lets the tree builder sort them, and fills clusters in
 * that sorted order, starting a new one when a limit would be passed. Tree leaves first refer to
 * positions in the sorted order; a last pass swaps these for entries that combine a cluster number
 * with a byte offset. Cluster fields wider than a byte are stored in the host's byte order.
 */
#include "testing/collision_mesh_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace Testing {

namespace {

// Stands in a child's content field when the child is another branch; for a leaf that field holds
// the number of units.
constexpr std::uint32_t kBranch = 0xFFFFFFFF;

// The corners are inverted, so the first box passed to Grow replaces both.
KDBox EmptyBox() {
    const float big = std::numeric_limits<float>::max();
    return {{big, big, big}, {-big, -big, -big}};
}

void Grow(KDBox& box, const KDBox& other) {
    for (int a = 0; a < 3; ++a) {
        box.min[a] = std::min(box.min[a], other.min[a]);
        box.max[a] = std::max(box.max[a], other.max[a]);
    }
}

// Sorts ranges of layout.order in place and appends branches as it goes down. The items themselves
// are never moved.
struct TreeBuilder {
    const std::vector<KDBox>& items;
    std::uint32_t leafSize;
    KDTreeLayout& layout;

    float Centre(std::uint32_t item, int axis) const { return 0.5f * (items[item].min[axis] + items[item].max[axis]); }

    // The child reference of the range [first, first + count).
    std::pair<std::uint32_t, std::uint32_t> Build(std::uint32_t first, std::uint32_t count, std::uint32_t parent) {
        // A leaf is given as its count and its first position in layout.order, not as an item
        // index. Since leafSize is at least 1, a range that gets past this test has two items or
        // more and both halves are non-empty.
        if (count <= leafSize) {
            return {count, first};
        }
        KDBox centres = EmptyBox();
        for (std::uint32_t i = first; i < first + count; ++i) {
            const std::uint32_t item = layout.order[i];
            for (int a = 0; a < 3; ++a) {
                centres.min[a] = std::min(centres.min[a], Centre(item, a));
                centres.max[a] = std::max(centres.max[a], Centre(item, a));
            }
        }
        // Splits along the axis on which the centres spread widest. A tie keeps the lower axis.
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (centres.max[a] - centres.min[a] > centres.max[axis] - centres.min[axis]) {
                axis = a;
            }
        }
        const auto begin = layout.order.begin() + first;
        // Items with equal centres keep their order, so the same input gives the same tree.
        std::stable_sort(begin, begin + count,
                         [&](std::uint32_t a, std::uint32_t b) { return Centre(a, axis) < Centre(b, axis); });
        // Rounds down: five items split into two and three.
        const std::uint32_t half = count / 2;
        const std::uint32_t node = static_cast<std::uint32_t>(layout.branches.size());
        // The branch is reserved before the recursion, so a parent has a lower index than its
        // children and the root is branch 0.
        layout.branches.emplace_back();
        // Highest edge of the lower half and lowest edge of the upper half. Boxes are split by
        // centre and may overlap, so lowerMax can exceed upperMin.
        float lowerMax = -std::numeric_limits<float>::max(), upperMin = std::numeric_limits<float>::max();
        for (std::uint32_t i = first; i < first + count; ++i) {
            const KDBox& box = items[layout.order[i]];
            if (i < first + half) {
                lowerMax = std::max(lowerMax, box.max[axis]);
            } else {
                upperMin = std::min(upperMin, box.min[axis]);
            }
        }
        const auto lower = Build(first, half, node);
        const auto upper = Build(first + half, count - half, node);
        // The reference is taken after both recursive calls, because they grow the vector and
        // could leave an earlier one dangling.
        KDBranch& branch = layout.branches[node];
        branch.parent = parent;
        branch.axis = static_cast<std::uint32_t>(axis);
        branch.content[0] = lower.first;
        branch.index[0] = lower.second;
        branch.content[1] = upper.first;
        branch.index[1] = upper.second;
        branch.extents[0] = lowerMax;
        branch.extents[1] = upperMin;
        return {kBranch, node};
    }
};

template <typename T>
void Put(std::vector<std::uint8_t>& bytes, T value) {
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// Rounds the size up to a multiple of 16: 17 bytes become 32, while 16 stay 16.
void PadTo16(std::vector<std::uint8_t>& bytes) { bytes.resize((bytes.size() + 15) / 16 * 16, 0); }

using Point = ClusteredMeshWriter::Point;
using Quantised = std::array<std::int32_t, 3>;

// One cluster being filled: distinct vertices (by stored value) and the unit bytes.
struct OpenCluster {
    std::vector<Point> floats;
    std::vector<Quantised> integers;
    // The maps give the index of a vertex already in the cluster, so units share it. Indices are
    // one byte wide, which the limit of 255 vertices per cluster respects.
    std::map<Quantised, std::uint8_t> integerIndex;
    std::map<Point, std::uint8_t> floatIndex;
    std::vector<std::uint8_t> units;
    std::uint32_t unitCount = 0;
    KDBox bbox = EmptyBox();
    // One of the two vectors is filled, depending on the compression mode; the other stays empty.
    std::uint32_t VertexCount() const { return static_cast<std::uint32_t>(std::max(floats.size(), integers.size())); }
};

}  // namespace

// Starts from the order 0, 1, 2 and so on, and returns it rearranged. A leafSize of 0 is raised to
// 1, since a single item could otherwise be split without end. Input that fits one leaf produces
// no branches, and the root's parent is stored as 0.
KDTreeLayout BuildMedianKDTree(const std::vector<KDBox>& items, std::uint32_t leafSize) {
    KDTreeLayout layout;
    layout.order.resize(items.size());
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        layout.order[i] = i;
    }
    layout.bbox = items.empty() ? KDBox{} : EmptyBox();
    for (const KDBox& box : items) {
        Grow(layout.bbox, box);
    }
    TreeBuilder builder{items, std::max<std::uint32_t>(leafSize, 1), layout};
    builder.Build(0, static_cast<std::uint32_t>(items.size()), 0);
    return layout;
}

std::uint32_t ClusteredMeshWriter::Mesh::ClusterDataSize() const {
    std::uint32_t size = 0;
    for (const Cluster& cluster : clusters) {
        size += static_cast<std::uint32_t>(cluster.bytes.size());
    }
    return size;
}

ClusteredMeshWriter::ClusteredMeshWriter(std::uint8_t compressionMode, float granularity, std::uint8_t groupIdSize,
                                         std::uint8_t surfaceIdSize)
    : mMode(compressionMode), mGranularity(granularity), mGroupIdSize(groupIdSize), mSurfaceIdSize(surfaceIdSize) {}

// The upper bound of 255 comes from the cluster header, which stores the vertex count in one byte.
ClusteredMeshWriter& ClusteredMeshWriter::MaxVerticesPerCluster(std::uint32_t count) {
    mMaxVertices = std::clamp<std::uint32_t>(count, 1, 255);
    return *this;
}

ClusteredMeshWriter& ClusteredMeshWriter::Add(const Unit& unit) {
    mUnits.push_back(unit);
    return *this;
}

ClusteredMeshWriter::Mesh ClusteredMeshWriter::Build(std::uint32_t leafSize) const {
    // Type 3 holds a strip whose triangle count is capped at 2, so one triangle gives 3 corners
    // and two or more give 4. Later code gets the triangle count back as corners minus 2.
    const auto corners = [](const Unit& unit) {
        return unit.type == 3 ? std::min<std::uint32_t>(unit.triangles, 2) + 2u : (unit.type == 2 ? 4u : 3u);
    };
    // Rounds to the nearest grid step. With a granularity of 0.5, 1.3 becomes 3 and decodes to
    // 1.5. Used in the modes other than 0, which therefore need a granularity that is not zero.
    const auto quantise = [this](const Point& p) {
        Quantised q{};
        for (int a = 0; a < 3; ++a) {
            q[a] = static_cast<std::int32_t>(std::lround(p[a] / mGranularity));
        }
        return q;
    };
    std::vector<KDBox> boxes;
    for (const Unit& unit : mUnits) {
        KDBox box = EmptyBox();
        for (std::uint32_t k = 0; k < corners(unit); ++k) {
            Point p = unit.vertices[k];
            // Quantising moves a vertex, so the box is built from the decoded position; one built
            // from the source could miss the stored triangle.
            if (mMode != 0) {
                const Quantised q = quantise(p);
                for (int a = 0; a < 3; ++a) {
                    p[a] = mGranularity * static_cast<float>(q[a]);
                }
            }
            Grow(box, {p, p});
        }
        boxes.push_back(box);
    }
    const KDTreeLayout tree = BuildMedianKDTree(boxes, leafSize);

    Mesh mesh;
    mesh.granularity = mGranularity;
    mesh.groupIdSize = mGroupIdSize;
    mesh.surfaceIdSize = mSurfaceIdSize;
    mesh.numUnits = static_cast<std::uint32_t>(mUnits.size());
    mesh.bbox = tree.bbox;

    OpenCluster open;
    // Encodes the open cluster, appends it to the mesh and starts an empty one. It does nothing
    // when no unit has been added, as when the very first unit fails the fit test.
    const auto close = [&]() {
        if (open.unitCount == 0) {
            return;
        }
        Cluster cluster;
        cluster.unitCount = open.unitCount;
        cluster.bbox = open.bbox;
        std::vector<std::uint8_t> vertices;
        if (mMode == 0) {
            for (const Point& p : open.floats) {
                for (float c : p) {
                    Put(vertices, c);
                }
            }
        } else if (mMode == 1) {
            // Mode 1 stores the lowest grid value per axis as a 32-bit base, then 16-bit distances
            // from it. Grid values of 100000 and 100250 become a base of 100000 with 0 and 250.
            Quantised offset = open.integers[0];
            for (const Quantised& q : open.integers) {
                for (int a = 0; a < 3; ++a) {
                    offset[a] = std::min(offset[a], q[a]);
                }
            }
            for (std::int32_t c : offset) {
                Put(vertices, c);
            }
            for (const Quantised& q : open.integers) {
                for (int a = 0; a < 3; ++a) {
                    Put(vertices, static_cast<std::uint16_t>(q[a] - offset[a]));
                }
            }
        } else {
            for (const Quantised& q : open.integers) {
                for (std::int32_t c : q) {
                    Put(vertices, c);
                }
            }
        }
        PadTo16(vertices);
        std::vector<std::uint8_t>& bytes = cluster.bytes;
        // The header takes 16 bytes: five 16-bit fields, three single bytes and three bytes of
        // padding. The vertex block is measured in units of 16 bytes, hence the padding done
        // before it is counted.
        Put(bytes, static_cast<std::uint16_t>(open.unitCount));
        Put(bytes, static_cast<std::uint16_t>(open.units.size()));
        Put(bytes, static_cast<std::uint16_t>(vertices.size() / 16));
        Put(bytes, static_cast<std::uint16_t>(0));  // normalStart
        const std::size_t total = 16 + vertices.size() + (open.units.size() + 15) / 16 * 16;
        Put(bytes, static_cast<std::uint16_t>(std::min<std::size_t>(total, 0xFFFF)));
        bytes.push_back(static_cast<std::uint8_t>(open.VertexCount()));
        bytes.push_back(0);  // normalCount
        bytes.push_back(mMode);
        bytes.insert(bytes.end(), 3, 0);
        bytes.insert(bytes.end(), vertices.begin(), vertices.end());
        bytes.insert(bytes.end(), open.units.begin(), open.units.end());
        PadTo16(bytes);
        // Taken before the push_back, while the size is still this cluster's index. The low 16
        // bits stay 0, the offset of its first unit.
        cluster.firstEntry = static_cast<std::uint32_t>(mesh.clusters.size()) << 16;
        mesh.clusters.push_back(std::move(cluster));
        open = OpenCluster();
    };

    std::vector<std::uint32_t> entryOfSlot(mUnits.size());
    for (std::uint32_t slot = 0; slot < tree.order.size(); ++slot) {
        const Unit& unit = mUnits[tree.order[slot]];
        const std::uint32_t n = corners(unit);
        // Whether the unit's vertices fit the open cluster: count, and the 16-bit range of mode 1.
        const auto fits = [&]() {
            // Counts vertices the cluster lacks. A new vertex that occurs twice in the unit counts
            // twice, so the estimate may be too high but not too low.
            std::uint32_t added = 0;
            Quantised low{}, high{};
            bool any = false;
            const auto take = [&](const Quantised& q) {
                for (int a = 0; a < 3; ++a) {
                    low[a] = any ? std::min(low[a], q[a]) : q[a];
                    high[a] = any ? std::max(high[a], q[a]) : q[a];
                }
                any = true;
            };
            for (const Quantised& q : open.integers) {
                take(q);
            }
            for (std::uint32_t k = 0; k < n; ++k) {
                if (mMode == 0) {
                    added += open.floatIndex.count(unit.vertices[k]) == 0 ? 1 : 0;
                } else {
                    const Quantised q = quantise(unit.vertices[k]);
                    added += open.integerIndex.count(q) == 0 ? 1 : 0;
                    take(q);
                }
            }
            bool inRange = true;
            for (int a = 0; a < 3 && mMode == 1; ++a) {
                inRange = inRange && static_cast<std::int64_t>(high[a]) - low[a] <= 0xFFFF;
            }
            // A unit takes at most 14 bytes: flags, triangle count, four indices, four edges and
            // two ids of two bytes. The allowance of 32 therefore keeps unit offsets within 16
            // bits.
            return open.VertexCount() + added <= mMaxVertices && inRange && open.units.size() + 32 <= 0xFFFF;
        };
        // The test is not repeated on the fresh cluster, so a unit goes in even if it exceeds the
        // vertex limit by itself.
        if (!fits()) {
            close();
        }
        std::uint8_t indices[4];
        std::array<Point, 4> decoded{};
        for (std::uint32_t k = 0; k < n; ++k) {
            if (mMode == 0) {
                const Point& p = unit.vertices[k];
                // The current size is the index a new vertex will get. If the vertex is known,
                // try_emplace leaves the map alone and returns the earlier index.
                const auto found = open.floatIndex.try_emplace(p, static_cast<std::uint8_t>(open.floats.size()));
                if (found.second) {
                    open.floats.push_back(p);
                }
                indices[k] = found.first->second;
                decoded[k] = p;
            } else {
                const Quantised q = quantise(unit.vertices[k]);
                const auto found = open.integerIndex.try_emplace(q, static_cast<std::uint8_t>(open.integers.size()));
                if (found.second) {
                    open.integers.push_back(q);
                }
                indices[k] = found.first->second;
                for (int a = 0; a < 3; ++a) {
                    decoded[k][a] = mGranularity * static_cast<float>(q[a]);
                }
            }
            Grow(open.bbox, {decoded[k], decoded[k]});
        }
        // Noted before the unit's bytes are appended, so it points at the flag byte.
        const std::uint32_t offset = static_cast<std::uint32_t>(open.units.size());
        std::vector<std::uint8_t>& bytes = open.units;
        bytes.push_back(static_cast<std::uint8_t>(unit.type | unit.extraBits | (unit.hasEdges ? 0x20 : 0) |
                                                  (unit.hasGroup ? 0x40 : 0) | (unit.hasSurface ? 0x80 : 0)));
        if (unit.type == 3) {
            bytes.push_back(static_cast<std::uint8_t>(n - 2));
        }
        bytes.insert(bytes.end(), indices, indices + n);
        if (unit.hasEdges) {
            bytes.insert(bytes.end(), unit.edges.begin(), unit.edges.begin() + n);
        }
        // Writes the low byte first. With a size other than 2 the high byte is dropped.
        const auto putId = [&bytes](std::uint16_t id, std::uint8_t size) {
            bytes.push_back(static_cast<std::uint8_t>(id & 0xFF));
            if (size == 2) {
                bytes.push_back(static_cast<std::uint8_t>(id >> 8));
            }
        };
        if (unit.hasGroup) {
            putId(unit.groupId, mGroupIdSize);
        }
        if (unit.hasSurface) {
            putId(unit.surfaceId, mSurfaceIdSize);
        }
        ++open.unitCount;
        // The open cluster is not in mesh.clusters yet, so the size is its index. Cluster 2 with
        // offset 40 gives 0x00020028.
        const std::uint32_t entry = (static_cast<std::uint32_t>(mesh.clusters.size()) << 16) | offset;
        entryOfSlot[slot] = entry;
        // The four lists grow together and share one index, the unit's position in tree order.
        mesh.entries.push_back(entry);
        mesh.sourceUnit.push_back(tree.order[slot]);
        mesh.decoded.push_back(decoded);
        mesh.triangles.push_back(static_cast<std::uint8_t>(n - 2));
    }
    close();

    mesh.branches = tree.branches;
    // Leaf children still hold a position in tree order, which is replaced by the entry of the
    // unit there. Children marked kBranch already hold a branch index and are left alone.
    for (KDBranch& branch : mesh.branches) {
        for (int c = 0; c < 2; ++c) {
            if (branch.content[c] != kBranch) {
                branch.index[c] = branch.index[c] < entryOfSlot.size() ? entryOfSlot[branch.index[c]] : 0;
            }
        }
    }
    return mesh;
}

}  // namespace Testing
