#pragma once
// K-d trees of axis-aligned splits over runs of entry numbers (an aggregate maps an entry number to its
// own child), and their resumable, allocation-free box and line traversals. Traversal stacks hold 32
// elements: a tree deeper than 31 levels of branch nodes is refused by CheckStructure, which loaders run
// before any query, and the traversals never push past their stacks.
#include "kv/collision/AALineClipper.h"
#include "kv/core/resource/ResourceDescriptor.h"

namespace kv::collision {

class KDTreeBase {
public:
    static constexpr u32 kBranch = 0xFFFFFFFF;
    static constexpr u32 kStackSize = 32;
    static constexpr u32 kMaxDepth = kStackSize - 1;

    struct NodeRef {
        u32 m_content;  // kBranch, or the number of entries in the leaf (0 allowed)
        u32 m_index;    // branch node index, or the leaf's first entry
    };

    struct BranchNode {
        u32 m_parent;
        u32 m_axis;             // 0 x, 1 y, 2 z
        NodeRef m_childRefs[2]; // lower side, upper side
        float m_extents[2];     // upper bound of child 0's contents, lower bound of child 1's
    };

    // Child branch indices and leaf runs within range, split axes below 3, the two leaves of a branch
    // consecutive, every node reached once, and no deeper than kMaxDepth levels. Stored branch indices
    // are offset by branchIndexOffset.
    bool CheckStructure(u32 branchIndexOffset = 0) const;
    // As above for trees whose entries are not indices (packed addresses): each leaf goes to leafCheck
    // instead of the range and consecutiveness rules.
    using LeafCheck = bool (*)(const NodeRef& leaf, const void* context);
    bool CheckStructure(u32 branchIndexOffset, LeafCheck leafCheck, const void* context) const;

    BranchNode* m_branchNodes;
    u32 m_numBranchNodes;  // 0: the whole tree is one leaf
    u32 m_numEntries;
    AABBox m_bbox;
};

static_assert(sizeof(KDTreeBase::BranchNode) == 32);

class KDTree : public KDTreeBase {
public:
    // The record, rounded to 16 bytes, then the branch nodes.
    static ResourceDescriptor GetResourceDescriptor(u32 numBranchNodes, u32 numEntries, const AABBox& bbox);
    // The tree with its branch nodes zeroed, for the loader to fill; null without memory.
    static KDTree* Initialize(const Resource& resource, u32 numBranchNodes, u32 numEntries, const AABBox& bbox);
};

class KDSubTree : public KDTreeBase {
public:
    u32 m_branchNodeOffset;  // the branch-index offset of a traversal of this sub-tree
    u32 m_defaultEntry;      // its first entry (returned first when it has no branch node)
};

class KDTreeWithSubTrees : public KDTreeBase {
public:
    struct ObjectDescriptor {
        u32 m_numBranchNodes;
        u32 m_numSubTrees;
    };

    // The record, then the branch nodes, then the sub-trees, each part aligned to 16 bytes.
    static ResourceDescriptor GetResourceDescriptor(const ObjectDescriptor& descriptor);
    static KDTreeWithSubTrees* Initialize(const Resource& resource, const ObjectDescriptor& descriptor);

    u32 m_numSubTrees;
    KDSubTree* m_subTrees;
};

// Entries of every leaf the box reaches, as whole runs, the lower child's first. Both comparisons are
// closed: a box touching a split bound reaches the child.
class KDTreeBBoxQueryBase {
public:
    KDTreeBBoxQueryBase(const KDTreeBase* kdtree, const AABBox& box);

    AABBox m_bbox;
    AABBox m_bboxFpu;  // the copy the traversal reads
    const KDTreeBase* m_kdtree;
    u32 m_stack[KDTreeBase::kStackSize];
    u32 m_top;
    u32 m_branchIndexOffset;  // subtracted from stacked indices before they address m_branchNodes
    u32 m_resultCount;        // entries left in the current run
    u32 m_nextEntry;

protected:
    // Pops branches until a run is pending; false when the traversal is over.
    bool FindRun();
};

class KDTreeBBoxQuery : public KDTreeBBoxQueryBase {
public:
    using KDTreeBBoxQueryBase::KDTreeBBoxQueryBase;
    // 1 and the next entry, 0 when the traversal is over. Inline: the meshes call it for every run.
    u32 GetNext(u32& entry) {
        if (!FindRun()) {
            return 0;
        }
        entry = m_nextEntry++;
        --m_resultCount;
        return 1;
    }
};

struct KDTreeBatchBBoxQueryResult {
    u32 firstEntry;
    u32 count;
};

// The box traversal yielding whole leaf runs.
class KDTreeBatchBBoxQuery : public KDTreeBBoxQueryBase {
public:
    using KDTreeBBoxQueryBase::KDTreeBBoxQueryBase;
    // Up to maxResults runs; the number written, 0 when the traversal is over.
    u32 GetNext(KDTreeBatchBBoxQueryResult* results, u32 maxResults);
};

// Entries of the leaves the fattened segment passes, nearer leaves first. Each stacked node keeps the
// parameter range of the line inside it, so the walk can be cut short by distance.
class KDTreeLineQueryBase {
public:
    struct StackElement {
        KDTreeBase::NodeRef m_nodeRef;
        float m_pa;
        float m_pb;
    };

    KDTreeLineQueryBase(const KDTreeBase* kdtree, const Vector3& start, const Vector3& end, float fatness,
                        u32 branchIndexOffset, u32 firstEntry);

    // The next entry; false when none is left.
    bool GetNext(u32& entry);

    const KDTreeBase* m_kdtree;
    AALineClipper m_lineClipper;
    StackElement m_stack[KDTreeBase::kStackSize];
    u32 m_top;
    u32 m_branchIndexOffset;
    u32 m_leafCount;  // entries left in the current leaf
    u32 m_nextEntry;
};

class KDTreeLineQuery : public KDTreeLineQueryBase {
public:
    using KDTreeLineQueryBase::KDTreeLineQueryBase;
    // Drops stacked nodes whose range starts beyond end and shortens the rest; the leaf being returned
    // is not cut.
    void ClipEnd(float end);
};

}  // namespace kv::collision
