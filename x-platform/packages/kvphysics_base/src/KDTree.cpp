#include "kv/collision/KDTree.h"

#include <new>

namespace kv::collision {

using math::fpu::Abs;
using math::fpu::Max;
using math::fpu::Min;

bool KDTreeBase::CheckStructure(u32 branchIndexOffset) const {
    return CheckStructure(branchIndexOffset, nullptr, nullptr);
}

bool KDTreeBase::CheckStructure(u32 branchIndexOffset, LeafCheck leafCheck, const void* context) const {
    if (m_numBranchNodes == 0) {
        return true;
    }
    if (m_branchNodes == nullptr) {
        return false;
    }
    const auto leafInRange = [this, leafCheck, context](const NodeRef& leaf) {
        if (leafCheck != nullptr) {
            return leafCheck(leaf, context);
        }
        return leaf.m_index <= m_numEntries && leaf.m_content <= m_numEntries - leaf.m_index;
    };
    // Depth-first; a branch's children sit one level below it.
    struct Pending {
        u32 node;
        u32 depth;
    };
    Pending pending[kMaxDepth + 2];
    u32 top = 0;
    u32 visited = 0;
    pending[top++] = {0, 1};
    while (top > 0) {
        const Pending current = pending[--top];
        if (++visited > m_numBranchNodes) {
            return false;
        }
        const BranchNode& node = m_branchNodes[current.node];
        if (node.m_axis > 2) {
            return false;
        }
        const NodeRef* children = node.m_childRefs;
        if (leafCheck == nullptr && children[0].m_content != kBranch && children[1].m_content != kBranch &&
            children[0].m_index + children[0].m_content != children[1].m_index) {
            return false;
        }
        for (u32 c = 0; c < 2; ++c) {
            if (children[c].m_content != kBranch) {
                if (!leafInRange(children[c])) {
                    return false;
                }
                continue;
            }
            const u32 index = children[c].m_index - branchIndexOffset;
            if (children[c].m_index < branchIndexOffset || index >= m_numBranchNodes || current.depth >= kMaxDepth) {
                return false;
            }
            pending[top++] = {index, current.depth + 1};
        }
    }
    return visited == m_numBranchNodes;
}

ResourceDescriptor KDTree::GetResourceDescriptor(u32 numBranchNodes, u32, const AABBox&) {
    return ResourceDescriptor(SizeAlign(sizeof(KDTree), 16) + sizeof(BranchNode) * numBranchNodes, 16);
}

KDTree* KDTree::Initialize(const Resource& resource, u32 numBranchNodes, u32 numEntries, const AABBox& bbox) {
    void* memory = resource.m_baseResources[0];
    if (memory == nullptr) {
        return nullptr;
    }
    KDTree* tree = new (memory) KDTree;
    tree->m_branchNodes = numBranchNodes != 0
                              ? new (static_cast<u8*>(memory) + SizeAlign(sizeof(KDTree), 16)) BranchNode[numBranchNodes]()
                              : nullptr;
    tree->m_numBranchNodes = numBranchNodes;
    tree->m_numEntries = numEntries;
    tree->m_bbox = bbox;
    return tree;
}

ResourceDescriptor KDTreeWithSubTrees::GetResourceDescriptor(const ObjectDescriptor& descriptor) {
    ResourceDescriptor result(sizeof(KDTreeWithSubTrees), 16);
    if (descriptor.m_numBranchNodes != 0) {
        result += ResourceDescriptor(sizeof(BranchNode) * descriptor.m_numBranchNodes, 16);
    }
    if (descriptor.m_numSubTrees != 0) {
        result += ResourceDescriptor(sizeof(KDSubTree) * descriptor.m_numSubTrees, 16);
    }
    return result;
}

KDTreeWithSubTrees* KDTreeWithSubTrees::Initialize(const Resource& resource, const ObjectDescriptor& descriptor) {
    void* memory = resource.m_baseResources[0];
    if (memory == nullptr) {
        return nullptr;
    }
    KDTreeWithSubTrees* tree = new (memory) KDTreeWithSubTrees;
    u32 offset = SizeAlign(sizeof(KDTreeWithSubTrees), 16);
    tree->m_branchNodes = nullptr;
    tree->m_subTrees = nullptr;
    if (descriptor.m_numBranchNodes != 0) {
        tree->m_branchNodes = new (static_cast<u8*>(memory) + offset) BranchNode[descriptor.m_numBranchNodes]();
        offset = SizeAlign(offset + sizeof(BranchNode) * descriptor.m_numBranchNodes, 16);
    }
    if (descriptor.m_numSubTrees != 0) {
        tree->m_subTrees = new (static_cast<u8*>(memory) + offset) KDSubTree[descriptor.m_numSubTrees]();
    }
    tree->m_numBranchNodes = descriptor.m_numBranchNodes;
    tree->m_numSubTrees = descriptor.m_numSubTrees;
    tree->m_numEntries = 0;
    tree->m_bbox = {};
    return tree;
}

KDTreeBBoxQueryBase::KDTreeBBoxQueryBase(const KDTreeBase* kdtree, const AABBox& box)
    : m_bbox(box), m_bboxFpu(box), m_kdtree(kdtree), m_top(0), m_branchIndexOffset(0), m_resultCount(0),
      m_nextEntry(0) {
    if (kdtree->m_numBranchNodes != 0) {
        m_stack[0] = 0;
        m_top = 1;
    } else {
        m_resultCount = kdtree->m_numEntries;
    }
}

bool KDTreeBBoxQueryBase::FindRun() {
    if (m_resultCount != 0) {
        return true;
    }
    // The walk's state in locals: the stores to the stack would otherwise make the compiler reload the
    // node array through the tree on every step, a chain of loads ahead of each node's own. The box as
    // arrays: a Vector3 indexed by a run-time axis compiles to branches.
    const KDTreeBase::BranchNode* const nodes = m_kdtree->m_branchNodes - m_branchIndexOffset;
    const float low[3] = {m_bboxFpu.m_min.x, m_bboxFpu.m_min.y, m_bboxFpu.m_min.z};
    const float high[3] = {m_bboxFpu.m_max.x, m_bboxFpu.m_max.y, m_bboxFpu.m_max.z};
    u32 top = m_top;
    if (top == 0) {
        return false;
    }
    u32 count = 0;
    u32 next = m_nextEntry;
    // A lower branch is walked next without a round trip through the stack.
    u32 index = m_stack[--top];
    for (;;) {
        const KDTreeBase::BranchNode& node = nodes[index];
        const u32 a = node.m_axis;
        const KDTreeBase::NodeRef& upper = node.m_childRefs[1];
        const KDTreeBase::NodeRef& lower = node.m_childRefs[0];
        bool descend = false;
        if (high[a] >= node.m_extents[1]) {
            if (upper.m_content == KDTreeBase::kBranch) {
                if (top < KDTreeBase::kStackSize) {
                    // Visited after the lower side: its node is fetched while that side is walked.
                    __builtin_prefetch(&nodes[upper.m_index]);
                    m_stack[top++] = upper.m_index;
                }
            } else {
                next = upper.m_index;
                count = upper.m_content;
            }
        }
        if (low[a] <= node.m_extents[0]) {
            if (lower.m_content == KDTreeBase::kBranch) {
                descend = top < KDTreeBase::kStackSize;
            } else {
                // With both leaves reached the run covers both: the lower leaf's entries come first.
                next = lower.m_index;
                count += lower.m_content;
            }
        }
        if (count != 0) {
            // An upper leaf goes first; the lower branch waits on the stack.
            if (descend) {
                m_stack[top++] = lower.m_index;
            }
            break;
        }
        if (descend) {
            index = lower.m_index;
        } else if (top != 0) {
            index = m_stack[--top];
        } else {
            m_top = 0;
            return false;
        }
    }
    m_top = top;
    m_resultCount = count;
    m_nextEntry = next;
    return true;
}

u32 KDTreeBatchBBoxQuery::GetNext(KDTreeBatchBBoxQueryResult* results, u32 maxResults) {
    u32 count = 0;
    while (count < maxResults && FindRun()) {
        results[count++] = {m_nextEntry, m_resultCount};
        m_nextEntry += m_resultCount;
        m_resultCount = 0;
    }
    return count;
}

KDTreeLineQueryBase::KDTreeLineQueryBase(const KDTreeBase* kdtree, const Vector3& start, const Vector3& end,
                                         float fatness, u32 branchIndexOffset, u32 firstEntry)
    : m_kdtree(kdtree), m_top(0), m_branchIndexOffset(branchIndexOffset), m_leafCount(0),
      m_nextEntry(firstEntry) {
    Vector3 padding = Max(Abs(start), Abs(end)) * 1e-6f;
    padding += fatness;
    m_lineClipper.Init(start, end, padding, kdtree->m_bbox);
    float pa = 0.0f, pb = 1.0f;
    if (!m_lineClipper.ClipToAABBox(pa, pb, kdtree->m_bbox)) {
        return;
    }
    if (kdtree->m_numBranchNodes != 0) {
        m_stack[0] = {{KDTreeBase::kBranch, branchIndexOffset}, pa, pb};
        m_top = 1;
    } else {
        m_leafCount = kdtree->m_numEntries;
    }
}

bool KDTreeLineQueryBase::GetNext(u32& entry) {
    if (m_leafCount == 0) {
        // Locals for the walk, as in the box traversal: no reload of the node array per step. The
        // clipper's vectors as arrays: a Vector3 indexed by a run-time axis compiles to branches.
        const KDTreeBase::BranchNode* const nodes = m_kdtree->m_branchNodes - m_branchIndexOffset;
        const AALineClipper& c = m_lineClipper;
        const float origin[3] = {c.m_origin.x, c.m_origin.y, c.m_origin.z};
        const float recip[3] = {c.m_recip.x, c.m_recip.y, c.m_recip.z};
        // The padding with the sign that grows the near child's side: adding it to the near child's
        // bound, or taking it from the far child's, gives the same sums as the padded bounds of child
        // 0 and child 1 without a branch on the direction.
        constexpr float kTowardsNear[2] = {-1.0f, 1.0f};
        const float nearPadding[3] = {c.m_padding.x * kTowardsNear[c.m_farBranch[0]],
                                      c.m_padding.y * kTowardsNear[c.m_farBranch[1]],
                                      c.m_padding.z * kTowardsNear[c.m_farBranch[2]]};
        u32 top = m_top;
        if (top == 0) {
            return false;
        }
        // The near child is walked next without a round trip through the stack.
        StackElement element = m_stack[--top];
        for (;;) {
            if (element.m_nodeRef.m_content != KDTreeBase::kBranch) {
                if (element.m_nodeRef.m_content != 0) {
                    m_leafCount = element.m_nodeRef.m_content;
                    m_nextEntry = element.m_nodeRef.m_index;
                    break;
                }
                if (top == 0) {
                    m_top = 0;
                    return false;
                }
                element = m_stack[--top];
                continue;
            }
            const KDTreeBase::BranchNode& node = nodes[element.m_nodeRef.m_index];
            // Both children are fetched as soon as the node arrives: the side taken is known only
            // after the bounds are compared, and a wrong guess would otherwise start the load late.
            for (const KDTreeBase::NodeRef& child : node.m_childRefs) {
                if (child.m_content == KDTreeBase::kBranch) {
                    __builtin_prefetch(&nodes[child.m_index]);
                }
            }
            const u32 a = node.m_axis;
            // Where the line leaves the near child's padded contents and where it enters the far
            // child's (child 0's upper bound is extent 0, child 1's lower bound extent 1).
            const u32 far = c.m_farBranch[a];
            const float tNear = (node.m_extents[1 - far] + nearPadding[a] - origin[a]) * recip[a];
            const float tFar = (node.m_extents[far] - nearPadding[a] - origin[a]) * recip[a];
            if (element.m_pb > tFar && top < KDTreeBase::kStackSize) {
                // Visited after the near side.
                m_stack[top++] = {node.m_childRefs[far], Max(element.m_pa, tFar), element.m_pb};
            }
            if (element.m_pa < tNear) {
                element = {node.m_childRefs[1 - far], element.m_pa, Min(element.m_pb, tNear)};
                continue;
            }
            if (top == 0) {
                m_top = 0;
                return false;
            }
            element = m_stack[--top];
        }
        m_top = top;
    }
    entry = m_nextEntry++;
    --m_leafCount;
    return true;
}

void KDTreeLineQuery::ClipEnd(float end) {
    u32 kept = 0;
    for (u32 i = 0; i < m_top; ++i) {
        if (m_stack[i].m_pa <= end) {
            m_stack[kept] = m_stack[i];
            m_stack[kept].m_pb = Min(m_stack[kept].m_pb, end);
            ++kept;
        }
    }
    m_top = kept;
}

}  // namespace kv::collision
