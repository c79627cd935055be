// K-d tree records, structure checks and the box, batch and line traversals.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "kv/collision/KDTree.h"

namespace {

using namespace kv::collision;
using Node = KDTreeBase::BranchNode;
// Marks a child reference as a branch, whose index is then a node number. Otherwise the pair is a
// leaf: entry count, then first entry.
constexpr u32 B = KDTreeBase::kBranch;

// The tree only borrows the nodes, so the vector must outlive it and must not grow afterwards. No
// nodes at all gives a tree that is a single leaf.
KDTreeBase MakeTree(std::vector<Node>& nodes, u32 entries, const AABBox& box) {
    return KDTreeBase{nodes.empty() ? nullptr : nodes.data(), static_cast<u32>(nodes.size()), entries, box};
}

// Collects entries in traversal order, without sorting or removing repeats, so callers can check
// both.
std::vector<u32> BoxEntries(const KDTreeBase& tree, const AABBox& box) {
    KDTreeBBoxQuery query(&tree, box);
    std::vector<u32> entries;
    for (u32 entry; query.GetNext(entry) != 0;) {
        entries.push_back(entry);
    }
    return entries;
}

std::vector<u32> LineEntries(const KDTreeBase& tree, const Vector3& start, const Vector3& end, float fatness = 0.0f) {
    KDTreeLineQuery query(&tree, start, end, fatness, 0, 0);
    std::vector<u32> entries;
    for (u32 entry; query.GetNext(entry);) {
        entries.push_back(entry);
    }
    return entries;
}

std::vector<u32> Range(u32 first, u32 count) {
    std::vector<u32> values(count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

// With no split to test, the box query returns everything even for a box far from the tree. The
// line query does clip against the tree's own bounds.
TEST(KDTree, ALeafOnlyTreeGivesEverythingToBoxesAndOnlyTouchingLines) {
    std::vector<Node> none;
    const KDTreeBase tree = MakeTree(none, 7, {{0, 0, 0}, {1, 1, 1}});
    EXPECT_EQ(BoxEntries(tree, {{50, 50, 50}, {60, 60, 60}}), Range(0, 7));
    EXPECT_EQ(LineEntries(tree, {-5, 0.5f, 0.5f}, {5, 0.5f, 0.5f}), Range(0, 7));
    EXPECT_TRUE(LineEntries(tree, {-5, 3, 0.5f}, {5, 3, 0.5f}).empty());
    // The line passes at y = 3 and the tree ends at y = 1; fatness 2.5 raises that to 3.5, so it
    // now hits.
    EXPECT_EQ(LineEntries(tree, {-5, 3, 0.5f}, {5, 3, 0.5f}, 2.5f), Range(0, 7));

    const KDTreeBase empty = MakeTree(none, 0, {});
    EXPECT_TRUE(BoxEntries(empty, {{-1, -1, -1}, {1, 1, 1}}).empty());
}

TEST(KDTree, BoxQueryTakesChildrenByClosedBoundsAndJoinsLeafRuns) {
    // Split on x: child 0 holds x <= 1 (entries 10..13), child 1 x >= 0.5 (entries 14..16).
    std::vector<Node> nodes = {{0, 0, {{4, 10}, {3, 14}}, {1.0f, 0.5f}}};
    // The leaves start at entry 10, which shows that the numbers come from the references and not
    // from a running count.
    const KDTreeBase tree = MakeTree(nodes, 17, {{0, 0, 0}, {2, 1, 1}});
    // 0.6 is not above child 0's bound 1 and 0.9 is not below child 1's bound 0.5, so both leaves
    // are taken: 4 + 3 entries from 10.
    EXPECT_EQ(BoxEntries(tree, {{0.6f, 0, 0}, {0.9f, 1, 1}}), Range(10, 7));
    EXPECT_EQ(BoxEntries(tree, {{0, 0, 0}, {0.4f, 1, 1}}), Range(10, 4));
    EXPECT_EQ(BoxEntries(tree, {{1.1f, 0, 0}, {2, 1, 1}}), Range(14, 3));
    EXPECT_EQ(BoxEntries(tree, {{0.2f, 0, 0}, {0.5f, 1, 1}}), Range(10, 7));  // max on the bound
    EXPECT_EQ(BoxEntries(tree, {{1.0f, 0, 0}, {2, 1, 1}}), Range(10, 7));     // min on the bound

    KDTreeBatchBBoxQuery batch(&tree, {{0.6f, 0, 0}, {0.9f, 1, 1}});
    KDTreeBatchBBoxQueryResult runs[4];
    // The two leaves are neighbours, 10..13 and 14..16, and come back as one run of 7.
    ASSERT_EQ(batch.GetNext(runs, 4), 1u);
    EXPECT_EQ(runs[0].firstEntry, 10u);
    EXPECT_EQ(runs[0].count, 7u);
    EXPECT_EQ(batch.GetNext(runs, 4), 0u);
}

TEST(KDTree, LineQueryVisitsLeavesFrontToBackAndClipEndPrunesByDistance) {
    // Root split on x at 0; each side split again on x.
    std::vector<Node> nodes = {{0, 0, {{B, 1}, {B, 2}}, {0.0f, 0.0f}},
                               {0, 0, {{2, 0}, {2, 2}}, {-5.0f, -5.0f}},
                               {0, 0, {{2, 4}, {2, 6}}, {5.0f, 5.0f}}};
    const KDTreeBase tree = MakeTree(nodes, 8, {{-10, -1, -1}, {10, 1, 1}});
    ASSERT_TRUE(tree.CheckStructure());
    EXPECT_EQ(LineEntries(tree, {-10, 0, 0}, {10, 0, 0}), Range(0, 8));
    // Reversing the line swaps the order of the leaves, but the entries inside a leaf still
    // ascend.
    EXPECT_EQ(LineEntries(tree, {10, 0, 0}, {-10, 0, 0}), (std::vector<u32>{6, 7, 4, 5, 2, 3, 0, 1}));
    // The segment stops at x = -6, short of the split at -5, so only the first leaf is reached.
    EXPECT_EQ(LineEntries(tree, {-10, 0, 0}, {-6, 0, 0}), Range(0, 2));

    KDTreeLineQuery query(&tree, {-10, 0, 0}, {10, 0, 0}, 0.0f, 0, 0);
    u32 entry;
    ASSERT_TRUE(query.GetNext(entry));
    EXPECT_EQ(entry, 0u);
    // The parameter runs over the whole segment: -10 + 0.3 * 20 = -4. The leaf with 2 and 3 starts
    // at -5 and stays, while the right half starts at 0 and is dropped.
    query.ClipEnd(0.3f);  // x = -4: the leaf being returned goes on, nodes beyond -4 go
    std::vector<u32> rest;
    while (query.GetNext(entry)) {
        rest.push_back(entry);
    }
    EXPECT_EQ(rest, (std::vector<u32>{1, 2, 3}));
}

TEST(KDTree, DescriptorsAndInitialize) {
    // The block holds the aligned header and 32 bytes for each of 3 nodes; the 10 entries add
    // nothing to it.
    EXPECT_EQ(KDTree::GetResourceDescriptor(3, 10, {}),
              kv::ResourceDescriptor(kv::SizeAlign(sizeof(KDTree), 16) + 3 * 32, 16));
    alignas(16) unsigned char memory[1024];
    KDTree* tree = KDTree::Initialize(kv::Resource(memory), 3, 10, {{0, 0, 0}, {1, 1, 1}});
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tree->m_branchNodes) % 16, 0u);
    EXPECT_LE(reinterpret_cast<unsigned char*>(tree->m_branchNodes + 3),
              memory + KDTree::GetResourceDescriptor(3, 10, {}).GetMemoryResourceDescriptor().GetSize());
    EXPECT_EQ(tree->m_numEntries, 10u);
    EXPECT_EQ(KDTree::Initialize(kv::Resource(), 3, 10, {}), nullptr);

    const KDTreeWithSubTrees::ObjectDescriptor shape{5, 2};
    const kv::ResourceDescriptor descriptor = KDTreeWithSubTrees::GetResourceDescriptor(shape);
    EXPECT_EQ(descriptor.GetMemoryResourceDescriptor().GetAlignment(), 16u);
    EXPECT_EQ(descriptor.GetMemoryResourceDescriptor().GetSize(),
              kv::SizeAlign(kv::SizeAlign(sizeof(KDTreeWithSubTrees), 16) + 5 * 32, 16) + 2 * sizeof(KDSubTree));
    // Reuses the same memory, so the tree built above must not be used from here on.
    KDTreeWithSubTrees* withSubTrees = KDTreeWithSubTrees::Initialize(kv::Resource(memory), shape);
    ASSERT_NE(withSubTrees, nullptr);
    EXPECT_EQ(withSubTrees->m_numSubTrees, 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(withSubTrees->m_subTrees) % 16, 0u);
    EXPECT_LE(reinterpret_cast<unsigned char*>(withSubTrees->m_subTrees + 2),
              memory + descriptor.GetMemoryResourceDescriptor().GetSize());
    // Node 4 is the last of the five, so the subtrees have to start beyond it.
    EXPECT_GT(static_cast<void*>(withSubTrees->m_subTrees), static_cast<void*>(withSubTrees->m_branchNodes + 4));
    // With no nodes and no subtrees the descriptor is the bare header.
    EXPECT_EQ(KDTreeWithSubTrees::GetResourceDescriptor({0, 0}),
              kv::ResourceDescriptor(sizeof(KDTreeWithSubTrees), 16));
}

// A chain of branches, each with one leaf of one entry and the next branch; every split overlaps.
std::vector<Node> Chain(u32 depth, u32 offset = 0) {
    std::vector<Node> nodes;
    // Node i holds entry i as a leaf and leads to node i + 1. Bounds of 1 and -1 make both
    // children overlap around zero, so a query there has to keep one child pending at each level.
    for (u32 i = 0; i < depth; ++i) {
        const bool last = i + 1 == depth;
        nodes.push_back({i == 0 ? 0 : i - 1, i % 3, {{1, i}, last ? Node{}.m_childRefs[0] : KDTreeBase::NodeRef{B, offset + i + 1}},
                         {1.0f, -1.0f}});
        if (last) {
            // The last node has a second leaf in place of a branch, so a chain of n nodes has n +
            // 1 entries.
            nodes.back().m_childRefs[1] = {1, i + 1};
        }
    }
    return nodes;
}

TEST(KDTree, StructureCheckRefusesTreesTheTraversalsCannotWalk) {
    // The traversal stacks hold 32 elements: 31 levels of branch nodes is the deepest tree they walk.
    std::vector<Node> deepest = Chain(31);
    const KDTreeBase ok = MakeTree(deepest, 32, {{-1, -1, -1}, {1, 1, 1}});
    // Stops the test here on failure, because the queries below rely on a sound tree.
    ASSERT_TRUE(ok.CheckStructure());
    // The deepest allowed tree is walked whole without leaving the stacks.
    EXPECT_EQ(BoxEntries(ok, {{-1, -1, -1}, {1, 1, 1}}).size(), 32u);
    EXPECT_EQ(LineEntries(ok, {-1, 0, 0}, {1, 0, 0}).size(), 32u);

    std::vector<Node> deeper = Chain(32);
    EXPECT_FALSE(MakeTree(deeper, 33, {}).CheckStructure());

    // References are numbered from 100 while the array still has 4 nodes. The check must be told
    // that offset; with 0 the same references point past the array.
    std::vector<Node> offsetChain = Chain(4, 100);
    EXPECT_TRUE(MakeTree(offsetChain, 5, {}).CheckStructure(100));
    EXPECT_FALSE(MakeTree(offsetChain, 5, {}).CheckStructure(0));

    // Each fault breaks one rule in a chain of 4 nodes and 5 entries. {4, 3} would end at 7,
    // {0xFFFFFFF0, 0x20} wraps round in 32 bits, and {1, 2} repeats entry 2 where 4 is due.
    const std::function<void(std::vector<Node>&)> faults[] = {
        [](std::vector<Node>& n) { n[1].m_axis = 3; },
        [](std::vector<Node>& n) { n[0].m_childRefs[1].m_index = 9; },  // no such branch
        [](std::vector<Node>& n) { n[3].m_childRefs[1] = {4, 3}; },      // leaf past the entries
        [](std::vector<Node>& n) { n[3].m_childRefs[1] = {0xFFFFFFF0u, 0x20}; },
        [](std::vector<Node>& n) { n[3].m_childRefs[1] = {1, 2}; },      // leaves not consecutive
        [](std::vector<Node>& n) { n[2].m_childRefs[1] = {B, 0}; },      // a cycle
    };
    for (const auto& fault : faults) {
        // A fresh chain for each fault, so that no refusal can stem from an earlier one.
        std::vector<Node> nodes = Chain(4);
        fault(nodes);
        EXPECT_FALSE(MakeTree(nodes, 5, {}).CheckStructure());
    }
}

// A tree built over random boxes: traversals return every entry a brute-force test finds, once.
struct RandomTree {
    explicit RandomTree(u32 seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 300; ++i) {
            const Vector3 min{-20 + 40 * unit(random), -20 + 40 * unit(random), -20 + 40 * unit(random)};
            boxes.push_back({min, min + Vector3{3 * unit(random), 3 * unit(random), 3 * unit(random)}});
        }
        // The returned reference can be dropped because the root is node 0, which holds only with
        // more than 4 boxes. The tree is made afterwards, since nodes may move while it grows.
        Build(0, static_cast<u32>(boxes.size()), 0);
        // Corners start below 20 and sizes stay below 3, so 23 bounds every box.
        tree = KDTreeBase{nodes.data(), static_cast<u32>(nodes.size()), static_cast<u32>(boxes.size()),
                          {{-20, -20, -20}, {23, 23, 23}}};
    }

    // Sorts [first, first + count) by centre on the longest axis and splits it; small runs are leaves.
    KDTreeBase::NodeRef Build(u32 first, u32 count, u32 parent) {
        if (count <= 4) {
            return {count, first};
        }
        // The node is appended before its children, which puts the root at 0 and gives the
        // children their parent's index.
        const u32 index = static_cast<u32>(nodes.size());
        nodes.push_back({parent, index % 3, {}, {}});
        const u32 axis = nodes[index].m_axis;
        // Comparing min + max orders by centre without halving. Sorting moves the boxes
        // themselves, so a box's final position is its entry number.
        std::sort(boxes.begin() + first, boxes.begin() + first + count, [axis](const AABBox& a, const AABBox& b) {
            return a.m_min[axis] + a.m_max[axis] < b.m_min[axis] + b.m_max[axis];
        });
        // With at least 5 boxes neither half is empty. Halving 300 this way gives 7 levels of
        // branches, well under the 31 the stacks allow.
        const u32 half = count / 2;
        // The bounds are the furthest max of the lower half and the least min of the upper, so
        // they may overlap or leave a gap. Later sorting stays within each half and cannot change
        // them.
        float upper0 = -1e30f, lower1 = 1e30f;
        for (u32 i = first; i < first + half; ++i) {
            upper0 = std::max(upper0, boxes[i].m_max[axis]);
        }
        for (u32 i = first + half; i < first + count; ++i) {
            lower1 = std::min(lower1, boxes[i].m_min[axis]);
        }
        // The lower half goes first so that leaves are met in entry order, as CheckStructure
        // demands.
        const KDTreeBase::NodeRef lower = Build(first, half, index);
        const KDTreeBase::NodeRef upper = Build(first + half, count - half, index);
        nodes[index].m_childRefs[0] = lower.m_content == B ? KDTreeBase::NodeRef{B, lower.m_index} : lower;
        nodes[index].m_childRefs[1] = upper;
        // The node is looked up by index again, as a reference taken before the recursion could
        // dangle once nodes has grown.
        nodes[index].m_extents[0] = upper0;
        nodes[index].m_extents[1] = lower1;
        return {B, index};
    }

    std::vector<AABBox> boxes;
    std::vector<Node> nodes;
    // Points into nodes, so a copied RandomTree would still refer to the original's nodes.
    KDTreeBase tree{};
};

TEST(KDTree, TraversalsAgreeWithBruteForceOnARandomTree) {
    const RandomTree random(5);
    ASSERT_TRUE(random.tree.CheckStructure());
    std::mt19937 generator(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Points reach 5 beyond the low side of the tree's box, so some queries begin outside it.
    const auto point = [&] { return Vector3{-25 + 50 * unit(generator), -25 + 50 * unit(generator), -25 + 50 * unit(generator)}; };
    int overlapping = 0;
    for (int n = 0; n < 100; ++n) {
        const Vector3 corner = point();
        const AABBox box{corner, corner + Vector3{14 * unit(generator), 14 * unit(generator), 14 * unit(generator)}};
        const std::vector<u32> entries = BoxEntries(random.tree, box);
        // A set drops repeats, so equal sizes mean that no entry came twice.
        EXPECT_EQ(std::set<u32>(entries.begin(), entries.end()).size(), entries.size());
        for (u32 e = 0; e < random.boxes.size(); ++e) {
            // Checked in one direction only: a leaf is returned whole, so entries that miss the
            // box are allowed.
            if (random.boxes[e].Overlaps(box)) {
                ++overlapping;
                EXPECT_NE(std::find(entries.begin(), entries.end(), e), entries.end()) << "box " << n << " entry " << e;
            }
        }
        // Batch runs cover exactly the box query's entries, in its order.
        KDTreeBatchBBoxQuery batch(&random.tree, box);
        std::vector<u32> batched;
        // Room for just 3 runs makes a query with more of them carry on over several calls.
        KDTreeBatchBBoxQueryResult runs[3];
        for (u32 got; (got = batch.GetNext(runs, 3)) != 0;) {
            for (u32 r = 0; r < got; ++r) {
                for (u32 i = 0; i < runs[r].count; ++i) {
                    batched.push_back(runs[r].firstEntry + i);
                }
            }
        }
        EXPECT_EQ(batched, entries);

        const Vector3 start = point(), end = point();
        const float fatness = n % 2 == 0 ? 0.0f : 2.0f * unit(generator);
        const std::vector<u32> along = LineEntries(random.tree, start, end, fatness);
        EXPECT_EQ(std::set<u32>(along.begin(), along.end()).size(), along.size());
        // Built from the tree's box and the same fatness, so that the reference test grows each
        // entry's box as the query does.
        const AALineClipper clipper(start, end, {fatness, fatness, fatness}, random.tree.m_bbox);
        for (u32 e = 0; e < random.boxes.size(); ++e) {
            float pa = 0.0f, pb = 1.0f;
            if (clipper.ClipToAABBox(pa, pb, random.boxes[e])) {
                ++overlapping;
                EXPECT_NE(std::find(along.begin(), along.end(), e), along.end()) << "line " << n << " entry " << e;
            }
        }
    }
    // Box and line hits are counted together, to show that the checks above had something to find.
    EXPECT_GT(overlapping, 200);
}

}  // namespace
